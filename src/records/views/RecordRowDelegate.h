#pragma once

#include <QFontMetrics>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>

// A record row in two blocks: the title in the headline font over the summary in the caption
// font, dimmed, 8 pixels above and below. Each row is as tall as its own title and summary:
// their lines are counted from the widths of their words (kept per word), never by laying the
// text out, and kept per row until the rows or the width change, so a list of thousands lays
// out within a frame and no row changes height as it is painted. A view showing these rows
// sets `setWordWrap(true)`, so it lays its rows out again when its width changes.
class RecordRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `titleRole` and `summaryRole` name the model's roles; a summary that is invalid or empty
    // takes no line.
    RecordRowDelegate(int titleRole, int summaryRole, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The most lines the title and the summary wrap onto (1 and 2 unless set).
    void setLineLimits(int titleLines, int summaryLines);

    // Extra line under the summary (e.g. a quantity), by role; none by default.
    void setExtraRole(int role, QString prefix);
    // A button at each row's right edge (none when the text is empty); a click on it emits
    // buttonClicked with the row's index.
    void setButtonText(const QString &text);
    QString buttonText() const { return m_button; }
    // Where a row's button sits, for clicks and tests.
    QRect buttonRect(const QRect &rowRect) const;

signals:
    void buttonClicked(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    struct Lines {
        int title = 0; // 0: not counted yet
        int summary = 0;
    };
    static int rowWidth(const QStyleOptionViewItem &option);
    int rowHeight(Lines lines) const;
    // The row's lines at `width` (the row's), from the rows counted at that width.
    Lines linesOf(const QModelIndex &row, int width) const;
    Lines countLines(const QModelIndex &row, int textWidth) const;
    struct Font {
        QFontMetrics metrics;
        int digit; // one digit's width: digits are as wide as each other
        // Word widths: names and places repeat down a list.
        mutable QHash<QString, int> words;
        explicit Font(const QFont &font);
        int widthOf(QStringView word) const;
    };
    static int wrappedLines(const QString &text, const Font &font, int width, int maxLines);
    void follow(const QAbstractItemModel *model) const;

    int m_titleRole;
    int m_summaryRole;
    int m_titleLines = 1;
    int m_summaryLines = 2;
    int m_extraRole = -1;
    QString m_extraPrefix;
    int m_trailing = 0;
    QString m_button;
    // Lines counted per row at `m_countedWidth`, forgotten when the rows change.
    mutable QPointer<QAbstractItemModel> m_countedModel;
    mutable int m_countedWidth = -1;
    mutable QList<Lines> m_counted;
    // The title's and the summary's fonts, read once: a list asks every row.
    const Font m_title;
    const Font m_caption;
};
