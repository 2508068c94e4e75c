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

// A text's lines at one width from one paragraph's start on, placed as the label itself places
// them (a line's height, then the font's leading before the next). Only as much of the text is
// handed to the layout as the lines asked for need: a text is shaped whole before its first
// line is made, so a part of it is laid out, and twice as much when more lines are asked for.
class PlainLabel::Lines {
public:
    Lines(const QString &shown, const QFont &font, int width, bool wrap, qsizetype from)
        : m_shown(shown), m_font(font), m_width(width), m_wrap(wrap), m_from(from),
          m_leading(QFontMetricsF(font).leading())
    {
        begin();
    }
    ~Lines()
    {
        if (m_begun)
            m_layout.endLayout();
    }

    bool isFor(const QString &shown, int width, qsizetype from) const
    {
        return width == m_width && from == m_from && sameText(shown, m_shown);
    }
    // The height of the lines laid out once it passes `height` (or all of them).
    qreal heightUpTo(qreal height)
    {
        while (!m_ended && m_height <= height)
            next();
        return m_height;
    }
    // The line holding the character at `at` (the last line when the text ends before it).
    int lineAt(qsizetype at)
    {
        while (!m_ended && (m_starts.isEmpty() || m_starts.constLast() <= at))
            next();
        int line = int(std::upper_bound(m_starts.cbegin(), m_starts.cend(), at) -
                       m_starts.cbegin()) - 1;
        return std::max(line, 0);
    }
    // Every line to the text's end.
    int count()
    {
        while (!m_ended)
            next();
        return int(m_tops.size());
    }
    int laidOut() const { return int(m_tops.size()); }
    bool ended() const { return m_ended; }
    // Where line `line` starts in the text (the text's end past the last line).
    qsizetype start(int line)
    {
        while (!m_ended && line >= m_starts.size())
            next();
        return line < m_starts.size() ? m_starts.at(line) : m_shown.size();
    }
    QTextLine line(int line) const { return m_layout.lineAt(line); }
    qreal top(int line) const { return m_tops.at(line); }
    qreal bottom(int line) const { return m_bottoms.at(line); }

private:
    void begin()
    {
        if (m_begun)
            m_layout.endLayout();
        m_begun = true;
        const bool whole = m_shown.size() - m_from <= m_part;
        m_partEnds = whole ? m_shown.size() : m_from + m_part;
        QString text = m_shown.mid(m_from, m_partEnds - m_from);
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        m_layout.setText(text);
        m_layout.setFont(m_font);
        QTextOption option;
        option.setWrapMode(m_wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
        m_layout.setTextOption(option);
        m_layout.beginLayout();
        m_starts.clear();
        m_tops.clear();
        m_bottoms.clear();
        m_height = 0;
    }
    void next()
    {
        QTextLine line = m_layout.createLine();
        if (line.isValid())
            line.setLineWidth(std::max(m_width, 1));
        // The part's last line may end where the part is cut, not where the text would wrap.
        const bool cut = m_partEnds < m_shown.size();
        if (cut && (!line.isValid() || line.textStart() + line.textLength() >= m_partEnds - m_from)) {
            const int had = int(m_tops.size());
            m_part *= 2;
            begin();
            while (m_tops.size() < had && !m_ended)
                next();
            return;
        }
        if (!line.isValid()) {
            m_ended = true;
            return;
        }
        const qreal y = m_tops.isEmpty() ? 0 : m_height + m_leading;
        line.setPosition(QPointF(0, y));
        m_starts.append(m_from + line.textStart());
        m_tops.append(y);
        m_height = y + line.height();
        m_bottoms.append(m_height);
    }

    QString m_shown;
    QFont m_font;
    int m_width;
    bool m_wrap;
    qsizetype m_from;
    qreal m_leading;
    qsizetype m_part = 2048;
    qsizetype m_partEnds = 0;
    QTextLayout m_layout;
    QList<qsizetype> m_starts;
    QList<qreal> m_tops;
    QList<qreal> m_bottoms;
    qreal m_height = 0;
    bool m_ended = false;
    bool m_begun = false;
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

qsizetype PlainLabel::firstShown() const
{
    fit();
    return m_scrolling ? m_firstShown : 0;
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
    for (auto &lines : m_lines)
        lines.reset();
    if (m_bar) {
        const QSignalBlocker quiet(m_bar);
        m_bar->setValue(0);
    }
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

PlainLabel::Lines &PlainLabel::linesAt(int width, qsizetype from) const
{
    // The few kept are the widths a layout asks about and the pages in sight.
    auto kept = std::find_if(std::begin(m_lines), std::end(m_lines), [&](const auto &lines) {
        return lines && lines->isFor(m_shown, width, from);
    });
    if (kept == std::end(m_lines)) {
        kept = std::end(m_lines) - 1;
        *kept = std::make_unique<Lines>(m_shown, font(), width, wordWrap(), from);
    }
    std::rotate(std::begin(m_lines), kept, kept + 1);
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

int PlainLabel::barWidth() const
{
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

bool PlainLabel::tallAt(int width) const
{
    // Measured beside a scroll bar, as a page that scrolls is laid out, so the two share their
    // lines; half a line of slack, as the label's own measure may differ a little from these.
    const qreal most = room() + fontMetrics().lineSpacing() / 2.0;
    return linesAt(width - barWidth()).heightUpTo(most) > most;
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
    return {width, int(std::ceil(height)) + extraHeight()};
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
        // The keyboard reaches and scrolls the text through its bar: a label that takes the
        // focus itself lays its text out twice over.
        m_bar->setFocusPolicy(Qt::StrongFocus);
        m_bar->setCursor(Qt::ArrowCursor);
        m_bar->installEventFilter(self);
        connect(m_bar, &QScrollBar::valueChanged, self, [this] { fit(); });
    }
    if (!m_scrolling) {
        m_scrolling = true;
        m_bar->setValue(0);
        m_barSpace = barWidth();
        QMargins margins = contentsMargins();
        margins.setRight(margins.right() + m_barSpace);
        self->setContentsMargins(margins);
    }
    m_textWidth = width - m_barSpace;
    const qreal height = std::max(area.height(), 1);
    const qsizetype size = m_shown.size();
    // The page in sight starts at the line holding the scroll bar's character, laid out from
    // that line's paragraph on.
    const qsizetype at = std::clamp<qsizetype>(m_bar->value(), 0, size);
    qsizetype from = paragraphOf(at);
    Lines *lines = &linesAt(m_textWidth, from);
    int first = lines->lineAt(at);
    const auto fitting = [&] {
        int shown = 1;
        while (lines->start(first + shown) < size && first + shown < lines->laidOut() &&
               lines->bottom(first + shown) - lines->top(first) <= height)
            ++shown;
        return shown;
    };
    int shown = fitting();
    if (first + shown >= lines->laidOut() && lines->ended() && (first > 0 || from > 0)) {
        // A page the text's end leaves short shows the last full page instead; it starts
        // within the last paragraphs that hold as many lines as a page.
        const int most = int(height / fontMetrics().lineSpacing()) + 1;
        qsizetype tail = size;
        for (int k = 0; k < most && tail > 0; ++k)
            tail = m_shown.lastIndexOf(QLatin1Char('\n'), tail - 1);
        from = std::max<qsizetype>(tail + 1, 0);
        lines = &linesAt(m_textWidth, from);
        const int count = lines->count();
        first = count - 1;
        while (first > 0 && lines->bottom(count - 1) - lines->top(first - 1) <= height)
            --first;
        shown = count - first;
    }
    const qsizetype start = lines->start(first);
    m_pageEnd = lines->start(first + shown);
    {
        const QSignalBlocker quiet(m_bar);
        m_bar->setRange(0, int(size));
        m_bar->setPageStep(int(std::max<qsizetype>(m_pageEnd - start, 1)));
        m_bar->setSingleStep(int(std::max<qsizetype>(lines->start(first + 1) - start, 1)));
    }
    const QRect frame = contentsRect();
    m_bar->setGeometry(frame.right() + 1, frame.top(), m_barSpace, frame.height());
    m_bar->show();
    if (start != m_firstShown || shown != m_pageLines)
        self->update();
    m_firstShown = start;
    m_pageLines = shown;
    m_pageFrom = from;
    m_pageFirst = first;
    QString inSight = m_shown.mid(start, m_pageEnd - start);
    if (inSight.endsWith(QLatin1Char('\n')))
        inSight.chop(1);
    if (inSight != m_drawn) {
        self->QLabel::setText(inSight);
        m_drawn = text();
    }
}

qsizetype PlainLabel::paragraphOf(qsizetype at) const
{
    return at <= 0 ? 0 : m_shown.lastIndexOf(QLatin1Char('\n'), at - 1) + 1;
}

qsizetype PlainLabel::lineBefore(qsizetype at) const
{
    if (at <= 0)
        return 0;
    Lines &lines = linesAt(m_textWidth, paragraphOf(at - 1));
    return lines.start(lines.lineAt(at - 1));
}

void PlainLabel::scrollTo(qsizetype at) const
{
    m_bar->setValue(int(at));
    fit();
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
        if (m_scrolling && !hasSelectedText()) {
            paintPage();
            return;
        }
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

// The page in sight drawn from the lines it was measured with, already shaped (the label would
// lay the page out again to draw it); a selection is drawn by the label.
void PlainLabel::paintPage()
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin() + std::max(indent(), 0), margin(),
                                               -margin(), -margin());
    painter.setClipRect(area);
    const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                       : isActiveWindow() ? QPalette::Active
                                                          : QPalette::Inactive;
    painter.setPen(palette().color(group, foregroundRole()));
    Lines &lines = linesAt(m_textWidth, m_pageFrom);
    const QPointF origin(area.left(), area.top() - lines.top(m_pageFirst));
    for (int line = m_pageFirst; line < m_pageFirst + m_pageLines && line < lines.laidOut(); ++line)
        lines.line(line).draw(&painter, origin);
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
        for (auto &lines : m_lines)
            lines.reset();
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
    if (!scrollByKey(event, textInteractionFlags() & Qt::TextSelectableByKeyboard))
        QLabel::keyPressEvent(event);
}

bool PlainLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_bar && event->type() == QEvent::KeyPress)
        return scrollByKey(static_cast<QKeyEvent *>(event), false);
    return QLabel::eventFilter(watched, event);
}

bool PlainLabel::scrollByKey(QKeyEvent *event, bool cursor)
{
    if (m_scrolling && event->modifiers() == Qt::NoModifier) {
        // Arrows move a keyboard selection's cursor where there is one; the page keys always
        // scroll, a line or a page at a time.
        const qsizetype first = m_firstShown;
        qsizetype to = -1;
        switch (event->key()) {
        case Qt::Key_PageUp:
            to = first;
            for (int line = 0; line < m_pageLines && to > 0; ++line)
                to = lineBefore(to);
            break;
        case Qt::Key_PageDown:
            to = m_pageEnd;
            break;
        case Qt::Key_Up:
            to = cursor ? -1 : lineBefore(first);
            break;
        case Qt::Key_Down:
            to = cursor ? -1 : first + m_bar->singleStep();
            break;
        case Qt::Key_Home:
            to = cursor ? -1 : 0;
            break;
        case Qt::Key_End:
            to = cursor ? -1 : m_shown.size();
            break;
        default:
            break;
        }
        if (to >= 0) {
            scrollTo(to);
            event->accept();
            return true;
        }
    }
    return false;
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
