#pragma once

#include "gear/GearOperationsModel.h"
#include "ui/WrappingLabel.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class DisclosureGroup;
class EmptyState;
class GearChecklistDelegate;
class GearChecklistModel;
class GearStageCard;
class OploStore;
class BusySpinner;
class CappedLabel;
class ScanBurst;
#include <QDialog>
#include <QFrame>
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;
class QVBoxLayout;
class SegmentedPicker;

// "Gear & load checks": one tour date and one handoff stage at a time, its manifest checked
// by scanning or ticking, corrections, stage confirmations and warehouse moves.
//
// Built for a barcode scanner, which types a code and Return into the focused field. The scan
// field stays enabled while a move or a reload runs (its codes wait in the model's queue);
// buttons take no focus from a click; a code that arrives at scanner speed in any other field
// of the screen or of a sheet goes to the queue instead of into that field, and the focus stays
// where the user is. After a sheet, a dialog or a move the focus is back on the control the user
// started it from. Return in a field presses no button, and a scanner's Return in a sheet
// reaches nothing.
class GearOperationsView : public QWidget {
    Q_OBJECT
public:
    explicit GearOperationsView(OploStore *store, QWidget *parent = nullptr);
    ~GearOperationsView() override;

    GearOperationsModel *model() const { return m_model; }
    std::optional<TolvanRecord> event() const;
    bool locked() const;
    bool isCompact() const { return m_compact; }

    // Return in the scan field and "Scan".
    void scan();

    // For tests and the window's keyboard use.
    QLineEdit *scanField() const { return m_scanField; }
    QPushButton *scanButton() const { return m_scanButton; }
    QLineEdit *truckField() const { return m_truckField; }
    QLineEdit *notesField() const { return m_notesField; }
    QLineEdit *searchField() const { return m_searchField; }
    SegmentedPicker *filterPicker() const { return m_filter; }
    QTableView *table() const { return m_table; }
    GearChecklistModel *checklist() const { return m_checklist; }
    GearChecklistDelegate *checklistDelegate() const { return m_delegate; }
    GearStageCard *stageCard(GearPhase phase) const;
    DisclosureGroup *truckGroup() const { return m_truckGroup; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *changeEventButton() const { return m_changeEvent; }
    QToolButton *actionsButton() const { return m_actions; }
    QToolButton *refreshButton() const { return m_refresh; }
    QMenu *actionsMenu() const { return m_menu; }
    CappedLabel *eventLine() const { return m_eventLine; }
    QLabel *detailLine() const { return m_detailLine; }
    QLabel *errorLabel() const { return m_errorText; }
    QLabel *noticeLabel() const { return m_notice; }
    QLabel *stageTitle() const { return m_stageTitle; }
    QLabel *stagePrompt() const { return m_stagePrompt; }
    QLabel *readOnlyNote() const { return m_readOnly; }
    QLabel *waitingLabel() const { return m_waiting; }
    QLabel *refusedCountLabel() const { return m_refusedCount; }
    // Under the scan row: what a paused queue waits for, and the refused codes.
    QLabel *scanStatusLabel() const { return m_scanStatus; }
    QListWidget *refusedList() const { return m_refusedList; }
    QPushButton *clearRefusedButton() const { return m_clearRefused; }
    BusySpinner *busySign() const { return m_busySign; }
    ScanBurst *scanBurst() const { return m_burst; }
    QLabel *emptyTableLabel() const { return m_emptyTable; }
    QWidget *loadingOverlay() const { return m_overlay; }
    // The page shown under the header: "disabled", "noEvent" or "event".
    QString pageName() const;
    // The sheet or dialog open now, if any.
    QDialog *openSheet() const { return m_sheet; }

    // The row menu's and sheets' entry points (the checklist calls them). The focus comes back
    // to the control that called them (the row's table for a row), else to the one that held
    // it when they opened.
    void recordRow(const GearRow &row);
    void openQuantitySheet(const GearRow &row);
    void openTruckSheet(const GearRow &row);
    void askUndo(const GearRow &row);
    void askCompletion();
    void openEventPicker();
    void openManifest();
    void openHistory();
    void openWarehouse();
    void refresh();
    // Escape in the scan field: asks before the waiting codes are given up.
    void askDropWaiting();
    // A stage card, or the truck group collapsed: asks first while codes wait.
    void choosePhase(GearPhase phase, QWidget *opener = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeader(QVBoxLayout *column);
    QWidget *buildContent();
    void render();
    void renderRows();
    void renderScanStatus();
    // Another date or stage, named `next`, chosen from `opener`.
    struct Switch {
        QString next;
        std::function<void()> choose;
        QPointer<QWidget> opener;
        QList<quint64> named; // the waiting codes that go first
    };
    // Runs the switch at once when no code waits, else after asking whether the waiting codes
    // go first or are given up.
    void whenNoCodesWait(Switch change);
    void askSwitch(Switch change);
    // Switches once the codes that go first have gone; codes scanned since are asked about.
    void settleSwitch();
    void applyCompact();
    void placeOverlay();
    // Opens `sheet`; when it closes the focus goes back to `opener` (by default the control
    // that holds the focus now), or to `row`'s line of the checklist when `opener` is the table.
    void present(QDialog *sheet, QWidget *opener = nullptr, const QString &row = QString());
    void giveFocusBack(QWidget *opener, const QString &row);
    QWidget *focusNow() const;
    void refocusScan();
    void showCorrectionMenu(const GearRow &row, const QPoint &at);
    void offerReturnedCode(const QString &code);
    void layoutColumns();
    void elideDetail();
    bool watchesForScans(QWidget *widget) const;
    // Whether the screen goes for good (signed out, another crew or section), not rebuilt.
    bool leaving() const;
    // A burst at a scanner's pace that named no code was left where it was typed: the line
    // under the scan row says so.
    void tellLeftAsTyped(const QString &text, QWidget *where);
    QTimeZone zone() const;

    QPointer<OploStore> m_store;
    GearOperationsModel *m_model;
    bool m_compact = false;
    bool m_scanWasEnabled = false;
    bool m_loadComing = false; // a load waits for the frame that shows the screen
    QString m_offered; // a failed code put back into the scan field for its retry
    int m_quantity = 1;
    QPointer<QDialog> m_sheet;

    QVBoxLayout *m_column = nullptr;
    QLabel *m_pageTitle = nullptr;
    CappedLabel *m_eventLine = nullptr;
    QLabel *m_detailLine = nullptr;
    QPushButton *m_changeEvent = nullptr;
    QToolButton *m_actions = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_manifestAction = nullptr;
    QAction *m_historyAction = nullptr;
    QAction *m_warehouseAction = nullptr;
    QToolButton *m_refresh = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_errorText = nullptr;
    WrappingLabel *m_notice = nullptr;
    // The date and stage the message lines keep their room for, and whether they do.
    std::pair<qint64, GearPhase> m_roomFor{-1, GearPhase()};
    bool m_roomKept = false;
    QStackedWidget *m_pages = nullptr;
    EmptyState *m_disabledPage = nullptr;
    EmptyState *m_noEventPage = nullptr;
    QWidget *m_eventPage = nullptr;
    QVBoxLayout *m_eventLayout = nullptr;
    QList<GearStageCard *> m_cards;
    DisclosureGroup *m_truckGroup = nullptr;
    QLabel *m_truckHint = nullptr;
    QLabel *m_stageTitle = nullptr;
    QLabel *m_stagePrompt = nullptr;
    QPushButton *m_confirm = nullptr;
    QLineEdit *m_scanField = nullptr;
    QPushButton *m_scanButton = nullptr;
    QLineEdit *m_truckField = nullptr;
    QLineEdit *m_notesField = nullptr;
    QLineEdit *m_searchField = nullptr;
    SegmentedPicker *m_filter = nullptr;
    QTableView *m_table = nullptr;
    // The checklist's current gear and those after it, while its rows are replaced.
    QStringList m_keptRows;
    int m_keptPlace = 0;
    GearChecklistModel *m_checklist = nullptr;
    GearChecklistDelegate *m_delegate = nullptr;
    QLabel *m_emptyTable = nullptr;
    QLabel *m_readOnly = nullptr;
    QLabel *m_waiting = nullptr;
    QLabel *m_refusedCount = nullptr;
    QWidget *m_scanNotes = nullptr;
    WrappingLabel *m_scanStatus = nullptr;
    QListWidget *m_refusedList = nullptr;
    QPushButton *m_clearRefused = nullptr;
    qsizetype m_shownRefusals = -1;
    std::optional<Switch> m_switch;
    bool m_settleScheduled = false;
    BusySpinner *m_busySign = nullptr;
    ScanBurst *m_burst = nullptr;
    struct LeftAsTyped {
        QString text;
        qint64 eventID = 0;
        GearPhase phase;
    };
    std::optional<LeftAsTyped> m_leftAsTyped;
    QString m_detailText;
    bool m_compactColumns = false;
    QFrame *m_overlay = nullptr;
};
