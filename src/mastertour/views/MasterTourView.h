#pragma once

#include "core/Async.h"
#include "core/JSONValue.h"
#include "ui/ConfirmationDialog.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class EmptyState;
class MasterTourItem;
class MasterTourModel;
class ValueTreeView;
class OploStore;
class QLabel;
class QLineEdit;
class QGroupBox;

class QPushButton;
class QVBoxLayout;
class BusySpinner;

// The Master Tour section: the connection with its key and secret, the tour list with its
// hourly switches and syncs, the chosen import run and the held changes. The model is shared
// with the tasks the buttons start, so a sync goes on after the screen has gone; the screen's
// own loading ends with it.
class MasterTourView : public QWidget {
    Q_OBJECT
public:
    explicit MasterTourView(OploStore *store, QWidget *parent = nullptr);
    ~MasterTourView() override;

    std::shared_ptr<MasterTourModel> model() const { return m_model; }
    bool unavailable() const;

    QLineEdit *apiKeyField() const { return m_apiKey; }
    QLineEdit *secretField() const { return m_secret; }
    QPushButton *saveButton() const { return m_save; }
    // The confirmation shown while asked for, else null.
    ConfirmationDialog *disconnectDialog() const { return m_disconnectDialog; }
    ConfirmationDialog *syncAllDialog() const { return m_syncAllDialog; }

    // Sends one write through the model; the caller does not wait.
    void request(const QString &path, const QString &method, const JSONValue::Object &body = {});
    // Decides one held change: "keep" or "overwrite".
    void resolve(qint64 id, const QString &choice);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void saveConnection();
    void askDisconnect();
    void askSyncAll();
    void clearSecrets();
    void updateMessages();
    void updateConnectionBox();
    void updateEnabled();
    void buildTourPart();
    // Brings the tour part to the model's state in place: rows are matched by id, so a poll
    // leaves the focus, the scroll position and open trees of unchanged records alone.
    void updateTours();
    void updateTourRows();
    void updateHeldRows();
    void updateDetails();
    struct TourRow;
    struct HeldRow;
    std::unique_ptr<TourRow> makeTourRow(const QString &id);
    void fillTourRow(TourRow &row, const MasterTourItem &item);
    QWidget *runSummary(const JSONValue &run, QWidget *parent);
    std::unique_ptr<HeldRow> makeHeldRow(qint64 id);
    QPushButton *actionButton(const QString &text, QWidget *parent);
    // Records whether a control may be used once the model is idle, and enables it accordingly.
    void setAllowed(QWidget *control, bool allowed);

    OploStore *m_store;
    std::shared_ptr<MasterTourModel> m_model;
    std::unique_ptr<CancellationSource> m_watch;

    QVBoxLayout *m_column = nullptr;
    QPushButton *m_refresh = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_notice = nullptr;
    BusySpinner *m_spinner = nullptr;
    QGroupBox *m_connectionBox = nullptr;
    QLineEdit *m_apiKey = nullptr;
    QLineEdit *m_secret = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_disconnect = nullptr;
    QWidget *m_tourPart = nullptr;
    EmptyState *m_noTours = nullptr;
    QVBoxLayout *m_tourList = nullptr;
    QGroupBox *m_details = nullptr;
    ValueTreeView *m_detailsTree = nullptr;
    QLabel *m_heldHeading = nullptr;
    QLabel *m_noHeld = nullptr;
    QVBoxLayout *m_heldList = nullptr;
    std::vector<std::unique_ptr<TourRow>> m_tourRows; // in the server's order
    std::vector<std::unique_ptr<HeldRow>> m_heldRows;
    QPointer<ConfirmationDialog> m_disconnectDialog;
    QPointer<ConfirmationDialog> m_syncAllDialog;
    // Controls that `unavailable` disables; each carries whether it is allowed otherwise.
    QList<QPointer<QWidget>> m_actions;
};
