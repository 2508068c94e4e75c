#pragma once

#include "ui/BoundComboBox.h"
#include "ui/ShellStyle.h"

#include <QString>

class BoundLineEdit;
class QAbstractButton;
class QBoxLayout;
class QGroupBox;
class QLabel;
class PlainTextView;
class QVBoxLayout;
class QWidget;
class WorkflowModel;

// Small look helpers of the people screens.
namespace PeopleWidgets {

using ShellStyle::makeDestructive;
using ShellStyle::makeProminent;
// A group box holding a vertical stack with the given spacing and margin.
QGroupBox *box(const QString &title, int spacing, int margin, QWidget *parent,
               QVBoxLayout **layout);
// A caption over a bound text field, added to `layout`.
BoundLineEdit *field(const QString &label, WorkflowModel *model, const QString &path,
                     QBoxLayout *layout, QWidget *parent);
// A caption beside a bound choice, added to `layout`.
BoundComboBox *picker(const QString &label, WorkflowModel *model, const QString &path,
                      QBoxLayout *layout, QWidget *parent);
// A plain, word-wrapped, selectable label.
QLabel *textLabel(const QString &text, QWidget *parent);
// A message's body, read as a document.
PlainTextView *textView(const QString &text, QWidget *parent);

} // namespace PeopleWidgets
