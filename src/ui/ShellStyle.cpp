/*
 * Styling helpers for the shell: fonts taken from the application font at fixed pixel sizes,
 * palette tints written into a widget's own palette, and small ready-made widgets (link label,
 * divider, error label, busy page). A link label works in two parts: setLinkTarget stores the URL
 * in the "linkURL" property and writes it into the anchor, and then a mouse click reaches
 * WebLink::open through linkActivated, while Return, Enter or Space reach it through the LinkKeys
 * filter, which reads that property. makeError and makeDestructive both go through paintText with
 * the palette's error colour.
 */
#include "ui/ShellStyle.h"
#include "ui/WrappingLabel.h"

#include <QAbstractButton>
#include <QFrame>

#include "ui/PlainText.h"
#include "ui/ProminentButton.h"
#include "ui/TextColors.h"
#include "ui/WebLink.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QUrl>

#include <algorithm>

namespace ShellStyle {

QFont font(int pixelSize, QFont::Weight weight)
{
    // The family comes from the application font; only the pixel size and weight are set, so
    // callout is 12, caption 10, headline 13 demi-bold and largeTitle 26 bold.
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QFont monospacedDigits(const QFont &font)
{
    // Digits count as even when the advance of each of 1 to 9 equals that of 0; then the font is
    // returned unchanged. Otherwise the system fixed font takes its size and weight.
    const QFontMetrics metrics(font);
    const int zero = metrics.horizontalAdvance(QLatin1Char('0'));
    bool even = true;
    for (char digit = '1'; digit <= '9' && even; ++digit)
        even = metrics.horizontalAdvance(QLatin1Char(digit)) == zero;
    if (even)
        return font;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A font sized in points reports a pixel size of -1, so its point size is copied instead.
    if (font.pixelSize() > 0)
        fixed.setPixelSize(font.pixelSize());
    else
        fixed.setPointSizeF(font.pointSizeF());
    fixed.setWeight(font.weight());
    return fixed;
}

QFont callout(QFont::Weight weight)
{
    return font(12, weight);
}

QFont caption(QFont::Weight weight)
{
    return font(10, weight);
}

QFont headline()
{
    return font(13, QFont::DemiBold);
}

QFont title3()
{
    return font(15);
}

QFont largeTitle()
{
    return font(26, QFont::Bold);
}

void makeSecondary(QWidget *widget)
{
    // Setting a colour without a group sets it in every group, so the dim colour holds when
    // enabled, inactive and disabled.
    QPalette palette = widget->palette();
    const QColor dim = TextColors::secondary(palette);
    palette.setColor(QPalette::WindowText, dim);
    palette.setColor(QPalette::Text, dim);
    palette.setColor(QPalette::ButtonText, dim);
    widget->setPalette(palette);
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    return PlainText::label(text, parent);
}

namespace {

// Return, Enter or Space on a link label opens its link, as a click on the link does.
class LinkKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool press = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                           key->key() == Qt::Key_Space;
        // Keypad Enter carries the keypad modifier, which the mask ignores; any other modifier
        // leaves the key to the label.
        if (!press || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // With an empty URL the key is still consumed but nothing opens.
        const QString url = watched->property("linkURL").toString();
        if (!url.isEmpty())
            WebLink::open(QUrl(url));
        return true;
    }
};

} // namespace

QLabel *linkLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(false);
    // One Tab stop for the label and its link: with the link reachable by keyboard the label
    // took a stop of its own before it, and Shift+Tab went round the label's anchors without
    // ever leaving it.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // StrongFocus gives the label its single Tab stop, while link navigation stays with the mouse.
    label->setFocusPolicy(Qt::StrongFocus);
    label->installEventFilter(new LinkKeys(label));
    label->setCursor(Qt::PointingHandCursor);
    QObject::connect(label, &QLabel::linkActivated, label,
                     [](const QString &link) { WebLink::open(QUrl(link)); });
    // The label starts with no URL; callers give it one later through setLinkTarget.
    setLinkTarget(label, text, QString());
    return label;
}

void setLinkTarget(QLabel *label, const QString &text, const QString &url)
{
    label->setProperty("linkURL", url);
    // Rich text takes link colours from the application, not the label: the window's tint
    // (its palette's link colour) is written into the link itself.
    const QString color = TextColors::accentText(label->palette()).name();
    // The URL and the text are both HTML-escaped, so the text shows as written and a quote in the
    // URL cannot end the attribute.
    label->setText(QStringLiteral("<a href=\"%1\" style=\"color: %2;\">%3</a>")
                       .arg(url.toHtmlEscaped(), color, text.toHtmlEscaped()));
    label->setToolTip(url);
    // Screen readers get the plain text, not the anchor markup.
    label->setAccessibleName(text);
}

QColor errorColor(const QPalette &palette)
{
    return TextColors::error(palette);
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

void readsWhenDisabled(QWidget *widget)
{
    QPalette palette = widget->palette();
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
    widget->setPalette(palette);
}

void paintText(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

void makeError(QWidget *widget)
{
    paintText(widget, errorColor(widget->palette()));
}

void makeDestructive(QAbstractButton *button)
{
    paintText(button, errorColor(button->palette()));
}

void makeProminent(QAbstractButton *button)
{
    // The palette says the same as the painting, for whoever reads the button's colours.
    const ProminentButton::Colors shade = ProminentButton::colors(button->palette(),
                                                                  QStyle::State_Enabled);
    QPalette palette = button->palette();
    // Only the Active and Inactive groups change; a disabled button keeps the palette's disabled
    // colours.
    palette.setColor(QPalette::Active, QPalette::Button, shade.fill);
    palette.setColor(QPalette::Inactive, QPalette::Button, shade.fill);
    palette.setColor(QPalette::Active, QPalette::ButtonText, shade.text);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, shade.text);
    button->setPalette(palette);
    button->setAutoFillBackground(false);
    ProminentButton::install(button);
}

void keepRoom(QWidget *line)
{
    QSizePolicy policy = line->sizePolicy();
    // A hidden line keeps its layout room, so showing it moves nothing below.
    policy.setRetainSizeWhenHidden(true);
    line->setSizePolicy(policy);
    // An empty text line would otherwise keep no room at all.
    if (qobject_cast<QLabel *>(line))
        line->setMinimumHeight(std::max(line->minimumHeight(), line->fontMetrics().lineSpacing()));
}

QLabel *errorLabel(QWidget *parent, const QString &objectName)
{
    auto *label = new WrappingLabel(QString(), parent);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    makeError(label);
    // Error text can be selected, and so copied, by mouse or keyboard.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QWidget *busyPage(const QString &text, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    auto *spinner = new QProgressBar(page);
    // A range of 0 to 0 turns the progress bar into a busy indicator with no value.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addWidget(plainLabel(text, page), 0, Qt::AlignHCenter);
    // Equal stretches above and below keep the spinner and its text centred vertically.
    column->addStretch(1);
    return page;
}

} // namespace ShellStyle
