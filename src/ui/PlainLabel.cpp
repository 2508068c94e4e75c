#include "ui/PlainLabel.h"

#include "ui/PlainText.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {
constexpr QChar breakHere(0x200B);

bool sameText(const QString &a, const QString &b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}

// The width a screen offers, or a common one before the label is on a screen.
QSize screenSize(const QWidget *widget)
{
    return widget->screen() ? widget->screen()->availableGeometry().size() : QSize(1280, 800);
}
} // namespace

PlainLabel::PlainLabel(const QString &text, QWidget *parent)
    : QLabel(parent), m_limit(PlainText::maxShown)
{
    setTextFormat(Qt::PlainText);
    // At the page's leading edge whichever way the text runs: QLabel would put a
    // right-to-left name at the far edge of a left-to-right page, away from its control.
    setAlignment(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter));
    setSource(text);
}

void PlainLabel::setSource(const QString &text)
{
    m_source = text;
    reshape();
}

void PlainLabel::setShownLimit(qsizetype limit)
{
    if (limit == m_limit)
        return;
    shape();
    m_limit = limit;
    reshape();
}

void PlainLabel::setKeepsLines(bool keep)
{
    if (keep == m_keepsLines)
        return;
    shape();
    m_keepsLines = keep;
    reshape();
}

QString PlainLabel::source() const
{
    shape();
    return m_source;
}

QString PlainLabel::shown() const
{
    shape();
    return m_drawn;
}

bool PlainLabel::manyLines() const
{
    return wordWrap() || m_keepsLines;
}

void PlainLabel::shape() const
{
    auto *self = const_cast<PlainLabel *>(this);
    if (textFormat() != Qt::PlainText)
        self->setTextFormat(Qt::PlainText);
    const QString now = text();
    const bool unchanged = sameText(now, m_drawn);
    if (unchanged && wordWrap() == m_shownWrapped)
        return;
    if (!unchanged)
        m_source = now;
    reshape();
}

void PlainLabel::reshape() const
{
    auto *self = const_cast<PlainLabel *>(this);
    m_shownWrapped = wordWrap();
    QString shown;
    if (manyLines()) {
        shown = PlainText::breakable(m_source, m_limit);
        // A label lays all its lines out at every look; past a few hundred, the rest run on.
        qsizetype at = -1;
        for (int line = 0; line <= PlainText::maxLabelLines; ++line) {
            at = shown.indexOf(QLatin1Char('\n'), at + 1);
            if (at < 0)
                break;
        }
        if (at >= 0) {
            QString rest = PlainText::oneLine(shown.mid(at), m_limit);
            shown = shown.left(at) + rest;
        }
    } else {
        // One line shows no more than the screen's width holds (a visible character is at
        // least a pixel wide); what the label's width does not hold is elided as it is drawn.
        const qsizetype most = qsizetype(screenSize(this).width()) + 2;
        shown = PlainText::oneLine(m_source, std::min(m_limit, most));
    }
    if (shown != text())
        self->QLabel::setText(shown);
    // Kept as the label holds it, so a text set past `setSource` is told by its data.
    m_drawn = text();
}

bool PlainLabel::reshaped() const
{
    shape();
    return !sameText(m_source, m_drawn) && m_source != m_drawn;
}

QSize PlainLabel::sizeHint() const
{
    shape();
    QSize size = QLabel::sizeHint();
    if (!manyLines()) {
        // One line asks for half the screen at most (a dialog fixed to its contents stays well
        // inside it); what does not fit is elided.
        size.setWidth(std::min(size.width(), screenSize(this).width() / 2));
    }
    return size;
}

QSize PlainLabel::minimumSizeHint() const
{
    shape();
    QSize size = QLabel::minimumSizeHint();
    if (!wordWrap()) {
        const QMargins margins = contentsMargins();
        const int word = fontMetrics().averageCharWidth() * PlainText::maxWord + 2 * margin() +
                         margins.left() + margins.right();
        size.setWidth(std::min(size.width(), word));
    }
    return size;
}

void PlainLabel::paintEvent(QPaintEvent *event)
{
    shape();
    const bool selectable =
        textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (manyLines() || selectable) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (area.width() != m_elidedWidth || !sameText(m_elidedFrom, m_drawn)) {
        m_elidedWidth = area.width();
        m_elidedFrom = m_drawn;
        m_elided = PlainText::elided(m_drawn, fontMetrics(), area.width());
    }
    if (m_elided == m_drawn) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), m_elided, foregroundRole());
}

void PlainLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_elidedWidth = -1;
    QLabel::changeEvent(event);
}

QString PlainLabel::copyOf(const QString &selection) const
{
    QString copied = selection;
    copied.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    copied.replace(QChar::LineSeparator, QLatin1Char('\n'));
    QString whole = text();
    whole.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    if (copied == whole)
        return m_source;
    if (!m_source.contains(breakHere))
        copied.remove(breakHere);
    return copied;
}

// The label's own copying would copy the shaped text: a part loses the breaks put in, the
// whole is the text as given.
void PlainLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy) && hasSelectedText() && reshaped()) {
        QGuiApplication::clipboard()->setText(copyOf(selectedText()));
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void PlainLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && hasSelectedText() && reshaped())
        clipboard->setText(copyOf(selectedText()), QClipboard::Selection);
}

void PlainLabel::contextMenuEvent(QContextMenuEvent *event)
{
    if (!(textInteractionFlags() & Qt::TextSelectableByMouse) || !reshaped()) {
        QLabel::contextMenuEvent(event);
        return;
    }
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copy = menu->addAction(QStringLiteral("Copy"), this, [this] {
        QGuiApplication::clipboard()->setText(copyOf(selectedText()));
    });
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(hasSelectedText());
    QAction *all = menu->addAction(QStringLiteral("Select All"), this,
                                   [this] { setSelection(0, int(text().size())); });
    all->setShortcut(QKeySequence::SelectAll);
    menu->popup(event->globalPos());
    event->accept();
}
