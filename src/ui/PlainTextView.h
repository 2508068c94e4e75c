#pragma once

#include "ui/PerWidth.h"

#include <QPlainTextEdit>

// Text the program did not write, read as a document: a note, a message, an error, a value of
// many lines. It looks as a wrapping label does (the page's background, no frame, no caret) but
// is Qt's read-only document view, so the whole text is selected, copied and read to a screen
// reader as written, each paragraph takes its own direction (right-to-left on the right), long
// words and addresses break where the line ends, and only the paragraphs in sight are laid out
// to draw.
// It is as tall as its text, so the page holding it scrolls and it shows no scroll bar of its
// own; a text far past ordinary use (more than `maxGrowingParagraphs` paragraphs or
// `maxGrowingCharacters` characters, whose layout takes longer than a frame) stops at half the
// screen's height and scrolls inside itself, as does any text taller than a room set with
// `setRoom` (a dialog's) or than the height its layout gives it; only then does its scroll bar
// show. The wheel scrolls it while it can and the page after that.
// What is laid out is `PlainText::document`: the text as given up to `PlainText::maxDocument`
// characters, runs of combining marks cut; copying the whole copies the text as given.
class PlainTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    // The most paragraphs, and characters, a text has and still makes the view as tall as
    // itself: the view lays such a text out twice at a new width (once to measure, once to draw).
    static constexpr int maxGrowingParagraphs = 2000;
    static constexpr int maxGrowingCharacters = 20000;

    explicit PlainTextView(const QString &text = {}, QWidget *parent = nullptr);

    // Shows `text`, whatever was shown before.
    void setText(const QString &text);
    // The text as given, whole.
    QString text() const { return m_source; }
    // The text as laid out.
    QString shown() const;
    void clear() { setText({}); }

    // Whether Tab stops at it whatever its length (by default only while it scrolls).
    void setTabStop(bool stop);

    // The most height it asks for before it scrolls inside itself; 0 (the default): as tall as
    // its text unless the text is far past ordinary use.
    void setRoom(int height);
    // Whether its text is taller than it may grow, so it scrolls inside itself.
    bool scrolls() const;
    // Whether its text is taller than the view as it stands (it scrolls, or its layout gave it
    // less height than it asked): its scroll bar shows only then.
    bool overflows() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QMimeData *createMimeDataFromSelection() const override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void takeEachParagraphsDirection();
    bool grows() const;
    // The most height it asks for: its room, or half the screen for a text past ordinary use;
    // unbounded (-1) otherwise.
    int mostHeight() const;
    // The height of the text laid out at `width` (the view's own width), counted only as far
    // as `most` when that is not -1.
    int textHeight(int width, int most) const;
    int around() const;
    void fitScrolling();

    QString m_source;
    QString m_shown;
    int m_paragraphs = 1;
    int m_room = 0;
    bool m_tabStop = false;
    bool m_syncing = false;
    bool m_replacing = false;
    mutable PerWidth<int> m_heights;
};
