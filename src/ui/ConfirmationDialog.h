#pragma once

#include "ui/ConfirmedAction.h"

#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <optional>

// The one confirmation of destructive actions: titled with the action's title ("Confirm" when
// it has none), no message, one destructive button with the same title and a Cancel button.
// Opened window-modal without blocking; only the destructive button runs `onConfirm`, every
// other dismissal sends nothing. The screen's pending action is cleared either way through
// `onDone`.
class ConfirmationDialog : public QMessageBox {
    Q_OBJECT
public:
    ConfirmationDialog(const ConfirmedAction &action, QWidget *parent);

    const ConfirmedAction &confirmedAction() const { return m_action; }
    QAbstractButton *confirmButton() const { return m_confirm; }
    QAbstractButton *cancelButton() const { return m_cancel; }

    // Shows the dialog for `action`; the confirmation runs `onConfirm(action)`, then (in every
    // case) `onDone()`. The dialog deletes itself when closed.
    static ConfirmationDialog *ask(QWidget *parent, const ConfirmedAction &action,
                                   std::function<void(const ConfirmedAction &)> onConfirm,
                                   std::function<void()> onDone = {});

private:
    ConfirmedAction m_action;
    QAbstractButton *m_confirm = nullptr;
    QAbstractButton *m_cancel = nullptr;
};

// Keeps a screen's one pending `ConfirmedAction` and the dialog shown while it is set.
class ConfirmationSlot : public QObject {
    Q_OBJECT
public:
    using Dispatch = std::function<void(const ConfirmedAction &)>;

    ConfirmationSlot(QWidget *screen, Dispatch dispatch);

    const std::optional<ConfirmedAction> &pending() const { return m_pending; }
    ConfirmationDialog *dialog() const { return m_dialog; }
    // Stores the action and shows its dialog; nothing is sent yet. A second request replaces
    // the first.
    void request(const ConfirmedAction &action);
    void clear();

signals:
    void pendingChanged();

private:
    QWidget *m_screen;
    Dispatch m_dispatch;
    std::optional<ConfirmedAction> m_pending;
    QPointer<ConfirmationDialog> m_dialog;
};
