#pragma once

class QLabel;
class QString;
class QWidget;

// A short line shown just under a control whose press was not sent, where the user is
// looking: the day sheet's buttons stay enabled while a step runs, so a press that the
// workflow cannot take then must say so beside itself. One note per page (or sheet); it
// scrolls with the page and goes after a while, or with the next press that is sent.
namespace DaySheetPressNote {
// Shows `text` under `control` (the note's page is the scroll page or window holding it).
void show(QWidget *control, const QString &text);
// Hides the note of the page holding `anywhere`, if one shows.
void hide(QWidget *anywhere);
// The note shown on the page holding `anywhere`, or null.
QLabel *shown(QWidget *anywhere);
} // namespace DaySheetPressNote
