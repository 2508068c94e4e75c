#pragma once

#include "api/LocalUpload.h"
#include "core/JSONValue.h"
#include "ui/ConfirmedAction.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BusySpinner;
class ConfirmationSlot;
class DisclosureGroup;
class FileChooser;
class OploStore;
#include <QDialog>
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class WorkflowModel;

// The signed-in user's own account: profile and photo, password, two-factor authentication,
// signed-in sessions and deletion. Not crew-scoped. Shown in the My Account section and in the
// Settings window, so two may be alive at once.
class AccountView : public QWidget {
    Q_OBJECT
public:
    explicit AccountView(OploStore *store, QWidget *parent = nullptr);
    ~AccountView() override;

    // One account action; ignored while another one runs. Never throws.
    QCoro::Task<> act(QString action, JSONValue::Object fields = {},
                      QMap<QString, LocalUpload> files = {});
    // Starts `act` from a button.
    void start(const QString &action, const JSONValue::Object &fields = {});
    // The four profile texts as typed.
    JSONValue::Object profile() const;
    // The set-up code's picture, or none.
    static std::optional<QImage> qrCode(const QString &text);

    const JSONValue &data() const { return m_data; }
    const JSONValue &security() const { return m_security; }
    const JSONValue &deletion() const { return m_deletion; }
    std::optional<QString> error() const { return m_error; }
    std::optional<QString> notice() const { return m_notice; }
    bool isBusy() const { return m_busy; }

    QLineEdit *field(const QString &name) const; // "name", "email", "phone", "address",
                                                 // "password", "nextPassword",
                                                 // "confirmationPassword", "code"
    // The typed texts, under the field names.
    WorkflowModel *form() const { return m_form; }
    QLabel *twoFactorStatus() const { return m_twoFactorStatus; }
    QLabel *qrLabel() const { return m_qrLabel; }
    QLabel *codesLabel() const { return m_codesLabel; }
    ConfirmationSlot *confirmation() const { return m_confirmation; }
    QDialog *deletionSheet() const { return m_deletionSheet; }
    // The open-file panel for "Choose Photo…"; tests put a scripted one in.
    void setFileChooser(std::unique_ptr<FileChooser> chooser);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> review();
    QCoro::Task<> choosePhoto();
    void setError(const std::optional<QString> &error);
    void setNotice(const std::optional<QString> &notice);
    void setBusy(bool busy);
    void setReading(bool reading);
    void setData(const JSONValue &data);
    void setSecurity(const JSONValue &security);
    void showTwoFactor();
    void showSessions();
    void showSecurity();
    void openDeletionSheet();
    void forgetSecrets();
    void confirmThen(const QString &title, const QString &action, QList<JSONValue> args = {});

    QPointer<OploStore> m_store;
    // The typed texts, under the field names; the bound fields keep what is typed while a
    // request runs.
    WorkflowModel *m_form = nullptr;
    JSONValue m_data;
    JSONValue m_security;
    JSONValue m_deletion;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
    bool m_busy = false;
    bool m_reading = false; // the account's read runs (the busy sign turns, actions stay free)
    bool m_hasData = false; // an account reply has been read: before it, no status is known
    std::unique_ptr<FileChooser> m_chooser;

    QLabel *m_errorLabel = nullptr;
    QLabel *m_noticeLabel = nullptr;
    BusySpinner *m_spinner = nullptr;
    QMap<QString, QLineEdit *> m_fields;
    QLabel *m_twoFactorStatus = nullptr;
    QHBoxLayout *m_twoFactorButtons = nullptr;
    QWidget *m_setupBlock = nullptr;
    QLabel *m_qrLabel = nullptr;
    QWidget *m_codesBlock = nullptr;
    QLabel *m_codesLabel = nullptr;
    QVBoxLayout *m_sessionRows = nullptr;
    ConfirmationSlot *m_confirmation = nullptr;
    QPointer<QDialog> m_deletionSheet;
};
