#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

class QListView;
class QMenu;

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

// Paints a PlanningLine and turns clicks on its buttons into `buttonClicked`.
class PlanningLinesDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PlanningLinesDelegate(QObject *parent = nullptr);

    // The vertical padding above and below a row's text.
    void setRowPadding(int padding) { m_padding = padding; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where button `button` of the row at `index` is, in view coordinates.
    QRect buttonRect(const QStyleOptionViewItem &option, const QModelIndex &index,
                     int button) const;
    // Clicks the button as a user would (for the keyboard and for tests).
    static QRect buttonRect(QListView *view, int row, int button);

    // The keyboard's paths: Return/Space press the row's main button when it is enabled (Space
    // ticks a check box row); the row menu lists every button, disabled ones disabled.
    bool press(const QModelIndex &index, int key);
    QMenu *showMenu(QWidget *parent, const QModelIndex &index, const QPoint &globalPos);

signals:
    void buttonClicked(int row, int button);

private:
    QList<QRect> buttonRects(const QRect &rowRect, const PlanningLine &line,
                             const QFont &font) const;
    int m_padding = 8;
};

// A list view set up for PlanningLines: uniform look, no editing, the delegate installed.
// Space or Return on the current row presses its main button (Space ticks a check box row);
// the Menu key or Shift+F10 opens a menu of the row's buttons.
QListView *makePlanningList(PlanningLinesModel *model, PlanningLinesDelegate *delegate,
                            QWidget *parent);
