/*
 * Builds the small widgets the people screens share: a titled group box around a vertical stack, a
 * caption stacked over a bound text field, a caption beside a bound choice, and selectable
 * word-wrapped text. The bound helpers wrap caption and control in a holder widget, add that
 * holder to the caller's layout, and return only the control so the caller can configure it
 * further.
 */
#include "people/views/PeopleWidgets.h"

#include "ui/PlainText.h"
#include "ui/BoundLineEdit.h"
#include "ui/ShellStyle.h"
#include "ui/PlainTextView.h"
#include "ui/WrappingLabel.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace PeopleWidgets {

QGroupBox *box(const QString &title, int spacing, int margin, QWidget *parent, QVBoxLayout **layout)
{
    auto *group = PlainText::groupBox(title, parent);
    auto *inner = new QVBoxLayout(group);
    inner->setSpacing(spacing);
    inner->setContentsMargins(margin, margin, margin, margin);
    // The layout out-parameter may be null; the stack is then still reachable through the group's
    // own layout().
    if (layout)
        *layout = inner;
    return group;
}

BoundLineEdit *field(const QString &label, WorkflowModel *model, const QString &path,
                     QBoxLayout *layout, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    QLabel *caption = ShellStyle::plainLabel(label, holder);
    caption->setFont(ShellStyle::caption());
    ShellStyle::makeSecondary(caption);
    auto *edit = new BoundLineEdit(model, path, holder);
    // The object name is the bound path, so a field can be found by the path it edits.
    edit->setObjectName(path);
    edit->setAccessibleName(label);
    // The buddy lets the caption's mnemonic move focus to the field.
    caption->setBuddy(edit);
    column->addWidget(caption);
    column->addWidget(edit);
    // Stretch factor 1 makes fields added to one row share its width equally.
    layout->addWidget(holder, 1);
    return edit;
}

BoundComboBox *picker(const QString &label, WorkflowModel *model, const QString &path,
                      QBoxLayout *layout, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel *caption = ShellStyle::plainLabel(label, holder);
    auto *combo = new BoundComboBox(model, path, holder);
    combo->setObjectName(path);
    combo->setAccessibleName(label);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    caption->setBuddy(combo);
    row->addWidget(caption);
    row->addWidget(combo);
    // The trailing stretch keeps caption and choice at their natural widths on the left instead of
    // spreading them across the row.
    row->addStretch(1);
    layout->addWidget(holder);
    return combo;
}

QLabel *textLabel(const QString &text, QWidget *parent)
{
    QLabel *label = new WrappingLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

PlainTextView *textView(const QString &text, QWidget *parent)
{
    return new PlainTextView(text, parent);
}

} // namespace PeopleWidgets
