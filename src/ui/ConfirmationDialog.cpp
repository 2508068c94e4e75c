#include "ui/ConfirmationDialog.h"

#include "ui/DefaultAction.h"

#include "ui/PlainText.h"
#include "ui/PlainTextView.h"
#include "ui/ShellStyle.h"
#include "ui/SymbolIcon.h"
#include "ui/WrappingLabel.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int sheetWidth = 460;
constexpr int margin = 26;
// The most characters of a title: a question, perhaps with a name in it (a few lines).
constexpr qsizetype maxTitle = 160;

QString titleOf(const ConfirmedAction &action)
{
    return action.title.isEmpty() ? QStringLiteral("Confirm") : action.title;
}

// The message's room: as tall as the message, up to a part of the screen, then it scrolls.
int messageRoom(const QWidget *widget)
{
    return widget->screen() ? widget->screen()->availableGeometry().height() * 2 / 5 : 300;
}

} // namespace

ConfirmationDialog::ConfirmationDialog(const QString &title, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("confirmation"));
    setModal(true);
    setWindowModality(Qt::WindowModal);
    const int available = screen() ? screen()->availableGeometry().width() - 2 * margin : 2000;
    const int width = std::min(sheetWidth, available);
    setFixedWidth(width);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(margin, margin, margin, margin);
    m_layout->setSpacing(16);

    auto *titleLabel = new WrappingLabel(QString(), this);
    titleLabel->setShownLimit(maxTitle);
    m_title = titleLabel;
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(ShellStyle::font(17, QFont::Bold));
    m_layout->addWidget(m_title);

    m_message = new PlainTextView(QString(), this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setRoom(messageRoom(this));
    m_message->hide();
    m_layout->addWidget(m_message);

    m_buttonRow = new QWidget(this);
    auto *buttons = new QHBoxLayout(m_buttonRow);
    buttons->setContentsMargins(0, 4, 0, 0);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_buttonRow);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    DefaultAction::mark(m_cancel);
    // The keyboard starts on the button Return presses (the window takes it when shown).
    m_cancel->setFocus(Qt::OtherFocusReason);
    connect(m_cancel, &QPushButton::clicked, this, [this] { press(m_cancel); });
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    m_layout->addWidget(m_buttonRow);
    // Measured only once every part is in the layout: before, the layout has no height for a
    // width and the sheet would ask for a negative least height.
    setTitle(title);
}

ConfirmationDialog::ConfirmationDialog(const ConfirmedAction &action, QWidget *parent)
    : ConfirmationDialog(titleOf(action), parent)
{
    m_action = action;
    addAction(action.buttonTitle.isEmpty() ? titleOf(action) : action.buttonTitle,
              Style::Destructive);
}

QString ConfirmationDialog::title() const
{
    return m_titleText;
}

void ConfirmationDialog::setTitle(const QString &title)
{
    m_titleText = title;
    PlainText::setWindowTitle(this, title);
    // A question on one line of its own that wraps: a name's line breaks show as spaces.
    m_title->setText(PlainText::oneLine(title, maxTitle));
    fitHeight();
}

void ConfirmationDialog::setMessage(const QString &text)
{
    m_messageText = text;
    showMessage(text);
}

void ConfirmationDialog::setMessageLines(const QStringList &lines)
{
    m_messageText = lines.join(QLatin1Char('\n'));
    QStringList shown;
    shown.reserve(lines.size());
    // Each line is capped on its own, so one long name leaves the lines after it in sight.
    for (const QString &line : lines)
        shown << PlainText::oneLine(line, PlainText::maxMessage / 2);
    showMessage(shown.join(QLatin1Char('\n')));
}

void ConfirmationDialog::showMessage(const QString &shown)
{
    m_message->setText(shown);
    m_message->setVisible(!shown.isEmpty());
    // An open sheet given a new message (the store's alert) fits it.
    fitHeight();
}

QSize ConfirmationDialog::sizeHint() const
{
    // Measured at the sheet's own width: the layout's own hint is as wide as its widest
    // text's wish, and a height taken there is too short for the narrower sheet.
    const int width = minimumWidth();
    return {width, m_layout->totalHeightForWidth(width)};
}

void ConfirmationDialog::fitHeight()
{
    if (!m_layout)
        return;
    const int height = m_layout->totalHeightForWidth(minimumWidth());
    // Held as the least height too: the layout's own least is one line of each text.
    setMinimumHeight(height);
    if (isVisible() && this->height() != height)
        resize(minimumWidth(), height);
}

void ConfirmationDialog::showEvent(QShowEvent *event)
{
    fitHeight();
    QDialog::showEvent(event);
}

QString ConfirmationDialog::message() const
{
    return m_messageText;
}

QPushButton *ConfirmationDialog::addAction(const QString &title, Style style)
{
    auto *button = new QPushButton(m_buttonRow);
    PlainText::set(button, title);
    if (style == Style::Destructive)
        ShellStyle::makeDestructive(button);
    else if (style == Style::Prominent)
        ShellStyle::makeProminent(button);
    // After the stretch, before the ones added earlier: the first added stays at the end.
    auto *buttons = static_cast<QHBoxLayout *>(m_buttonRow->layout());
    buttons->insertWidget(2, button);
    connect(button, &QPushButton::clicked, this, [this, button] { press(button); });
    if (!m_confirm)
        m_confirm = button;
    return button;
}

void ConfirmationDialog::setCancelTitle(const QString &title)
{
    PlainText::set(m_cancel, title);
}

QList<QPushButton *> ConfirmationDialog::buttons() const
{
    QList<QPushButton *> buttons;
    QLayout *row = m_buttonRow->layout();
    for (int i = 0; i < row->count(); ++i) {
        if (auto *button = qobject_cast<QPushButton *>(row->itemAt(i)->widget()))
            buttons << button;
    }
    return buttons;
}

void ConfirmationDialog::setDefaultButton(QPushButton *button)
{
    for (QPushButton *each : buttons())
        DefaultAction::mark(each, each == button);
    if (button && !isVisible())
        button->setFocus(Qt::OtherFocusReason);
}

QPushButton *ConfirmationDialog::defaultButton() const
{
    for (QPushButton *each : buttons()) {
        if (each->isDefault())
            return each;
    }
    return nullptr;
}

void ConfirmationDialog::press(QAbstractButton *button)
{
    if (m_clicked)
        return;
    m_clicked = button;
    if (button == m_cancel) {
        QDialog::reject();
        return;
    }
    // After the button's own handlers: a screen that reads the answer as the sheet closes
    // sees what they did.
    QMetaObject::invokeMethod(this, &QDialog::accept, Qt::QueuedConnection);
}

void ConfirmationDialog::reject()
{
    // An action was pressed and the sheet is about to close as accepted.
    if (m_clicked && m_clicked != m_cancel)
        return;
    // Escape and closing the window press the cancel button, so whatever it does runs.
    if (!m_clicked && m_cancel->isEnabled()) {
        m_cancel->click();
        return;
    }
    if (!m_clicked)
        m_clicked = m_cancel;
    QDialog::reject();
}

ConfirmationDialog *ConfirmationDialog::ask(QWidget *parent, const ConfirmedAction &action,
                                            std::function<void(const ConfirmedAction &)> onConfirm,
                                            std::function<void()> onDone)
{
    auto *dialog = new ConfirmationDialog(action, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, onConfirm, onDone](int) {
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
