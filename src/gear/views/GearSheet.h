#pragma once

#include <QDialog>

class QVBoxLayout;
class QPushButton;
class QLabel;

// The frame of the gear workspace's sheets: the title with "Done" (Escape presses it) over the
// content. No button of a sheet is a default button unless the sheet names one: a barcode
// scanner ends every code with Return, and the screen keeps a scanner's Return from reaching it.
class GearSheet : public QDialog {
    Q_OBJECT
public:
    GearSheet(const QString &title, QSize size, QWidget *parent);

    QVBoxLayout *contentLayout() const { return m_content; }
    QPushButton *doneButton() const { return m_done; }
    QString title() const;
    // Takes every push button of the sheet out of the Return key's reach: no sheet here has a
    // default action.
    void disarmDefaultButtons();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_title;
    QPushButton *m_done;
    QVBoxLayout *m_content;
};
