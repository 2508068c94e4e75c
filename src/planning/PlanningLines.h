#pragma once

#include <QAbstractListModel>
#include <QList>

// One row of the record tools' lists: an optional number and symbol, a title, up to two
// lines under it, an optional tick box and buttons at the trailing edge.
struct PlanningLine {
    struct Button {
        QString text;   // shown when there is no symbol, and the accessible name
        QString symbol; // a symbol name, or empty for a text button
        bool enabled = true;
        bool destructive = false;
        bool main = false; // what Return and Space press on the current row
    };
    qint64 id = 0;
    QString number;
    QString symbol;
    QString title;
    QString detail;
    QString caption;
    bool checkable = false;
    bool checked = false;
    // The title wraps onto this many lines at most (0: as many as it takes); the last one is
    // elided when the title goes on.
    int titleLines = 1;
    // The caption's line stands, empty, when there is no caption: rows of a list whose every
    // row has one line for it stay alike.
    bool keepsCaptionLine = false;
    QList<Button> buttons;
};

// The rows of one tool's list, replaced whole whenever the tool's state changes. A tick made
// in the view is reported through `checkToggled`; the tool decides what the row shows.
class PlanningLinesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { DetailRole = Qt::UserRole + 1, CaptionRole, NumberRole, SymbolRole, IDRole };

    using QAbstractListModel::QAbstractListModel;

    void setLines(QList<PlanningLine> lines);
    const QList<PlanningLine> &lines() const { return m_lines; }
    const PlanningLine &line(int row) const { return m_lines.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    void checkToggled(int row, bool checked);

private:
    QList<PlanningLine> m_lines;
};
