#pragma once

#include <QBasicTimer>
#include <QWidget>

// A small indeterminate busy sign. It turns only while shown and running, so a hidden spinner
// costs nothing.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(QWidget *parent = nullptr, int diameter = 16);

    bool isRunning() const { return m_running; }
    // Shows and turns the spinner, or hides it.
    void setRunning(bool running);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QBasicTimer m_timer;
    int m_diameter;
    int m_angle = 0;
    bool m_running = false;
};
