#pragma once

#include <QStyledItemDelegate>

// A record row in two blocks: the title in the headline font over the summary in the caption
// font, dimmed. Rows share one height, worked out once from the fonts, so a long list lays
// out without measuring every row.
class RecordRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `titleRole` and `summaryRole` name the model's roles; a summary that is an invalid
    // QVariant leaves its line out entirely, an empty text keeps it.
    RecordRowDelegate(int titleRole, int summaryRole, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The most lines the title and the summary wrap onto (1 and 2 unless set); the row height
    // holds that many of each, so every row has the same height.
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
    int m_titleRole;
    int m_summaryRole;
    int m_titleLines = 1;
    int m_summaryLines = 2;
    int m_extraRole = -1;
    QString m_extraPrefix;
    int m_trailing = 0;
    QString m_button;
};
