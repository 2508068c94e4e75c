#pragma once

#include "core/JSONValue.h"
#include "core/TolvanRecord.h"
#include "store/DaySheetCalls.h"
#include "ui/KeyedRows.h"

#include <QGroupBox>
#include <QHash>
#include <QPointer>

#include <functional>

class DaySheetKeptCalls;
class DaySheetModel;
class DaySheetLineRow;
class DisclosureGroup;
class QLabel;
class QPushButton;
class QVBoxLayout;

// One block of the day: its header, its calls with check-in (or, while editing, the call
// buttons), its details and, while editing, the add-call row. A new block value updates the
// block in place: calls are kept by id, so a check-in or an added call touches only its own
// row and a call the user is in keeps its widgets; open details stay open.
class DaySheetBlockView : public QGroupBox {
    Q_OBJECT
public:
    using EditLine = std::function<void(const TolvanRecord &line)>;

    DaySheetBlockView(DaySheetModel *model, const JSONValue &block, bool editing, EditLine editLine,
                      QWidget *parent = nullptr);
    ~DaySheetBlockView() override;

    void setBlock(const JSONValue &block);
    // What the status says when a call or block the user was in goes with a reply.
    static QString wentNotice();
    // The face of a line's time, for every row that stands beside the day's lines.
    static QFont timeFont();
    const JSONValue &block() const { return m_block; }
    // Whether a call typed in this block's add row is one of its lines.
    bool holds(const DaySheetCall &call) const;
    // The day's calls typed here and not added, as lines under the block's calls.
    void setKeptCalls(const QList<DaySheetCall> &calls);

private:
    void placeLines();
    QWidget *addCallRow();
    void keepAddRowInSight();

    DaySheetModel *m_model;
    JSONValue m_block;
    const bool m_editing;
    EditLine m_editLine;
    QLabel *m_title;
    QLabel *m_place;
    QPushButton *m_hide = nullptr;
    QVBoxLayout *m_linesLayout;
    KeyedRows<DaySheetLineRow> m_lines;
    struct Detail {
        DisclosureGroup *group;
        JSONValue value;
    };
    QHash<QString, Detail> m_details;
    QWidget *m_addRow = nullptr;
    DaySheetKeptCalls *m_kept;
    qsizetype m_keptCount = 0;
};
