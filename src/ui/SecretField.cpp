#include "ui/SecretField.h"

#include "core/Secrets.h"

#include <QLineEdit>

void SecretField::wipe(QLineEdit *field)
{
    if (!field)
        return;
    QString text = field->text();
    Secrets::wipe(text);
    // Unlike clear(), which is an edit the user could undo, setText drops the undo steps.
    field->setText(QString());
}
