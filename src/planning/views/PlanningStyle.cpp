/*
 * Builds the labels the planning tools share: an error label kept hidden until a message arrives,
 * which showError then fills as plain text and shows, and bold, word-wrapping titles.
 */
#include "planning/views/PlanningStyle.h"

#include "ui/PlainText.h"
#include "ui/ShellStyle.h"
#include "ui/WrappingLabel.h"

#include <QLabel>

namespace PlanningStyle {

QLabel *errorLabel(QWidget *parent)
{
    QLabel *label = ShellStyle::errorLabel(parent, QStringLiteral("errorText"));
    label->hide();
    return label;
}

void showError(QLabel *label, const QString &message)
{
    PlainText::set(label, message);
    label->setVisible(true);
}

QLabel *title(const QString &text, int pixelSize, QWidget *parent)
{
    QLabel *label = new WrappingLabel(text, parent);
    label->setFont(ShellStyle::font(pixelSize, QFont::Bold));
    return label;
}

} // namespace PlanningStyle
