#pragma once

#include <QString>

class QLabel;
class QWidget;

// Small look helpers of the record tools.
namespace PlanningStyle {
// The red, selectable, word-wrapped failure text under a tool's title; hidden until set.
QLabel *errorLabel(QWidget *parent);
// Shows `message` in an error label made above.
void showError(QLabel *label, const QString &message);
// A bold title of the given pixel size.
QLabel *title(const QString &text, int pixelSize, QWidget *parent);
} // namespace PlanningStyle
