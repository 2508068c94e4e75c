#pragma once

#include "core/JSONValue.h"
#include "core/TolvanRecord.h"

#include "money/views/SignatureSheet.h"
#include "ui/ConfirmationDialog.h"
#include "ui/KeyedRows.h"
#include "ui/LaterFrames.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

class OploStore;
class WorkflowModel;
class SectionHeader;
class BoundComboBox;
class QPushButton;
class QGroupBox;
class QVBoxLayout;
class QWidget;
class ValueTreeView;
class PerDiemLineView;

// One per diem sheet on the "per-diem" workflow: its form, a line per person with their
// days, rate and currency, collecting (signed or not), the totals, exports and deletion.
class PerDiemEditorView : public QWidget {
    Q_OBJECT
public:
    PerDiemEditorView(OploStore *store, std::optional<qint64> sheetID, QWidget *parent = nullptr);

    // The workflow's kind, which with the sheet's id names the editor's kept entries.
    static inline const QString kind = QStringLiteral("per-diem");

    WorkflowModel *model() const { return m_model; }
    std::optional<qint64> sheetID() const { return m_sheetID; }
    SignatureSheet *signatureSheet() const { return m_signature; }
    ConfirmationDialog *confirmation() const { return m_confirmation; }
    QString title() const;

    // Sends an action, then tells the owner (changed) and closes when the sheet is gone.
    void run(const QString &action, QList<JSONValue> args = {});
    void save();
    void openSignature(const JSONValue &line);
    // "Pay…" of a line, or "Collect All…" without one.
    void startPaying(std::optional<qint64> lineID);
    void askUnpay(qint64 lineID);
    void askRemove();
    void exportSheet(const QString &kind);

    // The line's status text: "Collected", "Own rate" or "Pending".
    static QString lineStatus(const JSONValue &line);
    static bool isLocked(const JSONValue &line);
    // A line's number changed its width: the columns are fitted once the current event is done.
    void fitColumnsLater();

signals:
    // After every action sent through run (whether or not it went through).
    void changed();
    // The editor asks its host to close it (Close, or its sheet was deleted).
    void dismissRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool hasSheet() const;
    void sign(const QString &dataURL, const QString &how);
    void refreshFromModel();
    void refreshLines();
    void placeLines();
    void fitColumns(bool newLines);
    void revealCollection();
    void refreshTours();

    QPointer<OploStore> m_store;
    const std::optional<qint64> m_sheetID;
    WorkflowModel *m_model;
    SectionHeader *m_header;
    BoundComboBox *m_tour;
    QPushButton *m_save;
    QWidget *m_statusLine;
    QWidget *m_lines;
    QVBoxLayout *m_linesLayout;
    JSONValue m_shownLines;
    bool m_shownWithSheet = false;
    bool m_linesBuilt = false;
    // A line is a dozen controls: a sheet of hundreds builds a share of them per pass.
    LaterFrames::Share m_lineShare{6, 3};
    KeyedRows<PerDiemLineView> m_lineViews;
    int m_amountWidth = 0;
    int m_actionsWidth = 0;
    std::array<int, 3> m_fieldWidths{};
    bool m_columnsPending = false;
    std::optional<qint64> m_payingLine;
    QGroupBox *m_collection;
    BoundComboBox *m_paidHow;
    QVBoxLayout *m_totalsHolder;
    ValueTreeView *m_totals = nullptr;
    QWidget *m_sheetActions;
    TolvanRecord m_signingFor;
    QPointer<SignatureSheet> m_signature;
    QPointer<ConfirmationDialog> m_confirmation;
};

class PerDiemSheetsModel;
class QListView;
class QLabel;
class QStackedWidget;
class EmptyState;
class QDialog;
class BusySpinner;

// The per diem section: the crew's sheets on the left, the chosen sheet's editor on the right,
// and a window for a new sheet.
class PerDiemWorkspaceView : public QWidget {
    Q_OBJECT
public:
    explicit PerDiemWorkspaceView(OploStore *store, QWidget *parent = nullptr);

    PerDiemSheetsModel *sheets() const { return m_sheets; }
    QListView *list() const { return m_list; }
    std::optional<qint64> selected() const { return m_selected; }
    PerDiemEditorView *editor() const { return m_editor; }
    PerDiemEditorView *newSheetEditor() const { return m_newEditor; }
    QDialog *newSheetWindow() const { return m_newSheet; }

    void reload();
    void select(std::optional<qint64> id);
    void openNewSheet();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshError();
    void reopenKeptSheet();

    QPointer<OploStore> m_store;
    PerDiemSheetsModel *m_sheets;
    QLabel *m_error;
    QListView *m_list;
    BusySpinner *m_listSpinner;
    QStackedWidget *m_right;
    EmptyState *m_placeholder;
    std::optional<qint64> m_selected;
    QPointer<PerDiemEditorView> m_editor;
    QPointer<QDialog> m_newSheet;
    QPointer<PerDiemEditorView> m_newEditor;
};
