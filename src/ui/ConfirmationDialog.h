#pragma once

#include "ui/ConfirmedAction.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class PlainTextView;
class QVBoxLayout;

// The program's one confirmation and message sheet: its title whole (it wraps, never cut), a
// message only where one is given, the actions named on their buttons and one button that
// leaves ("Cancel" unless named otherwise; Escape presses it, and so does Return unless
// another button is made the default). Every text is shown as written, plain, capped and
// breakable, so names from the server go in as they came; a long message scrolls inside the
// sheet, which is never wider or taller than the screen.
class ConfirmationDialog : public QDialog {
    Q_OBJECT
public:
    enum class Style { Plain, Prominent, Destructive };

    explicit ConfirmationDialog(const QString &title, QWidget *parent = nullptr);
    // The confirmation of a destructive action: titled with the action's title ("Confirm" when
    // it has none), no message, one destructive button with the same title (or the action's
    // button title) and Cancel.
    ConfirmationDialog(const ConfirmedAction &action, QWidget *parent);

    QString title() const;
    // A new title (a question that counts what changes while it is open).
    void setTitle(const QString &title);
    // A message under the title; its own line breaks show (a few of them).
    void setMessage(const QString &text);
    // A message of separate lines, each one line of text (its own line breaks show as spaces).
    void setMessageLines(const QStringList &lines);
    // The message as given, lines joined by line feeds; empty when there is none.
    QString message() const;
    QLabel *titleLabel() const { return m_title; }
    PlainTextView *messageLabel() const { return m_message; }

    // An action button, put before the ones added earlier: the first added is the main one, at
    // the trailing edge. Pressing it closes the sheet as accepted once every handler of its
    // `clicked` has run (on the next turn of the event loop); the cancel button closes it at
    // once.
    QPushButton *addAction(const QString &title, Style style = Style::Plain);
    // The first action added.
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    // Every button, the cancel button first, then as they show.
    QList<QPushButton *> buttons() const;
    void setCancelTitle(const QString &title);
    // The button Return presses (the cancel button unless set).
    void setDefaultButton(QPushButton *button);
    QPushButton *defaultButton() const;
    // The button that closed the sheet (the cancel button for Escape); none while it is open.
    QAbstractButton *clickedButton() const { return m_clicked; }

    const ConfirmedAction &confirmedAction() const { return m_action; }

    // Shows the confirmation of `action` window-modal without blocking; its button runs
    // `onConfirm(action)`, then (in every case) `onDone()`. The sheet deletes itself when
    // closed.
    static ConfirmationDialog *ask(QWidget *parent, const ConfirmedAction &action,
                                   std::function<void(const ConfirmedAction &)> onConfirm,
                                   std::function<void()> onDone = {});

    void reject() override;
    // As tall as its title and message at its width (the message up to its room).
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Keeps the sheet at the height its texts take at its width.
    void fitHeight();
    void press(QAbstractButton *button);
    void showMessage(const QString &shown);

    ConfirmedAction m_action;
    QString m_titleText;
    QString m_messageText;
    QLabel *m_title = nullptr;
    PlainTextView *m_message = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_buttonRow = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
    QAbstractButton *m_clicked = nullptr;
};

// Keeps a screen's one pending `ConfirmedAction` and the sheet shown while it is set.
class ConfirmationSlot : public QObject {
    Q_OBJECT
public:
    using Dispatch = std::function<void(const ConfirmedAction &)>;

    ConfirmationSlot(QWidget *screen, Dispatch dispatch);

    const std::optional<ConfirmedAction> &pending() const { return m_pending; }
    ConfirmationDialog *dialog() const { return m_dialog; }
    // Stores the action and shows its sheet; nothing is sent yet. A second request replaces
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
