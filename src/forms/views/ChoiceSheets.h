#pragma once

#include "core/TolvanRecord.h"

#include <QDialog>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class ChoiceListModel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

// Draws one choice row: a title, an optional dimmed line under it and the accent checkmark
// of the current choice.
class ChoiceRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ChoiceRowDelegate(int verticalPadding, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int m_padding;
};

// The modal picker of one related record for a reference field. It knows nothing of forms:
// it shows the records it is given and hands the chosen one, or none, to `choose`, at most
// once, before it closes.
class RecordChoiceSheet : public QDialog {
    Q_OBJECT
public:
    using Choose = std::function<void(std::optional<TolvanRecord>)>;

    RecordChoiceSheet(QString title, QList<TolvanRecord> records, std::optional<QString> resource,
                      std::optional<qint64> selected, bool optional, Choose choose,
                      QWidget *parent = nullptr);

    QString name(const TolvanRecord &record) const;
    QList<TolvanRecord> filtered() const;

    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    QPushButton *noneButton() const { return m_none; }
    QLabel *emptyText() const { return m_empty; }

private:
    void rebuild();
    void pick(std::optional<TolvanRecord> record);

    QList<TolvanRecord> m_records;
    std::optional<QString> m_resource;
    std::optional<qint64> m_selected;
    Choose m_choose;
    QList<TolvanRecord> m_shown;
    ChoiceListModel *m_model;
    QLineEdit *m_search;
    QListView *m_list;
    QPushButton *m_none = nullptr;
    QLabel *m_empty;
};

// The modal picker of a record's time zone: only zones the zone database holds.
class TimeZoneChoiceSheet : public QDialog {
    Q_OBJECT
public:
    using Choose = std::function<void(QString)>;

    TimeZoneChoiceSheet(QString selected, Choose choose, QWidget *parent = nullptr);

    QStringList zones() const;
    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }

private:
    void rebuild();

    QString m_selected;
    Choose m_choose;
    ChoiceListModel *m_model;
    QLineEdit *m_search;
    QListView *m_list;
};
