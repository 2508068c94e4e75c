#pragma once

#include "planning/PlanningLines.h"

#include <QStyledItemDelegate>

class QListView;
class QMenu;

// Paints a PlanningLine and turns clicks on its buttons into `buttonClicked`.
class PlanningLinesDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PlanningLinesDelegate(QObject *parent = nullptr);

    // The vertical padding above and below a row's text.
    void setRowPadding(int padding) { m_padding = padding; }
    // The space between a row's title, detail and caption lines.
    void setLineGap(int gap) { m_lineGap = gap; }
    int lineGap() const { return m_lineGap; }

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
    // Where a row's texts go: their leading x and width, the title's lines as shown, and the
    // height of the texts together.
    struct TextPlace {
        int left = 0;
        int width = 0;
        QStringList title;
        int height = 0;
        QList<QRect> buttons;
    };
    TextPlace textPlace(const QStyleOptionViewItem &option, const PlanningLine &line) const;
    int m_padding = 8;
    int m_lineGap = 5;
};

// A list view set up for PlanningLines: uniform look, no editing, the delegate installed.
// Space or Return on the current row presses its main button (Space ticks a check box row);
// the Menu key or Shift+F10 opens a menu of the row's buttons.
QListView *makePlanningList(PlanningLinesModel *model, PlanningLinesDelegate *delegate,
                            QWidget *parent);
