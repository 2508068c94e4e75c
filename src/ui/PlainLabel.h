#pragma once

#include <QLabel>

// A label for text the program did not write. Whatever text it is given, through
// `PlainText::set` or straight through `QLabel::setText`, is shown plain and shaped before it
// is measured or drawn: capped, runs of marks cut, and breakable where it wraps; on one line
// it elides instead of asking for the whole text's width and shows line breaks as spaces.
// Text on more than one line shows every line break as written. Copying the whole text copies
// the text as given, whole. A text that may run to many lines and is read or copied (a note, a
// message, an error) is a `PlainTextView` instead.
class PlainLabel : public QLabel {
    Q_OBJECT
public:
    explicit PlainLabel(const QString &text = {}, QWidget *parent = nullptr);

    // Shows `text`, shaped at once, whatever was shown before.
    void setSource(const QString &text);
    // The text as given, whole.
    QString source() const;
    // The text as shown.
    QString shown() const;
    // The most characters laid out (`PlainText::maxShown` unless set).
    void setShownLimit(qsizetype limit);
    // Whether an unwrapped label shows the text's line breaks (lines the program put
    // together, such as a list of codes) or, as by default, shows them as spaces.
    void setKeepsLines(bool keep);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Shapes a text set straight through `QLabel::setText` since the last look; anything that
    // measures or draws calls it first.
    void shape() const;

    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // Shows the source shaped for the label's settings now.
    void reshape() const;
    bool reshaped() const;
    QString copyOf(const QString &selection) const;
    bool manyLines() const;

    mutable QString m_source;
    // What the label was last given to draw (the shown text), and whether it wrapped then.
    mutable QString m_drawn;
    mutable bool m_shownWrapped = false;
    qsizetype m_limit;
    bool m_keepsLines = false;
    mutable QString m_elidedFrom;
    mutable int m_elidedWidth = -1;
    mutable QString m_elided;
};
