#pragma once

#include <QDialog>

class QVBoxLayout;
class QPushButton;
class QLabel;

// The frame of the gear workspace's sheets: the title with "Done" (Escape presses it) over the
// content. No button of a sheet is a default button: a barcode scanner ends every code with
// Return, and a code typed into a sheet must never confirm it.
class GearSheet : public QDialog {
    Q_OBJECT
public:
    GearSheet(const QString &title, QSize size, QWidget *parent);

    QVBoxLayout *contentLayout() const { return m_content; }
    QPushButton *doneButton() const { return m_done; }
    QString title() const;
    // Takes every push button of the sheet out of the Return key's reach.
    void disarmDefaultButtons();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_title;
    QPushButton *m_done;
    QVBoxLayout *m_content;
};
