#pragma once

#include "planning/DaySheetModel.h"
#include "ui/BoundEdit.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>

// Fields of the day sheet that edit one text of the screen's model. Several fields may show
// the same text (every block's add-call row shares one), so a change from anywhere reaches
// all of them; a field only takes the model's text when it differs, so the cursor survives.
namespace DaySheetBindings {

using Getter = QString (DaySheetModel::*)() const;
using Setter = void (DaySheetModel::*)(const QString &);
using Changed = void (DaySheetModel::*)();

inline void bind(QLineEdit *field, DaySheetModel *model, Getter get, Setter set, Changed changed)
{
    BoundEdit::showText(field, (model->*get)());
    QObject::connect(field, &QLineEdit::textEdited, model,
                     [model, set](const QString &text) { (model->*set)(text); });
    QObject::connect(model, changed, field, [field, model, get] {
        const QString text = (model->*get)();
        if (field->text() != text)
            BoundEdit::showText(field, text);
    });
}

inline void bind(QPlainTextEdit *field, DaySheetModel *model, Getter get, Setter set,
                 Changed changed)
{
    field->setPlainText((model->*get)());
    QObject::connect(field, &QPlainTextEdit::textChanged, model,
                     [field, model, set] { (model->*set)(field->toPlainText()); });
    QObject::connect(model, changed, field, [field, model, get] {
        const QString text = (model->*get)();
        if (field->toPlainText() != text)
            field->setPlainText(text);
    });
}

// Return in an add field presses its button only when something is typed: a field holding
// nothing (or spaces) is no request for a line, whatever the button itself sends.
inline void returnAdds(QLineEdit *field, QAbstractButton *add)
{
    QObject::connect(field, &QLineEdit::returnPressed, add, [field, add] {
        if (!field->text().trimmed().isEmpty())
            add->click();
    });
}

} // namespace DaySheetBindings
