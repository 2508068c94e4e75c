#pragma once

#include <QFont>
#include <QWidget>

// A text the program did not write, wrapped onto at most a fixed number of lines, the last
// one elided when the text goes on; the whole text is its tooltip and accessible name then.
// For titles that a layout gives a line limit.
class CappedLabel : public QWidget {
    Q_OBJECT
public:
    CappedLabel(const QString &text, int maxLines, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    int maxLines() const { return m_maxLines; }
    // The lines as shown at the current width.
    QStringList shownLines();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QStringList linesAt(int width, bool *cut = nullptr) const;
    void refresh();

    QString m_text;
    int m_maxLines;
    QStringList m_lines;
    // What the lines were made for.
    int m_linesWidth = -1;
    QString m_linesText;
    QFont m_linesFont;
};
