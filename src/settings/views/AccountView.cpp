/*
 * Builds the account settings screen: profile, current password, password change, two-factor
 * set-up and recovery codes, signed-in sessions and account deletion. Every text box is bound by
 * key to one WorkflowModel form. Buttons go through start to act, which posts the action and the
 * current password to the account path. act sends a reply with a set-up URL or recovery codes to
 * setSecurity, and any other reply to setData, which redraws the two-factor and session sections.
 * load runs on each show that the application triggers; each hide it triggers wipes passwords, the
 * set-up secret and the recovery codes. m_busy drops a second action while one runs, and the
 * spinner follows both m_busy and m_reading.
 */
#include "settings/views/AccountView.h"

#include "api/FileTransfers.h"
#include "core/Async.h"
#include "core/Secrets.h"
#include "core/TolvanRecord.h"
#include "settings/QRCodeImage.h"
#include "store/OploStore.h"
#include "store/WorkflowModel.h"
#include "ui/BoundLineEdit.h"
#include "ui/BusySpinner.h"
#include "ui/ConfirmationDialog.h"
#include "ui/DisclosureGroup.h"
#include "ui/LayoutTools.h"
#include "ui/OpenFileChooser.h"
#include "ui/PlainText.h"
#include "ui/ScrollPage.h"
#include "ui/SecretField.h"
#include "ui/SectionHeader.h"
#include "ui/PlainLabel.h"
#include "ui/ShellStyle.h"
#include "ui/WrappingLabel.h"

#include <QDialog>
#include <QFontDatabase>
#include <QHideEvent>
#include <QShowEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// load sends its GET to this path and act sends its POST to it.
const QString accountPath = QStringLiteral("oplo/account");
const QString savedText = QStringLiteral("Saved to Tolvan.");
const QStringList profileKeys{QStringLiteral("name"), QStringLiteral("email"),
                              QStringLiteral("phone"), QStringLiteral("address")};
// These are form keys, not request names. forgetSecrets wipes the boxes by these keys, while act
// and the password button send the values as current_password, password and password_confirmation.
const QStringList secretKeys{QStringLiteral("password"), QStringLiteral("nextPassword"),
                             QStringLiteral("confirmationPassword")};

// A reply counts as a security reply when either key is present and not null; act then shows it in
// the set-up and codes blocks instead of treating it as account data. A non-object, or an object
// with both keys null, goes to setData.
bool isSecurityReply(const JSONValue &reply)
{
    if (!reply.isObject())
        return false;
    return (reply.contains(QStringLiteral("recovery_codes")) &&
            !reply[QStringLiteral("recovery_codes")].isNull()) ||
           (reply.contains(QStringLiteral("setup_url")) &&
            !reply[QStringLiteral("setup_url")].isNull());
}

// An empty message from Async::errorMessage is reported as a cancelled request, so the error label
// is not shown blank for a failure.
QString failureText(const std::exception_ptr &error)
{
    const QString message = Async::errorMessage(error);
    return message.isEmpty() ? QStringLiteral("The request was cancelled.") : message;
}

// Styled through ShellStyle as destructive; used for disabling two-factor authentication and for
// both deletion buttons.
QPushButton *destructiveButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    ShellStyle::makeDestructive(button);
    return button;
}

// Every group box gets the same 16-pixel margins and 14-pixel spacing.
QVBoxLayout *boxLayout(QGroupBox *box)
{
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);
    return layout;
}

} // namespace

// Builds every section once. Later, only the two-factor buttons, the session rows and the two
// security blocks are rebuilt, from m_data and m_security.
AccountView::AccountView(OploStore *store, QWidget *parent)
    : QWidget(parent), m_store(store),
      m_form(new WorkflowModel(QStringLiteral("account"), {}, this)),
      m_chooser(std::make_unique<OpenFileChooser>(this))
{
    // Secrets and the set-up code never outlive the screen.
    for (const QString &key : secretKeys + QStringList{QStringLiteral("code")})
        m_form->neverKeep(key);

    // installColumn returns the column layout; its parent widget is the scrolled content that each
    // section box is created on.
    auto *layout = ScrollPage::installColumn(this, 1000);
    QWidget *content = layout->parentWidget();

    auto *header = new SectionHeader(
        QStringLiteral("My account"),
        QStringLiteral("Profile, password, two-factor authentication, and sessions"), content);
    layout->addWidget(header);
    m_errorLabel = ShellStyle::errorLabel(content);
    m_errorLabel->setObjectName(QStringLiteral("accountError"));
    m_errorLabel->hide();
    m_spinner = new BusySpinner(content);
    m_noticeLabel = new WrappingLabel(QString(), content);
    ShellStyle::makeSecondary(m_noticeLabel);
    m_noticeLabel->hide();
    ScrollPage::spacedUnder(
        layout, header, ScrollPage::messageBox(m_errorLabel, m_spinner, m_noticeLabel, content));

    // Each box is bound to the form by its key and recorded in m_fields, so field() and
    // forgetSecrets can find it again later.
    auto makeField = [this](const QString &key, const QString &label, QWidget *parent,
                            bool secret = false) {
        auto *field = new BoundLineEdit(m_form, key, parent);
        field->setPlaceholderText(label);
        field->setAccessibleName(label);
        if (secret) {
            field->setEchoMode(QLineEdit::Password);
            // The hidden-text hints ask input methods not to predict or store what is typed.
            field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                       Qt::ImhNoPredictiveText);
        }
        m_fields.insert(key, field);
        return field;
    };

    // Profile.
    auto *profileBox = new QGroupBox(QStringLiteral("Profile"), content);
    auto *profileLayout = boxLayout(profileBox);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(QStringLiteral("Name"),
                 makeField(QStringLiteral("name"), QStringLiteral("Name"), profileBox));
    form->addRow(QStringLiteral("Email"),
                 makeField(QStringLiteral("email"), QStringLiteral("Email"), profileBox));
    form->addRow(QStringLiteral("Phone"),
                 makeField(QStringLiteral("phone"), QStringLiteral("Phone"), profileBox));
    form->addRow(QStringLiteral("Address"),
                 makeField(QStringLiteral("address"), QStringLiteral("Address"), profileBox));
    profileLayout->addLayout(form);
    auto *profileButtons = new QHBoxLayout;
    auto *choosePhotoButton = new QPushButton(QStringLiteral("Choose Photo…"), profileBox);
    connect(choosePhotoButton, &QPushButton::clicked, this, [this] {
        // The photo flow runs as its own coroutine because choosing a file comes before the
        // request; a failure in it goes to the error label.
        Async::launch(this, choosePhoto(), [this](const QString &m) { setError(m); });
    });
    auto *removePhoto = new QPushButton(QStringLiteral("Remove Photo"), profileBox);
    connect(removePhoto, &QPushButton::clicked, this,
            [this] { start(QStringLiteral("remove-photo")); });
    auto *saveProfile = new QPushButton(QStringLiteral("Save Profile"), profileBox);
    // profile() reads the four profile boxes at click time, so the request carries whatever they
    // hold then.
    connect(saveProfile, &QPushButton::clicked, this,
            [this] { start(QStringLiteral("profile"), profile()); });
    profileButtons->addWidget(choosePhotoButton);
    profileButtons->addWidget(removePhoto);
    profileButtons->addStretch(1);
    profileButtons->addWidget(saveProfile);
    profileLayout->addLayout(profileButtons);
    layout->addWidget(profileBox);

    // The current password goes with every action.
    layout->addWidget(makeField(QStringLiteral("password"),
                                QStringLiteral("Current password · required for security changes"),
                                content, true));

    auto *passwordBox = new QGroupBox(QStringLiteral("Change password"), content);
    auto *passwordLayout = boxLayout(passwordBox);
    passwordLayout->addWidget(makeField(QStringLiteral("nextPassword"),
                                        QStringLiteral("New password"), passwordBox, true));
    passwordLayout->addWidget(makeField(QStringLiteral("confirmationPassword"),
                                        QStringLiteral("Confirm new password"), passwordBox, true));
    auto *passwordRow = new QHBoxLayout;
    passwordRow->addStretch(1);
    auto *update = new QPushButton(QStringLiteral("Update Password"), passwordBox);
    // The form keys nextPassword and confirmationPassword are sent as password and
    // password_confirmation; act adds the current password as current_password.
    connect(update, &QPushButton::clicked, this, [this] {
        start(QStringLiteral("password"),
              {{QStringLiteral("password"), m_form->text(QStringLiteral("nextPassword"))},
               {QStringLiteral("password_confirmation"),
                m_form->text(QStringLiteral("confirmationPassword"))}});
    });
    passwordRow->addWidget(update);
    passwordLayout->addLayout(passwordRow);
    layout->addWidget(passwordBox);

    // Two-factor authentication.
    auto *twoFactorBox = new QGroupBox(QStringLiteral("Two-factor authentication"), content);
    auto *twoFactor = boxLayout(twoFactorBox);
    m_twoFactorStatus = ShellStyle::plainLabel(QString(), twoFactorBox);
    m_twoFactorStatus->setFont(ShellStyle::headline());
    twoFactor->addWidget(m_twoFactorStatus);
    // showTwoFactor clears and refills this row on each setData, so only the layout is kept here.
    m_twoFactorButtons = new QHBoxLayout;
    twoFactor->addLayout(m_twoFactorButtons);

    // Visible only while m_security carries a text setup_url; showSecurity sets this.
    m_setupBlock = new QWidget(twoFactorBox);
    auto *setup = new QVBoxLayout(m_setupBlock);
    setup->setContentsMargins(0, 0, 0, 0);
    setup->setSpacing(14);
    setup->addWidget(ShellStyle::plainLabel(QStringLiteral("Scan this code in your authenticator."),
                                            m_setupBlock));
    m_qrLabel = new QLabel(m_setupBlock);
    // The label is a fixed 190-pixel square, and showSecurity scales the QR image to exactly this
    // size.
    m_qrLabel->setFixedSize(190, 190);
    m_qrLabel->setScaledContents(false);
    m_qrLabel->setAccessibleName(QStringLiteral("Set-up code"));
    setup->addWidget(m_qrLabel);
    auto *codeRow = new QHBoxLayout;
    QLineEdit *code =
        makeField(QStringLiteral("code"), QStringLiteral("Six-digit code"), m_setupBlock);
    code->setMaximumWidth(220);
    codeRow->addWidget(code);
    auto *confirm = new QPushButton(QStringLiteral("Confirm"), m_setupBlock);
    // After a successful confirm-2fa, act empties the code box.
    connect(confirm, &QPushButton::clicked, this, [this] {
        start(QStringLiteral("confirm-2fa"),
              {{QStringLiteral("code"), m_form->text(QStringLiteral("code"))}});
    });
    codeRow->addWidget(confirm);
    codeRow->addStretch(1);
    setup->addLayout(codeRow);
    twoFactor->addWidget(m_setupBlock);

    // Visible only while recovery_codes is a non-empty array.
    m_codesBlock = new QWidget(twoFactorBox);
    auto *codes = new QVBoxLayout(m_codesBlock);
    codes->setContentsMargins(0, 0, 0, 0);
    codes->setSpacing(14);
    auto *keep = ShellStyle::plainLabel(
        QStringLiteral("Keep these recovery codes in your password manager."), m_codesBlock);
    keep->setFont(ShellStyle::headline());
    codes->addWidget(keep);
    auto *codesLabel = new PlainLabel(QString(), m_codesBlock);
    codesLabel->setKeepsLines(true); // one code a line
    m_codesLabel = codesLabel;
    m_codesLabel->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_codesLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    codes->addWidget(m_codesLabel);
    auto *hide = new QPushButton(QStringLiteral("Hide Codes"), m_codesBlock);
    // Clearing m_security hides both the set-up block and the codes block, and releases the codes
    // label's old text.
    connect(hide, &QPushButton::clicked, this, [this] { setSecurity(JSONValue()); });
    codes->addWidget(hide, 0, Qt::AlignLeft);
    twoFactor->addWidget(m_codesBlock);
    layout->addWidget(twoFactorBox);

    // Signed-in apps.
    auto *sessionsBox = new QGroupBox(QStringLiteral("Signed-in apps"), content);
    auto *sessions = boxLayout(sessionsBox);
    // showSessions rebuilds these rows from the tokens in m_data.
    m_sessionRows = new QVBoxLayout;
    m_sessionRows->setSpacing(14);
    sessions->addLayout(m_sessionRows);
    auto *logoutBrowsers = new QPushButton(QStringLiteral("Sign Out All Browsers…"), sessionsBox);
    connect(logoutBrowsers, &QPushButton::clicked, this, [this] {
        confirmThen(QStringLiteral("Sign Out Browsers"), QStringLiteral("logout-browsers"));
    });
    sessions->addWidget(logoutBrowsers, 0, Qt::AlignLeft);
    layout->addWidget(sessionsBox);

    // Deletion.
    auto *deleteGroup = new DisclosureGroup(QStringLiteral("Delete my account"), content);
    deleteGroup->bodyLayout()->setContentsMargins(18, 12, 0, 12);
    deleteGroup->bodyLayout()->setSpacing(12);
    auto *warning = new WrappingLabel(
        QStringLiteral("Deleting your account also deletes every crew you own, along with its "
                       "shared records. This is permanent."),
        deleteGroup->body());
    deleteGroup->bodyLayout()->addWidget(warning);
    auto *reviewButton =
        destructiveButton(QStringLiteral("Review Account Deletion…"), deleteGroup->body());
    connect(reviewButton, &QPushButton::clicked, this,
            [this] { Async::launch(this, review(), [this](const QString &m) { setError(m); }); });
    deleteGroup->bodyLayout()->addWidget(reviewButton, 0, Qt::AlignLeft);
    layout->addWidget(deleteGroup);
    layout->addStretch(1);

    // Confirmed actions run through start. The first argument, when present, is sent as tokenId;
    // of the actions confirmed here, only revoke-token passes one.
    m_confirmation = new ConfirmationSlot(this, [this](const ConfirmedAction &action) {
        JSONValue::Object fields;
        if (!action.args.isEmpty())
            fields.insert(QStringLiteral("tokenId"), action.args.first());
        start(action.action, fields);
    });

    // Draws the sections from the still-empty state so they are consistent before load replies;
    // with no data yet the two-factor status stays blank.
    showTwoFactor();
    showSessions();
    showSecurity();
}

AccountView::~AccountView()
{
    // Wipes the secrets on destruction as well, for a view destroyed without first getting a hide
    // from the application.
    forgetSecrets();
}

QLineEdit *AccountView::field(const QString &name) const
{
    return m_fields.value(name);
}

// Replaces the chooser that choosePhoto passes to FileTransfers::chooseFile.
void AccountView::setFileChooser(std::unique_ptr<FileChooser> chooser)
{
    m_chooser = std::move(chooser);
}

// Builds the profile part of a request from the form's current text for the four profile keys.
JSONValue::Object AccountView::profile() const
{
    JSONValue::Object fields;
    for (const QString &key : profileKeys)
        fields.insert(key, m_form->text(key));
    return fields;
}

// Renders at 6 pixels per module; showSecurity then scales the result to 190 pixels.
std::optional<QImage> AccountView::qrCode(const QString &text)
{
    return QRCodeImage::make(text, 6);
}

void AccountView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as a window being restored, and do not
    // reload; only shows the application triggers start a load.
    if (event->spontaneous())
        return;
    Async::launch(this, load(), [this](const QString &m) { setError(m); });
}

void AccountView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Likewise, only hides the application triggers wipe secrets, so minimising the window keeps
    // what was typed.
    if (event->spontaneous())
        return;
    // A profile save's refresh replaces the section's screen while the save is still running:
    // what was typed meanwhile goes to the screen that follows.
    if (m_form->busy())
        m_form->handOver();
    forgetSecrets();
}

void AccountView::forgetSecrets()
{
    // Typed passwords and the set-up secret (in the code and the picture) never outlive the
    // screen being on show: overwritten in the form's state (which the fields share), gone from
    // the fields' undo steps.
    m_form->forgetSecrets(secretKeys);
    // The boxes are wiped as well because each QLineEdit keeps its own undo steps, which the
    // form's wipe does not reach.
    for (const QString &key : secretKeys)
        SecretField::wipe(field(key));
    // The deletion sheet's password box is not in m_fields, so it is found among the sheet's
    // children.
    if (m_deletionSheet)
        for (QLineEdit *secret : m_deletionSheet->findChildren<QLineEdit *>())
            SecretField::wipe(secret);
    // A single value is wrapped in a one-element array so that setup_url and each recovery code go
    // through the same wipe loop.
    for (const QString &key : {QStringLiteral("setup_url"), QStringLiteral("recovery_codes")}) {
        JSONValue value = m_security[key];
        for (JSONValue &code : value.isArray() ? value.arrayValue() : JSONValue::Array{value})
            Secrets::wipe(code);
    }
    // Clearing m_security last also runs showSecurity, which empties the QR label and releases the
    // codes label's text.
    setSecurity(JSONValue());
}

// Reads the account with a GET while the form tracks the read as a request. On failure it ends
// that request and rethrows, so the handler given to Async::launch in showEvent shows the message.
QCoro::Task<> AccountView::load()
{
    // The view can be destroyed while the call is awaited, so self is checked after the await
    // before any member is touched.
    QPointer<AccountView> self(this);
    QPointer<WorkflowModel> form(m_form);
    if (!m_store)
        co_return;
    form->beginRequest(m_store);
    setReading(true);
    JSONValue reply;
    try {
        reply = co_await m_store->call(accountPath, QStringLiteral("GET"), std::nullopt, {}, {},
                                       false);
    } catch (...) {
        if (self) {
            m_form->endRequest(std::nullopt);
            setReading(false);
        }
        throw;
    }
    if (!self)
        co_return;
    setReading(false);
    setData(reply);
    // A box typed into while the read ran keeps its text; the others take the reply's.
    JSONValue next = m_form->state();
    const JSONValue profile = reply[QStringLiteral("profile")];
    for (const QString &key : profileKeys)
        next.put(key, JSONValue(profile[key].text().value_or(QString())));
    m_form->endRequest(next, true);
    // When the form reports that it kept typed text, a notice tells the user, using the form's own
    // wording.
    if (m_form->keptAfterExpiry())
        setNotice(WorkflowModel::keptText());
}

// No error handler is passed because act catches failures itself and shows them in the error
// label.
void AccountView::start(const QString &action, const JSONValue::Object &fields)
{
    Async::launch(this, act(action, fields));
}

QCoro::Task<> AccountView::act(QString action, JSONValue::Object fields,
                               QMap<QString, LocalUpload> files)
{
    // Only one action runs at a time; a click while another runs is dropped, not queued.
    if (m_busy)
        co_return;
    QPointer<AccountView> self(this);
    QPointer<OploStore> store(m_store);
    if (!store)
        co_return;
    setBusy(true);
    setError(std::nullopt);
    setNotice(std::nullopt);
    fields.insert(QStringLiteral("action"), action);
    // Every action carries the current password, even ones such as remove-photo that send no other
    // field.
    fields.insert(QStringLiteral("current_password"), m_form->text(QStringLiteral("password")));
    // The request's copies of what was typed go with it (the form wipes its own).
    const Secrets::ReleaseFields release(
        fields, {QStringLiteral("current_password"), QStringLiteral("password"),
                 QStringLiteral("password_confirmation"), QStringLiteral("code")});
    m_form->beginRequest(store);
    JSONValue reply;
    try {
        reply = co_await store->call(accountPath, QStringLiteral("POST"), fields, {}, files, false);
    } catch (...) {
        // The message is read inside the catch, where std::current_exception still holds the
        // error. Unlike load, the failure is not rethrown.
        const QString message = failureText(std::current_exception());
        if (self) {
            m_form->endRequest(std::nullopt);
            setError(message);
            setBusy(false);
        }
        co_return;
    }
    if (!self)
        co_return;
    // For example, a reply from enable-2fa that carries a setup_url goes to setSecurity and leaves
    // m_data as it was.
    if (isSecurityReply(reply)) {
        setSecurity(reply);
    } else {
        setData(reply);
        // Any other reply is account data, and it also clears any shown set-up code or recovery
        // codes.
        setSecurity(JSONValue());
    }
    // The fields this action used up are emptied; one typed into while it ran keeps its text.
    QStringList usedUp{QStringLiteral("nextPassword"), QStringLiteral("confirmationPassword")};
    // password and delete end the session, so the current password is emptied too and the local
    // session is cleared below.
    const bool endsSession = action == QStringLiteral("password") ||
                             action == QStringLiteral("delete");
    if (endsSession)
        usedUp << QStringLiteral("password");
    else if (action == QStringLiteral("confirm-2fa"))
        usedUp << QStringLiteral("code");
    JSONValue next = m_form->state();
    for (const QString &key : usedUp)
        next.put(key, JSONValue(QString()));
    // store is a QPointer and is checked again, because the store may be gone after the await.
    const bool refreshes = action == QStringLiteral("profile") && store;
    // A screen rebuilt by the refresh hands what was typed meanwhile to the next one.
    if (refreshes)
        m_form->beginRequest(store);
    m_form->endRequest(next);
    // The saved notice is set before the session is cleared or the refresh runs.
    setNotice(savedText);
    if (endsSession) {
        // Clearing the local session may destroy this view, hence the self check right after.
        if (store)
            store->clearLocalSession();
        if (!self)
            co_return;
    } else if (refreshes) {
        co_await store->refresh();
        // The refresh rebuilds the section's screen; the Settings window's one stays.
        if (!self)
            co_return;
        // Closes the request opened for the refresh without giving the form new state.
        m_form->endRequest(std::nullopt);
    }
    // Reached on every path that does not return early, so m_busy is reset after a success and
    // after the refresh.
    setBusy(false);
}

QCoro::Task<> AccountView::choosePhoto()
{
    QPointer<AccountView> self(this);
    std::optional<LocalUpload> upload;
    try {
        // When no upload comes back, the flow ends without a message.
        upload = FileTransfers::chooseFile(*m_chooser);
    } catch (...) {
        setError(failureText(std::current_exception()));
        co_return;
    }
    if (!upload || !self)
        co_return;
    QMap<QString, LocalUpload> files{{QStringLiteral("photo"), *upload}};
    // The photo goes out with a profile action, so the current profile boxes are saved along with
    // it.
    co_await act(QStringLiteral("profile"), profile(), files);
}

QCoro::Task<> AccountView::review()
{
    QPointer<AccountView> self(this);
    if (!m_store)
        co_return;
    // There is no try here: a failure propagates to the Async::launch handler set in the
    // constructor, which shows it through setError.
    const JSONValue reply = co_await m_store->call(
        QStringLiteral("account/deletion"), QStringLiteral("GET"), std::nullopt, {}, {}, false);
    if (!self)
        co_return;
    // The reply is kept so openDeletionSheet can list the crews it names.
    m_deletion = reply;
    openDeletionSheet();
}

void AccountView::setError(const std::optional<QString> &error)
{
    m_error = error;
    PlainText::set(m_errorLabel, error.value_or(QString()));
    m_errorLabel->setVisible(error.has_value());
    // An action low on the page reports at the top: bring the report to the user.
    if (error)
        ScrollPage::reveal(m_errorLabel);
}

void AccountView::setNotice(const std::optional<QString> &notice)
{
    m_notice = notice;
    PlainText::set(m_noticeLabel, notice.value_or(QString()));
    m_noticeLabel->setVisible(notice.has_value());
    if (notice)
        ScrollPage::reveal(m_noticeLabel);
}

void AccountView::setBusy(bool busy)
{
    m_busy = busy;
    // The spinner runs while a read or an action is in progress. Both setters recompute from both
    // flags, so ending one does not stop the spinner for the other.
    m_spinner->setRunning(m_busy || m_reading);
}

void AccountView::setReading(bool reading)
{
    m_reading = reading;
    m_spinner->setRunning(m_busy || m_reading);
}

void AccountView::setData(const JSONValue &data)
{
    m_data = data;
    // m_hasData stays true once set, so the two-factor status is no longer left blank.
    m_hasData = true;
    showTwoFactor();
    showSessions();
}

void AccountView::setSecurity(const JSONValue &security)
{
    m_security = security;
    // Every change of m_security redraws the set-up and codes blocks at once.
    showSecurity();
}

void AccountView::confirmThen(const QString &title, const QString &action, QList<JSONValue> args)
{
    // Nothing runs until m_confirmation's callback fires; that callback then calls start.
    m_confirmation->request(ConfirmedAction::make(title, action, std::move(args)));
}

void AccountView::showTwoFactor()
{
    // Old buttons are removed first, so repeated setData calls do not stack buttons.
    LayoutTools::clear(m_twoFactorButtons);
    if (!m_hasData) {
        // "Not enabled" before the account is read would be a guess.
        m_twoFactorStatus->clear();
        return;
    }
    // The status text prefers confirmed: enabled true with confirmed false reads "Waiting for
    // confirmation", and confirmed true reads "Enabled". The buttons follow enabled only.
    const bool enabled = m_data[QStringLiteral("two_factor_enabled")].flag();
    const bool confirmed = m_data[QStringLiteral("two_factor_confirmed")].flag();
    m_twoFactorStatus->setText(confirmed ? QStringLiteral("Enabled")
                               : enabled ? QStringLiteral("Waiting for confirmation")
                                         : QStringLiteral("Not enabled"));
    QWidget *box = m_twoFactorStatus->parentWidget();
    if (enabled) {
        auto *show = new QPushButton(QStringLiteral("Show Recovery Codes"), box);
        connect(show, &QPushButton::clicked, this,
                [this] { start(QStringLiteral("recovery-codes")); });
        auto *renew = new QPushButton(QStringLiteral("New Recovery Codes…"), box);
        connect(renew, &QPushButton::clicked, this, [this] {
            confirmThen(QStringLiteral("Replace Recovery Codes"),
                        QStringLiteral("regenerate-codes"));
        });
        auto *disable = destructiveButton(QStringLiteral("Disable…"), box);
        connect(disable, &QPushButton::clicked, this, [this] {
            confirmThen(QStringLiteral("Disable Two-Factor Authentication"),
                        QStringLiteral("disable-2fa"));
        });
        m_twoFactorButtons->addWidget(show);
        m_twoFactorButtons->addWidget(renew);
        m_twoFactorButtons->addWidget(disable);
    } else {
        auto *setUp = new QPushButton(QStringLiteral("Set Up Two-Factor Authentication"), box);
        connect(setUp, &QPushButton::clicked, this,
                [this] { start(QStringLiteral("enable-2fa")); });
        m_twoFactorButtons->addWidget(setUp);
    }
    // The trailing stretch keeps the buttons packed to the left.
    m_twoFactorButtons->addStretch(1);
}

void AccountView::showSecurity()
{
    // A missing or non-text setup_url hides the whole set-up block; a URL that cannot be encoded
    // shows the block with the picture hidden.
    const std::optional<QString> setupURL = m_security[QStringLiteral("setup_url")].text();
    const std::optional<QImage> image = setupURL ? qrCode(*setupURL) : std::nullopt;
    m_setupBlock->setVisible(setupURL.has_value());
    m_qrLabel->setVisible(image.has_value());
    if (image)
        // Whole modules, no smoothing: the code must stay sharp at any size.
        m_qrLabel->setPixmap(QPixmap::fromImage(
            image->scaled(190, 190, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    else
        m_qrLabel->clear();

    const JSONValue codes = m_security[QStringLiteral("recovery_codes")];
    // An empty array or a non-array hides the block and sets the label to empty text.
    const bool showCodes = codes.isArray() && !codes.arrayValue().isEmpty();
    QStringList lines;
    if (showCodes)
        for (const JSONValue &code : codes.arrayValue())
            lines << code.display();
    // The old text is taken before it is replaced, so the previous codes can be released once the
    // label no longer shows them.
    QString previous = m_codesLabel->text();
    m_codesLabel->setText(lines.join(QLatin1Char('\n')));
    Secrets::release(previous);
    m_codesBlock->setVisible(showCodes);
}

void AccountView::showSessions()
{
    LayoutTools::clear(m_sessionRows);
    // Rows are created on the scrolled content, the two-factor box's parent; adding them to
    // m_sessionRows then reparents them into the sessions box.
    QWidget *box = m_twoFactorStatus->parentWidget()->parentWidget();
    for (const TolvanRecord &session : m_data[QStringLiteral("tokens")].records()) {
        auto *row = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = ShellStyle::plainLabel(session.text(QStringLiteral("name")), box);
        name->setFont(ShellStyle::headline());
        texts->addWidget(name);
        // The last use is shown when known, otherwise the creation time; with neither, the caption
        // is empty.
        std::optional<QString> when = session[QStringLiteral("last_used_at")].text();
        if (!when)
            when = session[QStringLiteral("created_at")].text();
        auto *caption = ShellStyle::plainLabel(when.value_or(QString()), box);
        caption->setFont(ShellStyle::caption());
        ShellStyle::makeSecondary(caption);
        texts->addWidget(caption);
        row->addLayout(texts);
        row->addStretch(1);
        auto *revoke = new QPushButton(QStringLiteral("Revoke…"), box);
        // The id is captured by value because the session record goes out of scope at the end of
        // the loop.
        const qint64 id = session.id();
        connect(revoke, &QPushButton::clicked, this, [this, id] {
            confirmThen(QStringLiteral("Revoke Session"), QStringLiteral("revoke-token"),
                        {JSONValue(id)});
        });
        row->addWidget(revoke);
        m_sessionRows->addLayout(row);
    }
}

void AccountView::openDeletionSheet()
{
    // Only one sheet is kept open: an open sheet is closed first, and WA_DeleteOnClose then
    // deletes it.
    if (m_deletionSheet)
        m_deletionSheet->close();
    auto *sheet = new QDialog(this);
    m_deletionSheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(QStringLiteral("Delete Account"));
    sheet->setFixedWidth(500);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(18);
    auto *title = ShellStyle::plainLabel(QStringLiteral("Delete your Tolvan account?"), sheet);
    title->setFont(ShellStyle::font(17, QFont::Bold));
    layout->addWidget(title);
    auto *crewsText = new WrappingLabel(
        QStringLiteral("These crews and all of their records will also be deleted:"), sheet);
    layout->addWidget(crewsText);
    for (const TolvanRecord &crew : m_deletion[QStringLiteral("owned_crews")].records()) {
        auto *name = ShellStyle::plainLabel(crew.text(QStringLiteral("name")), sheet);
        name->setFont(ShellStyle::headline());
        layout->addWidget(name);
    }
    auto *password = new QLineEdit(sheet);
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(QStringLiteral("Current password"));
    password->setAccessibleName(QStringLiteral("Current password"));
    // The box starts with whatever was typed in the main current-password box.
    password->setText(m_form->text(QStringLiteral("password")));
    // One value behind both password fields.
    connect(password, &QLineEdit::textEdited, m_form, [this](const QString &text) {
        m_form->setText(QStringLiteral("password"), text);
    });
    layout->addWidget(password);
    auto *row = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), sheet);
    connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    row->addWidget(cancel);
    row->addStretch(1);
    auto *remove = destructiveButton(QStringLiteral("Permanently Delete Account"), sheet);
    // The sheet is accepted before the action starts, so its finished handler clears the box while
    // the form still holds the password for act.
    connect(remove, &QPushButton::clicked, this, [this, sheet] {
        sheet->accept();
        start(QStringLiteral("delete"));
    });
    row->addWidget(remove);
    layout->addLayout(row);
    // The form keeps the value (wiped with the screen's secrets); the field's undo steps go.
    connect(sheet, &QDialog::finished, sheet, [password] { password->setText(QString()); });
    // open() shows the sheet window-modal and returns at once, so focus can be set right after.
    sheet->open();
    password->setFocus();
}
