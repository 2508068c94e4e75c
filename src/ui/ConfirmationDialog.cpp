#include "ui/ConfirmationDialog.h"
#include "ui/PlainText.h"

#include <QAbstractButton>
#include <QPushButton>

namespace {
QString titleOf(const ConfirmedAction &action)
{
    return action.title.isEmpty() ? QStringLiteral("Confirm") : action.title;
}

} // namespace

ConfirmationDialog::ConfirmationDialog(const ConfirmedAction &action, QWidget *parent)
    : QMessageBox(parent), m_action(action)
{
    setIcon(QMessageBox::Warning);
    PlainText::setWindowTitle(this, titleOf(action));
    // The title is the whole question: keep it visible even where the window has no title bar.
    PlainText::set(this, titleOf(action));
    m_confirm = addButton(QString(), QMessageBox::DestructiveRole);
    PlainText::set(m_confirm,
                   action.buttonTitle.isEmpty() ? titleOf(action) : action.buttonTitle);
    m_cancel = addButton(QMessageBox::Cancel);
    setDefaultButton(static_cast<QPushButton *>(m_cancel));
    setEscapeButton(m_cancel);
    setWindowModality(Qt::WindowModal);
}

ConfirmationDialog *ConfirmationDialog::ask(QWidget *parent, const ConfirmedAction &action,
                                            std::function<void(const ConfirmedAction &)> onConfirm,
                                            std::function<void()> onDone)
{
    auto *dialog = new ConfirmationDialog(action, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QMessageBox::finished, dialog, [dialog, onConfirm, onDone](int) {
        const bool confirmed = dialog->clickedButton() == dialog->confirmButton();
        const ConfirmedAction action = dialog->confirmedAction();
        if (confirmed && onConfirm)
            onConfirm(action);
        if (onDone)
            onDone();
    });
    dialog->open();
    return dialog;
}

ConfirmationSlot::ConfirmationSlot(QWidget *screen, Dispatch dispatch)
    : QObject(screen), m_screen(screen), m_dispatch(std::move(dispatch))
{
}

void ConfirmationSlot::request(const ConfirmedAction &action)
{
    if (m_dialog) {
        m_dialog->disconnect(this);
        ConfirmationDialog *old = m_dialog;
        m_dialog = nullptr;
        old->blockSignals(true);
        old->close();
    }
    m_pending = action;
    emit pendingChanged();
    const QUuid id = action.id;
    m_dialog = ConfirmationDialog::ask(
        m_screen, action,
        [this, id](const ConfirmedAction &confirmed) {
            if (m_pending && m_pending->id == id && m_dispatch)
                m_dispatch(confirmed);
        },
        [this, id] {
            if (m_pending && m_pending->id == id)
                clear();
        });
}

void ConfirmationSlot::clear()
{
    if (!m_pending)
        return;
    m_pending.reset();
    emit pendingChanged();
}
