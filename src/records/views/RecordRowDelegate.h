#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QStyledItemDelegate>

// A record row as a stack: the title in the headline font, the summary in the caption font,
// dimmed, and optionally an extra caption line (a quantity), 8 pixels above and below. Each row
// is as tall as its own lines: its title and summary are laid out once per width with the same
// line breaking that paints them, and the row is painted with exactly those lines, so no row is
// taller than its ink nor cut short of a line it was given. The lines are kept per row, by the
// row's identity (its place may change when a reply reorders or removes rows), or by its place
// when it has no identity or shares it with another row, and laid out again when the width or
// the row's texts change. A view showing these rows sets
// `setWordWrap(true)`, so it lays its rows out again when its width changes.
class RecordRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `titleRole` and `summaryRole` name the model's roles, `identityRole` the role that tells
    // rows apart (a record id). A summary that is invalid takes no line; an empty one takes
    // none either unless `setEmptySummaryKept`.
    RecordRowDelegate(int titleRole, int summaryRole, int identityRole, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The most lines the title and the summary wrap onto (1 and 2 unless set); 0: as many as
    // the text needs. The last line allowed ends in "…" when more text follows.
    void setLineLimits(int titleLines, int summaryLines);
    // Pixels between the title, the summary and the extra line (6 unless set).
    void setSpacing(int spacing);
    // An empty summary keeps its line (blank, as tall as a caption line).
    void setEmptySummaryKept(bool kept);

    // Extra line under the summary (e.g. a quantity), by role: only rows whose value is valid
    // have it. None by default.
    void setExtraRole(int role, QString prefix);
    // A button at each row's right edge (none when the text is empty); a click on it emits
    // buttonClicked with the row's index.
    void setButtonText(const QString &text);
    QString buttonText() const { return m_button; }
    // Where a row's button sits, for clicks and tests.
    QRect buttonRect(const QRect &rowRect) const;

    // One line as painted: its text and its baseline, from the top of the row's text.
    struct Line {
        QString text;
        int baseline = 0;
        int top = 0;
        int height = 0;
    };
    // The lines a row is painted with at a row width, top to bottom: title, summary, extra.
    QList<Line> rowLines(const QModelIndex &index, int rowWidth) const;
    // How many times a row was laid out so far (a list asks every row on every pass).
    int layouts() const { return m_layouts; }

signals:
    void buttonClicked(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    // A row's texts as last read and its lines laid out at `width`.
    struct Row {
        QVariant title;
        QVariant summary;
        QVariant extra;
        int width = -1;
        int height = 0;
        int place = -1; // the model row it was laid out for
        // The lines of the title (first `titleLines`), then the summary's and the extra one,
        // each placed from the top of the text area.
        QList<Line> lines;
        int titleLines = 0;
        int summaryLines = 0;
    };
    static int rowWidth(const QStyleOptionViewItem &option);
    int textWidth(int rowWidth) const;
    // The row's lines at `width`, laid out when not kept or when its texts changed.
    const Row &rowAt(const QModelIndex &index, int width) const;
    void layOut(Row &row) const;
    // `text` wrapped `width` wide onto at most `maxLines` lines (0: no limit), placed from `top`;
    // the bottom of its last line.
    static int wrap(const QString &text, const QFont &font, int width, int maxLines, int top,
                    QList<Line> &lines);
    void forget();

    int m_titleRole;
    int m_summaryRole;
    int m_identityRole;
    int m_titleLines = 1;
    int m_summaryLines = 2;
    int m_spacing = 6;
    bool m_emptySummaryKept = false;
    int m_extraRole = -1;
    QString m_extraPrefix;
    int m_trailing = 0;
    QString m_button;
    // Rows laid out, by identity. Each keeps the texts it was laid out from and is laid out
    // again when they differ, so a changed, reordered or reset model never paints old lines.
    mutable QHash<qint64, Row> m_rows;
    // Rows with no identity, or whose identity another row holds, by place: laid out once per
    // width as well, not on every ask.
    mutable QHash<int, Row> m_placed;
    mutable int m_layouts = 0;
    // The title's and the summary's fonts, read once: a list asks every row.
    const QFont m_titleFont;
    const QFont m_captionFont;
};
