#pragma once

#include "core/JSONValue.h"
#include "core/TolvanRecord.h"
#include "planning/views/DaySheetLineEditor.h"
#include "ui/ConfirmationDialog.h"
#include "ui/KeyedRows.h"
#include "ui/LaterFrames.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class BusySpinner;
class PlainTextView;
class DaySheetBlockView;
class DaySheetEditorTools;
class DaySheetKeptCalls;
class DaySheetModel;
class OploStore;
class SectionHeader;
class WorkflowStatus;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The "Day Sheet" workspace: the day sheet of one date for everybody (calls, check-in, details,
// PDF), and for owners and admins its share link and editing mode.
class DaySheetView : public QWidget {
    Q_OBJECT
public:
    explicit DaySheetView(OploStore *store, QWidget *parent = nullptr);
    ~DaySheetView() override;

    DaySheetModel *model() const { return m_model; }
    // The open "Edit call" sheet and reset confirmation, when shown.
    DaySheetLineEditor *lineEditor() const { return m_lineEditor; }
    ConfirmationDialog *resetDialog() const { return m_resetDialog; }

    void editLine(const TolvanRecord &line);
    void askReset();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeHeaderRow();
    QWidget *makeEditingRows(QWidget *parent);
    void refreshHeader();
    void refreshError();
    void refreshShare();
    void refreshPage();
    void rebuildBlocks();
    void rebuildWorkflowParts();
    void refreshCalls();
    QCoro::Task<> exportPDF();

    OploStore *m_store;
    DaySheetModel *m_model;
    bool m_started = false;

    QDateEdit *m_dateEdit = nullptr;
    QCheckBox *m_editSwitch = nullptr;
    QPushButton *m_shareButton = nullptr;
    BusySpinner *m_spinner = nullptr;

    QLabel *m_error = nullptr;
    WorkflowStatus *m_status = nullptr;
    QGroupBox *m_shareBox = nullptr;
    QLabel *m_shareLabel = nullptr;
    SectionHeader *m_header = nullptr;
    QWidget *m_editingRows = nullptr;
    PlainTextView *m_notesLabel = nullptr;
    QVBoxLayout *m_blocksLayout = nullptr;
    QWidget *m_blocks = nullptr;
    JSONValue::Array m_shownBlocks;
    KeyedRows<DaySheetBlockView> m_blockViews;
    bool m_shownEditing = false;
    // A block is dozens of widgets whose wrapped texts are measured as they are made.
    LaterFrames::Share m_blockShare{1, 8};
    QWidget *m_emptyState = nullptr;
    // The day's kept calls that no block shown holds (the panel's, or their block gone).
    DaySheetKeptCalls *m_otherCalls = nullptr;
    QVBoxLayout *m_toolsHolder = nullptr;
    DaySheetEditorTools *m_tools = nullptr;
    QWidget *m_sectionsTree = nullptr;
    JSONValue m_shownSections;

    QPointer<DaySheetLineEditor> m_lineEditor;
    QPointer<ConfirmationDialog> m_resetDialog;
};
