#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

#include <algorithm>

// A record row in two blocks: the title in the headline font over the summary in the caption
// font, dimmed. Rows share one height, the tallest row's content (worked out again only when
// the rows or the width change), so a long list lays out without measuring every row and a
// list of one-line records gets one-line rows.
class RecordRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `titleRole` and `summaryRole` name the model's roles; a summary that is invalid or empty
    // takes no line.
    RecordRowDelegate(int titleRole, int summaryRole, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The most lines the title and the summary wrap onto (1 and 2 unless set); the row height
    // holds as many of each as the list's fullest row needs, up to these.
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
        int title;
        int summary;
        Lines atLeast(Lines other) const
        {
            return {std::max(title, other.title), std::max(summary, other.summary)};
        }
    };
    // Rows read for the list's height before any is painted.
    static constexpr int fitScan = 50;
    int rowHeight(Lines lines) const;
    Lines rowLines(const QModelIndex &row, int textWidth) const;
    Lines listLines(const QAbstractItemModel *model, const QModelIndex &parent, int width) const;
    void raiseFit(const QModelIndex &index, Lines drawn) const;

    int m_titleRole;
    int m_summaryRole;
    int m_titleLines = 1;
    int m_summaryLines = 2;
    int m_extraRole = -1;
    QString m_extraPrefix;
    int m_trailing = 0;
    QString m_button;
    mutable QPointer<QAbstractItemModel> m_fitModel;
    mutable int m_fitWidth = -1;
    mutable Lines m_fit{1, 0};
};
