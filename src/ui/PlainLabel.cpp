#include "ui/PlainLabel.h"

#include "ui/PlainText.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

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

// A text's lines at one width, laid out only as far as they are asked for, placed as the label
// itself places them (a line's height, then the font's leading before the next).
class PlainLabel::Lines {
public:
    Lines(const QString &shown, const QFont &font, int width, bool wrap)
        : m_shown(shown), m_width(width), m_leading(QFontMetricsF(font).leading())
    {
        QString text = shown;
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        m_layout.setText(text);
        m_layout.setFont(font);
        QTextOption option;
        option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
        m_layout.setTextOption(option);
        m_layout.beginLayout();
    }
    ~Lines() { m_layout.endLayout(); }

    bool isFor(const QString &shown, int width) const
    {
        return width == m_width && sameText(shown, m_shown);
    }
    // The height of the lines laid out once it passes `height` (or the whole text's).
    qreal heightUpTo(qreal height)
    {
        while (!m_done && m_height <= height)
            next();
        return m_height;
    }
    int count()
    {
        while (!m_done)
            next();
        return int(m_tops.size());
    }
    // Where line `line` starts in the text (the text's end past the last line).
    qsizetype start(int line) const
    {
        return line < m_starts.size() ? m_starts.at(line) : m_shown.size();
    }
    qreal top(int line) const { return m_tops.at(line); }
    qreal bottom(int line) const { return m_bottoms.at(line); }

private:
    void next()
    {
        QTextLine line = m_layout.createLine();
        if (!line.isValid()) {
            m_done = true;
            return;
        }
        line.setLineWidth(std::max(m_width, 1));
        const qreal y = m_tops.isEmpty() ? 0 : m_height + m_leading;
        line.setPosition(QPointF(0, y));
        m_starts.append(line.textStart());
        m_tops.append(y);
        m_height = y + line.height();
        m_bottoms.append(m_height);
    }

    QString m_shown;
    int m_width;
    qreal m_leading;
    QTextLayout m_layout;
    QList<qsizetype> m_starts;
    QList<qreal> m_tops;
    QList<qreal> m_bottoms;
    qreal m_height = 0;
    bool m_done = false;
};

PlainLabel::PlainLabel(const QString &text, QWidget *parent)
    : QLabel(parent), m_limit(PlainText::maxShown)
{
    setTextFormat(Qt::PlainText);
    setSource(text);
}

PlainLabel::~PlainLabel() = default;

void PlainLabel::setSource(const QString &text)
{
    shape();
    if (m_source != text)
        setText(text);
    shape();
}

void PlainLabel::setShownLimit(qsizetype limit)
{
    if (limit == m_limit)
        return;
    m_limit = limit;
    shapeAgain();
}

void PlainLabel::setKeepsLines(bool keep)
{
    if (keep == m_keepsLines)
        return;
    m_keepsLines = keep;
    shapeAgain();
}

void PlainLabel::setRoom(int height)
{
    if (height == m_room)
        return;
    m_room = height;
    updateGeometry();
    fit();
}

void PlainLabel::shapeAgain()
{
    shape(); // takes any pending text as the source first
    m_shownWrapped = !wordWrap(); // forces a shaping from the source
    shape();
}

QString PlainLabel::source() const
{
    shape();
    return m_source;
}

QString PlainLabel::shown() const
{
    shape();
    return m_shown;
}

bool PlainLabel::scrolls() const
{
    fit();
    return m_scrolling;
}

int PlainLabel::firstLineShown() const
{
    fit();
    return m_scrolling ? m_bar->value() : 0;
}

QScrollBar *PlainLabel::scrollBar() const
{
    return m_bar;
}

bool PlainLabel::manyLines() const
{
    return wordWrap() || m_keepsLines;
}

int PlainLabel::room() const
{
    return m_room > 0 ? m_room : screenSize(this).height() / 3;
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
    m_shownWrapped = wordWrap();
    if (manyLines()) {
        m_shown = PlainText::breakable(m_source, m_limit);
    } else {
        // One line shows no more than the screen's width holds (a visible character is at
        // least a pixel wide); what the label's width does not hold is elided as it is drawn.
        const qsizetype most = qsizetype(screenSize(this).width()) + 2;
        m_shown = PlainText::oneLine(m_source, std::min(m_limit, most));
    }
    m_lines[0].reset();
    m_lines[1].reset();
    m_drawn = m_shown;
    if (!sameText(m_shown, now))
        self->QLabel::setText(m_shown);
    m_shown = m_drawn = text();
    fit();
}

bool PlainLabel::reshaped() const
{
    shape();
    return !sameText(m_source, m_shown) || m_scrolling;
}

PlainLabel::Lines &PlainLabel::linesAt(int width) const
{
    if (m_lines[1] && m_lines[1]->isFor(m_shown, width))
        std::swap(m_lines[0], m_lines[1]);
    if (!m_lines[0] || !m_lines[0]->isFor(m_shown, width)) {
        m_lines[1] = std::move(m_lines[0]);
        m_lines[0] = std::make_unique<Lines>(m_shown, font(), width, wordWrap());
    }
    return *m_lines[0];
}

QMargins PlainLabel::baseMargins() const
{
    QMargins margins = contentsMargins();
    margins.setRight(margins.right() - m_barSpace);
    return margins;
}

int PlainLabel::textWidth(int width) const
{
    const int around = this->width() - contentsRect().width() - m_barSpace;
    return width - around - 2 * margin() - std::max(indent(), 0);
}

bool PlainLabel::tallAt(int width) const
{
    // Half a line of slack: the label's own measure of a text may differ a little from these
    // lines'.
    const qreal most = room() + fontMetrics().lineSpacing() / 2.0;
    return linesAt(width).heightUpTo(most) > most;
}

int PlainLabel::extraHeight() const
{
    return height() - contentsRect().height() + 2 * margin();
}

QSize PlainLabel::sizeHint() const
{
    shape();
    if (!manyLines()) {
        QSize size = QLabel::sizeHint();
        // One line asks for half the screen at most (a dialog fixed to its contents stays well
        // inside it); what does not fit is elided.
        size.setWidth(std::min(size.width(), screenSize(this).width() / 2));
        return size;
    }
    // The label's own first try at a width; a text its room holds there is measured as the
    // label measures it.
    const int around = width() - contentsRect().width() - m_barSpace + 2 * margin() +
                       std::max(indent(), 0);
    const int width = wordWrap()
                          ? std::min(fontMetrics().averageCharWidth() * 80, maximumWidth())
                          : screenSize(this).width() / 2;
    const bool tall = tallAt(width - around);
    if (!tall && !m_scrolling)
        return QLabel::sizeHint();
    const qreal height = tall ? room() : linesAt(width - around).heightUpTo(room());
    return {width + m_barSpace, int(std::ceil(height)) + extraHeight()};
}

QSize PlainLabel::minimumSizeHint() const
{
    shape();
    if (!manyLines() || (!m_scrolling && !tallAt(textWidth(sizeHint().width())))) {
        QSize size = QLabel::minimumSizeHint();
        if (!wordWrap()) {
            const QMargins margins = contentsMargins();
            const int word = fontMetrics().averageCharWidth() * PlainText::maxWord +
                             2 * margin() + margins.left() + margins.right();
            size.setWidth(std::min(size.width(), word));
        }
        return size;
    }
    // As narrow as a word, and as high as the text's lines would be unwrapped (its room at
    // most).
    const int word = fontMetrics().averageCharWidth() * PlainText::maxWord;
    const qsizetype lines = m_shown.count(QLatin1Char('\n')) + 1;
    const int height = int(std::min<qsizetype>(lines * fontMetrics().lineSpacing(), room()));
    return {word + width() - contentsRect().width() + 2 * margin(), height + extraHeight()};
}

int PlainLabel::heightForWidth(int width) const
{
    shape();
    if (!wordWrap())
        return QLabel::heightForWidth(width);
    if (tallAt(textWidth(width)))
        return room() + extraHeight();
    if (!m_scrolling)
        return QLabel::heightForWidth(width);
    return int(std::ceil(linesAt(textWidth(width)).heightUpTo(room()))) + extraHeight();
}

void PlainLabel::fit() const
{
    if (m_fitting)
        return;
    QScopedValueRollback<bool> guard(m_fitting, true);
    shape();
    auto *self = const_cast<PlainLabel *>(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), m_barSpace - margin(),
                                               -margin());
    const int width = area.width() - std::max(indent(), 0);
    // Whether it scrolls depends on the width alone, as the height it asks for does: a label
    // squeezed for a moment while a layout settles does not start scrolling.
    if (!manyLines() || !isVisible() || !tallAt(width)) {
        stopScrolling();
        return;
    }
    if (!m_bar) {
        m_bar = new QScrollBar(Qt::Vertical, self);
        m_bar->setObjectName(QStringLiteral("plainLabelScrollBar"));
        m_bar->setFocusPolicy(Qt::NoFocus);
        m_bar->setCursor(Qt::ArrowCursor);
        connect(m_bar, &QScrollBar::valueChanged, self, [this] { fit(); });
    }
    if (!m_scrolling) {
        m_scrolling = true;
        m_barSpace = m_bar->sizeHint().width();
        QMargins margins = contentsMargins();
        margins.setRight(margins.right() + m_barSpace);
        self->setContentsMargins(margins);
        // The keyboard can reach and scroll what the mouse can.
        m_focusBefore = focusPolicy();
        if (m_focusBefore == Qt::NoFocus)
            self->setFocusPolicy(Qt::StrongFocus);
    }
    Lines &lines = linesAt(width - m_barSpace);
    const int count = lines.count();
    const qreal height = area.height();
    // How many whole lines from `first` on fit (one at least).
    const auto fitting = [&](int first) {
        int shown = 1;
        while (first + shown < count && lines.bottom(first + shown) - lines.top(first) <= height)
            ++shown;
        return shown;
    };
    int last = count - 1;
    while (last > 0 && lines.bottom(count - 1) - lines.top(last - 1) <= height)
        --last;
    {
        const QSignalBlocker quiet(m_bar);
        m_bar->setRange(0, last);
        m_bar->setPageStep(fitting(0));
        m_bar->setSingleStep(1);
    }
    const QRect frame = contentsRect();
    m_bar->setGeometry(frame.right() + 1, frame.top(), m_barSpace, frame.height());
    m_bar->show();
    const int first = m_bar->value();
    const qsizetype start = lines.start(first);
    QString inSight = m_shown.mid(start, lines.start(first + fitting(first)) - start);
    if (inSight.endsWith(QLatin1Char('\n')))
        inSight.chop(1);
    if (inSight != m_drawn) {
        self->QLabel::setText(inSight);
        m_drawn = text();
    }
}

void PlainLabel::stopScrolling() const
{
    auto *self = const_cast<PlainLabel *>(this);
    if (m_scrolling) {
        m_scrolling = false;
        m_bar->hide();
        QMargins margins = contentsMargins();
        margins.setRight(margins.right() - m_barSpace);
        m_barSpace = 0;
        self->setContentsMargins(margins);
        if (m_focusBefore == Qt::NoFocus)
            self->setFocusPolicy(Qt::NoFocus);
    }
    if (!sameText(m_drawn, m_shown)) {
        m_drawn = m_shown;
        self->QLabel::setText(m_shown);
        m_drawn = m_shown = text();
    }
}

void PlainLabel::paintEvent(QPaintEvent *event)
{
    shape();
    if (manyLines()) {
        fit();
        QLabel::paintEvent(event);
        return;
    }
    const bool selectable =
        textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    const QString &shownText = m_shown;
    if (selectable) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (area.width() != m_elidedWidth || !sameText(m_elidedFrom, shownText)) {
        m_elidedWidth = area.width();
        m_elidedFrom = shownText;
        m_elided = PlainText::elided(shownText, fontMetrics(), area.width());
    }
    if (m_elided == shownText) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), m_elided, foregroundRole());
}

void PlainLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void PlainLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_elidedWidth = -1;
        m_lines[0].reset();
        m_lines[1].reset();
    }
    QLabel::changeEvent(event);
}

void PlainLabel::wheelEvent(QWheelEvent *event)
{
    if (!m_scrolling) {
        QLabel::wheelEvent(event);
        return;
    }
    QCoreApplication::sendEvent(m_bar, event);
}

QString PlainLabel::copyOf(const QString &selection) const
{
    QString copied = selection;
    copied.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    copied.replace(QChar::LineSeparator, QLatin1Char('\n'));
    QString whole = text();
    whole.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    if (!m_scrolling && copied == whole)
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
    if (m_scrolling && event->modifiers() == Qt::NoModifier) {
        // Arrows move a keyboard selection's cursor where there is one; the page keys always
        // scroll.
        const bool cursor = textInteractionFlags() & Qt::TextSelectableByKeyboard;
        QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
        switch (event->key()) {
        case Qt::Key_PageUp:
            action = QAbstractSlider::SliderPageStepSub;
            break;
        case Qt::Key_PageDown:
            action = QAbstractSlider::SliderPageStepAdd;
            break;
        case Qt::Key_Up:
            action = cursor ? action : QAbstractSlider::SliderSingleStepSub;
            break;
        case Qt::Key_Down:
            action = cursor ? action : QAbstractSlider::SliderSingleStepAdd;
            break;
        case Qt::Key_Home:
            action = cursor ? action : QAbstractSlider::SliderToMinimum;
            break;
        case Qt::Key_End:
            action = cursor ? action : QAbstractSlider::SliderToMaximum;
            break;
        default:
            break;
        }
        if (action != QAbstractSlider::SliderNoAction) {
            m_bar->triggerAction(action);
            event->accept();
            return;
        }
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
