#include "ui/PlainTextView.h"

#include "ui/PlainText.h"

#include <QEvent>
#include <QHash>
#include <QMimeData>
#include <QScreen>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
// The longest run without a place to break that a paragraph wraps at word boundaries: Qt's
// line breaker looks for a boundary through the whole run at every line, so a much longer one
// takes a time growing with its length squared (a 100,000-character word, over half a second).
// A paragraph holding one wraps anywhere instead; every other paragraph keeps its words whole.
constexpr qsizetype maxUnbroken = 5000;

// Whether a line may break beside `c` whatever follows: a breaking space, or a letter of a script
// whose lines break between letters (Thai, Lao, Myanmar, Khmer, the CJK scripts and Hangul).
bool breaksBeside(QChar c)
{
    const char16_t u = c.unicode();
    return PlainText::isBreakingSpace(u) || (u >= 0x0E00 && u <= 0x0EFF) ||
           (u >= 0x1000 && u <= 0x109F) || (u >= 0x1780 && u <= 0x17FF) ||
           (u >= 0x2E80 && u <= 0xD7AF) || (u >= 0xF900 && u <= 0xFAFF) ||
           (u >= 0xFF00 && u <= 0xFFEF);
}

bool hasLongRun(QStringView text)
{
    if (text.size() <= maxUnbroken)
        return false;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = breaksBeside(c) ? 0 : run + 1;
        if (run > maxUnbroken)
            return true;
    }
    return false;
}

// Whether the paragraph wraps anywhere: it holds a run too long to look for its word ends.
bool wrapsAnywhere(const QTextBlock &block)
{
    return block.length() > maxUnbroken && hasLongRun(block.text());
}

// The option a paragraph is laid out with: the document's, wrapping anywhere where it holds a
// long run.
QTextOption optionOf(bool anywhere, QTextOption option)
{
    if (anywhere && option.wrapMode() != QTextOption::NoWrap &&
        option.wrapMode() != QTextOption::ManualWrap)
        option.setWrapMode(QTextOption::WrapAnywhere);
    return option;
}

// The plain document layout, each paragraph aligned to its own leading edge, and a paragraph
// with a run too long to look for its word ends wrapped anywhere on its own: the plain layout
// lays every paragraph out with the document's option (and puts it back each time it lays a
// paragraph out again), so right-to-left text would sit on the left and one long run would make
// every paragraph break inside its words. Each paragraph is aligned as it is laid out, before
// it is drawn or hit; a long run's paragraph is laid out here, before the plain layout would.
class ParagraphLayout : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    // Whether the paragraph wraps anywhere, read once per change of a long paragraph (it is
    // asked at every draw and measure).
    bool anywhere(const QTextBlock &block) const
    {
        if (block.length() <= maxUnbroken)
            return false;
        const auto known = m_anywhere.constFind(block.fragmentIndex());
        if (known != m_anywhere.cend() && known->first == block.revision())
            return known->second;
        const bool found = wrapsAnywhere(block);
        m_anywhere.insert(block.fragmentIndex(), {block.revision(), found});
        return found;
    }

    QRectF blockBoundingRect(const QTextBlock &block) const override
    {
        QTextLayout *layout = block.layout();
        if ((layout->lineCount() == 0 ||
             layout->textOption().wrapMode() != QTextOption::WrapAnywhere) &&
            anywhere(block))
            const_cast<ParagraphLayout *>(this)->layOutAnywhere(block);
        const QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
        QTextOption option = layout->textOption();
        if (layout->lineCount() > 0 && !(option.alignment() & Qt::AlignAbsolute)) {
            const bool rightToLeft = block.text().isRightToLeft();
            option.setAlignment(Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft));
            layout->setTextOption(option);
        }
        return rect;
    }

protected:
    void documentChanged(int from, int removed, int added) override
    {
        // A paragraph changed in place (the same paragraphs before and after) the plain layout
        // lays out again at once with the document's option; a long run's is laid out here.
        QTextDocument *doc = document();
        const QTextBlock start = doc->findBlock(from);
        if (doc->blockCount() == m_blocks && start.isValid() && start.length() > 0 &&
            start == doc->findBlock(std::max(0, from + removed + added - 1)) &&
            anywhere(start)) {
            layOutAnywhere(start);
            emit documentSizeChanged(documentSize());
            emit update(QRectF(0., -doc->documentMargin(), 1e9, 1e9));
            return;
        }
        QPlainTextDocumentLayout::documentChanged(from, removed, added);
        m_blocks = doc->blockCount();
    }

private:
    // As the plain layout lays a paragraph out, with the paragraph's own option.
    void layOutAnywhere(const QTextBlock &block)
    {
        QTextDocument *doc = document();
        QTextLayout *layout = block.layout();
        layout->setTextOption(optionOf(true, doc->defaultTextOption()));
        const qreal margin = doc->documentMargin();
        // The plain layout's frame is as wide as its text width where lines wrap.
        const qreal frame = frameBoundingRect(nullptr).width();
        const qreal width = (frame > 0 ? frame : qreal(INT_MAX)) - 2 * margin;
        qreal height = 0;
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(width);
            line.setPosition(QPointF(margin, height));
            height += line.height();
            if (line.leading() < 0)
                height += std::ceil(line.leading());
        }
        layout->endLayout();
        const int lines = doc->lineCount();
        QTextBlock(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
        if (doc->lineCount() != lines)
            emit documentSizeChanged(documentSize());
    }

    // The paragraphs the plain layout last knew of.
    int m_blocks = 1;
    // Per long paragraph (by its place in the document's storage): its revision when read,
    // and whether it wraps anywhere.
    mutable QHash<int, std::pair<int, bool>> m_anywhere;
};
} // namespace

PlainTextView::PlainTextView(const QString &text, QWidget *parent) : QPlainTextEdit(parent)
{
    auto *paragraphs = new QTextDocument(this);
    paragraphs->setDocumentLayout(new ParagraphLayout(paragraphs));
    setDocument(paragraphs);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that showed while the page laid the view out would narrow the text by its width
    // and stay, hiding the lines the narrower text takes: it shows only while the view scrolls.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    // Selected by keyboard once clicked, never drawing a caret; a Tab stop only while it scrolls.
    setCursorWidth(0);
    setFocusPolicy(Qt::ClickFocus);
    // The page's own background shows through, as under a label.
    setBackgroundRole(QPalette::Window);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    takeEachParagraphsDirection();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    QEvent palette(QEvent::PaletteChange);
    changeEvent(&palette);
    setText(text);
}

void PlainTextView::takeEachParagraphsDirection()
{
    // Each paragraph reads in its own script's direction, aligned to its own leading edge.
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setAlignment(Qt::AlignLeading);
    document()->setDefaultTextOption(option);
}

void PlainTextView::setText(const QString &text)
{
    m_source = text;
    QString shown = PlainText::document(text);
    // The same text laid out again would lose the reader's place and selection.
    if (shown == m_shown && !document()->isEmpty())
        return;
    m_shown = std::move(shown);
    m_paragraphs = 1;
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        const QChar c = m_shown.at(i);
        if (c == u'\n' || c == QChar::ParagraphSeparator ||
            (c == u'\r' && (i + 1 == m_shown.size() || m_shown.at(i + 1) != u'\n')))
            ++m_paragraphs;
    }
    m_heights.clear();
    // A text that will scroll inside the view gets its bar before it is laid out, so that it
    // is laid out once, at the width it is drawn at (a long paragraph takes most of a frame).
    // Nothing is measured until the new text is in (the bar resizes the viewport on the way).
    m_replacing = true;
    if (!grows())
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setPlainText(m_shown);
    m_replacing = false;
    m_heights.clear();
    updateGeometry();
    fitScrolling();
}

QString PlainTextView::shown() const
{
    return document()->toPlainText();
}

void PlainTextView::setRoom(int height)
{
    if (height == m_room)
        return;
    m_room = height;
    m_heights.clear();
    updateGeometry();
    fitScrolling();
}

bool PlainTextView::grows() const
{
    return m_paragraphs <= maxGrowingParagraphs && m_shown.size() <= maxGrowingCharacters;
}

int PlainTextView::mostHeight() const
{
    const int half = screen() ? screen()->availableGeometry().height() / 2 : 400;
    if (m_room > 0)
        return grows() ? m_room : std::min(m_room, half);
    return grows() ? -1 : half;
}

int PlainTextView::around() const
{
    const QMargins margins = contentsMargins() + viewportMargins();
    return margins.left() + margins.right();
}

int PlainTextView::textHeight(int width, int most) const
{
    // A text past ordinary use that scrolls inside the view is measured beside its bar, where
    // it is drawn (narrower is never shorter, so a text that fits there fits without it).
    const int bar = !grows() && verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn
                        ? verticalScrollBar()->sizeHint().width()
                        : 0;
    const qreal lineWidth = std::max(width - around() - bar, 1);
    qreal height = 0;
    const auto past = [&] { return most >= 0 && height > most; };
    // At the width the view draws at (no bar beside it, its document laid out to the viewport,
    // shown or not), measured through the document's own layout: the paragraphs laid out here
    // are those the view draws, and no text is laid out twice. (The plain layout's frame is
    // as wide as its text width, its lines never being wider.)
    QAbstractTextDocumentLayout *drawn = document()->documentLayout();
    if (viewport()->width() == lineWidth &&
        drawn->frameBoundingRect(nullptr).width() == lineWidth) {
        for (QTextBlock block = document()->begin(); block.isValid() && !past();
             block = block.next())
            height += drawn->blockBoundingRect(block).height();
        return int(std::ceil(height)) + 1;
    }
    // At another width (the layout asks before it resizes the view; the plain layout takes
    // its width only from the view's own) laid out as the document lays out each paragraph
    // (every line's leading included), stopping once past `most`, inside a paragraph too.
    const QTextOption option = document()->defaultTextOption();
    const QFont font = document()->defaultFont();
    const auto *paragraphs = dynamic_cast<const ParagraphLayout *>(drawn);
    for (QTextBlock block = document()->begin(); block.isValid() && !past(); block = block.next()) {
        QTextLayout layout(block.text(), font);
        layout.setTextOption(
            optionOf(paragraphs ? paragraphs->anywhere(block) : wrapsAnywhere(block), option));
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid() && !past();
             line = layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(lineWidth);
            height += line.height();
            if (line.leading() < 0)
                height += std::ceil(line.leading());
        }
        layout.endLayout();
    }
    // The view scrolls unless a pixel is left below its last line.
    return int(std::ceil(height)) + 1;
}

int PlainTextView::heightForWidth(int width) const
{
    const int most = mostHeight();
    const QMargins margins = contentsMargins() + viewportMargins();
    const int text = m_heights.get(width, [&](int w) { return textHeight(w, most); });
    return (most >= 0 ? std::min(text, most) : text) + margins.top() + margins.bottom();
}

QSize PlainTextView::sizeHint() const
{
    const int width = std::min(fontMetrics().averageCharWidth() * 80 + around(), maximumWidth());
    return {width, heightForWidth(width)};
}

QSize PlainTextView::minimumSizeHint() const
{
    const QMargins margins = contentsMargins() + viewportMargins();
    return {fontMetrics().averageCharWidth() * PlainText::maxWord + around(),
            fontMetrics().lineSpacing() + 1 + margins.top() + margins.bottom()};
}

bool PlainTextView::scrolls() const
{
    const int most = mostHeight();
    return most >= 0 && m_heights.get(width(), [&](int w) { return textHeight(w, most); }) > most;
}

bool PlainTextView::overflows() const
{
    if (scrolls())
        return true;
    const QMargins margins = contentsMargins() + viewportMargins();
    const int room = height() - margins.top() - margins.bottom();
    // Only whether the text passes the height matters: measured no further (and not kept).
    const int most = mostHeight();
    const int *known = m_heights.find(width());
    const int text = known ? *known : textHeight(width(), most >= 0 ? std::min(most, room) : room);
    return text > room;
}

void PlainTextView::setTabStop(bool stop)
{
    m_tabStop = stop;
    fitScrolling();
}

void PlainTextView::fitScrolling()
{
    if (m_replacing)
        return;
    // Judged from the view's own size, never from the bar's presence, so a bar shown while the
    // page settles goes once the view has the height it asked. Before the view is shown its
    // size means nothing; it is judged again as it is shown.
    const bool inside = isVisible() ? overflows() : scrolls();
    const Qt::ScrollBarPolicy policy = inside ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    // Heights measured beside the bar do not hold without it, and the other way round.
    if (!grows() && policy != verticalScrollBarPolicy())
        m_heights.clear();
    setVerticalScrollBarPolicy(policy);
    // The keyboard reaches a text that scrolls inside the view; one that does not is the page's.
    setFocusPolicy(m_tabStop || inside ? Qt::StrongFocus : Qt::ClickFocus);
}

QMimeData *PlainTextView::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto *data = new QMimeData;
    if (cursor.selectionStart() == 0 && cursor.selectionEnd() >= document()->characterCount() - 1) {
        data->setText(m_source);
        return data;
    }
    QString part = cursor.selectedText();
    part.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    part.replace(QChar::LineSeparator, QLatin1Char('\n'));
    data->setText(part);
    return data;
}

void PlainTextView::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
        // Drawn in the text colour of the page it lies on, as a label is.
        if (!m_syncing) {
            m_syncing = true;
            QPalette colours = palette();
            for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                colours.setColor(group, QPalette::Text, colours.color(group, QPalette::WindowText));
            if (colours != palette())
                setPalette(colours);
            m_syncing = false;
        }
        break;
    case QEvent::LayoutDirectionChange:
        QPlainTextEdit::changeEvent(event);
        takeEachParagraphsDirection();
        return;
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        m_heights.clear();
        updateGeometry();
        fitScrolling();
        break;
    default:
        break;
    }
    QPlainTextEdit::changeEvent(event);
}

void PlainTextView::wheelEvent(QWheelEvent *event)
{
    // Ctrl with the wheel would zoom the text; it is the page's, as over a label.
    if (event->modifiers() & Qt::ControlModifier) {
        event->ignore();
        return;
    }
    QPlainTextEdit::wheelEvent(event);
}

void PlainTextView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    fitScrolling();
}
