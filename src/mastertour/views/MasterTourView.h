#pragma once

#include "core/Async.h"
#include "core/JSONValue.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>

class MasterTourModel;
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
    QMessageBox *disconnectDialog() const { return m_disconnectDialog; }
    QMessageBox *syncAllDialog() const { return m_syncAllDialog; }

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
    void rebuildTours();
    QWidget *makeTourRow(const class MasterTourItem &item);
    QWidget *runSummary(const JSONValue &run);
    QWidget *makeHeldRow(const JSONValue &change);
    QPushButton *actionButton(const QString &text, QWidget *parent, bool allowed = true);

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
    QPointer<QMessageBox> m_disconnectDialog;
    QPointer<QMessageBox> m_syncAllDialog;
    // Controls that `unavailable` disables, with whether they are allowed otherwise.
    QList<QPair<QPointer<QWidget>, bool>> m_actions;
};
