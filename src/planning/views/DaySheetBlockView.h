#pragma once

#include "core/JSONValue.h"
#include "core/TolvanRecord.h"

#include <QGroupBox>

#include <functional>

class DaySheetModel;

// One block of the day: its header, its calls with check-in (or, while editing, the call
// buttons), its details and, while editing, the add-call row. Built whole from one block
// value; the screen builds a new one when the blocks change.
class DaySheetBlockView : public QGroupBox {
    Q_OBJECT
public:
    using EditLine = std::function<void(const TolvanRecord &line)>;

    DaySheetBlockView(DaySheetModel *model, const JSONValue &block, bool editing, EditLine editLine,
                      QWidget *parent = nullptr);

private:
    QWidget *lineRow(const TolvanRecord &line);
    QWidget *checkInColumn(const TolvanRecord &line);
    QWidget *addCallRow();

    DaySheetModel *m_model;
    const JSONValue m_block;
    const bool m_editing;
    EditLine m_editLine;
};
