#pragma once

#include <QBasicTimer>
#include <QCoroTask>
#include <QWidget>

#include <functional>

// A small indeterminate busy sign. It turns only while shown and running, so a hidden spinner
// costs nothing.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(QWidget *parent = nullptr, int diameter = 16);

    // The wait after which a load's spinner appears: a quick answer shows no flicker.
    static constexpr int loadDelayMs = 250;

    bool isRunning() const { return m_running; }
    // Shows and turns the spinner (after the show delay, if one is set), or hides it.
    void setRunning(bool running);
    // How long a start waits before the spinner shows; 0 (the default) shows it at once.
    void setShowDelay(int ms) { m_showDelay = ms; }

    // A load's sign centred over `area` (a list, say), after the load delay. It lets the mouse
    // through and follows the area's size.
    static BusySpinner *over(QWidget *area, int diameter = 24);

    // Runs `load` with the spinner turning; overlapping loads keep it turning until the last
    // has ended. `ended` runs after each load, whatever its outcome.
    void runLoad(QCoro::Task<> load, std::function<void()> ended = {});
    // A load has ended at least once: a list shown now is a finding, not a wait.
    bool hasLoaded() const { return m_loaded; }
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QBasicTimer m_timer;
    QBasicTimer m_delay;
    int m_showDelay = 0;
    int m_loads = 0;
    bool m_loaded = false;
    int m_diameter;
    int m_angle = 0;
    bool m_running = false;
};
