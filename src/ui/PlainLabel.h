#pragma once

#include <QLabel>

#include <memory>

class QScrollBar;

// A label for text the program did not write. Whatever text it is given, through
// `PlainText::set` or straight through `QLabel::setText`, is shown plain and shaped before it
// is measured or drawn: capped, runs of marks cut, and breakable where it wraps; on one line
// it elides instead of asking for the whole text's width and shows line breaks as spaces.
// Text on more than one line shows every line break as written. A text taller than the
// label's room (a third of the screen unless set) asks for the room only and scrolls inside it
// (its scroll bar takes the keyboard), and only the lines in sight are laid out and handed to
// the label to draw, so a text of thousands of lines costs about what a page of it costs. Copying the whole text copies the
// text as given, whole.
class PlainLabel : public QLabel {
    Q_OBJECT
public:
    explicit PlainLabel(const QString &text = {}, QWidget *parent = nullptr);
    ~PlainLabel() override;

    // Shows `text`, shaped at once.
    void setSource(const QString &text);
    // The text as given, whole.
    QString source() const;
    // The text as shown: shaped, all of it (a label that scrolls draws only a part of it).
    QString shown() const;
    // The most characters laid out (`PlainText::maxShown` unless set).
    void setShownLimit(qsizetype limit);
    // Whether an unwrapped label shows the text's line breaks (lines the program put
    // together, such as a list of codes) or, as by default, shows them as spaces.
    void setKeepsLines(bool keep);
    // The most height, in pixels, a text on more than one line asks for (inside the contents
    // margins); a taller text scrolls inside it. 0 (the default): a third of the screen.
    void setRoom(int height);
    // Whether the text is taller than the label and scrolls inside it.
    bool scrolls() const;
    // Where in `shown()` the first line in sight starts while it scrolls (0 otherwise), and
    // its scroll bar (null until it scrolls; its values are places in `shown()`).
    qsizetype firstShown() const;
    QScrollBar *scrollBar() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    // Shapes a text set since the last look; anything that measures or draws calls it first.
    void shape() const;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    class Lines;

    void shapeAgain(); // after a setting that changes how the source is shown
    bool reshaped() const;
    QString copyOf(const QString &selection) const;
    bool manyLines() const;
    int room() const;
    // The text's lines at `width` (of the text itself, inside margins and indent) from the
    // paragraph starting at `from` on.
    Lines &linesAt(int width, qsizetype from = 0) const;
    QMargins baseMargins() const;
    int textWidth(int width) const;
    int extraHeight() const;
    // Whether the text at `width` is taller than the room.
    bool tallAt(int width) const;
    int barWidth() const;
    // Puts the lines in sight on the label, with a scroll bar when they are not all of them.
    void fit() const;
    void stopScrolling() const;
    void paintPage();
    // Where the paragraph holding `at` starts, and the line before the one holding `at`.
    qsizetype paragraphOf(qsizetype at) const;
    qsizetype lineBefore(qsizetype at) const;
    void scrollTo(qsizetype at) const;
    // Scrolls by a line, a page or to an end for the keys that do so; whether it did.
    bool scrollByKey(QKeyEvent *event, bool cursor);

    mutable QString m_source;
    mutable QString m_shown;
    // What the label was last given to draw: the shown text, or the lines of it in sight.
    mutable QString m_drawn;
    mutable bool m_shownWrapped = false;
    qsizetype m_limit;
    bool m_keepsLines = false;
    int m_room = 0;
    mutable QString m_elidedFrom;
    mutable int m_elidedWidth = -1;
    mutable QString m_elided;
    mutable std::unique_ptr<Lines> m_lines[4];
    mutable QScrollBar *m_bar = nullptr;
    mutable bool m_scrolling = false;
    mutable int m_barSpace = 0;
    mutable bool m_fitting = false;
    // The page in sight: its text's width, where it starts and ends, and its lines.
    mutable int m_textWidth = 0;
    mutable qsizetype m_firstShown = 0;
    mutable qsizetype m_pageEnd = 0;
    mutable int m_pageLines = 1;
    mutable qsizetype m_pageFrom = 0;
    mutable int m_pageFirst = 0;
};
