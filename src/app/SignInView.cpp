/*
 * Builds the sign-in screen: a brand panel, a divider and a fixed-width form with email, password
 * and code fields, an error line, a sign-in button and two web links. Edits to the email or
 * password fields run updateControls, which enables the button only when canSignIn allows it. The
 * button, or Return in any field, calls submit, which marks the view busy and launches the signIn
 * coroutine against the store. While busy, a timer redraws a spinner on the button. When the
 * request ends, the coroutine clears busy, shows the error or passes the secret fields to
 * SecretField::wipe, and refreshes the controls.
 */
#include "app/SignInView.h"

#include "app/BrandMark.h"
#include "ui/DefaultAction.h"
#include "ui/FocusKeeper.h"
#include "ui/PlainText.h"
#include "ui/PlainLabel.h"
#include "ui/SecretField.h"
#include "ui/ShellStyle.h"
#include "ui/SymbolIcon.h"
#include "ui/WebLink.h"
#include "core/Async.h"
#include "store/OploStore.h"
#include "ui/WrappingLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Stacks a caption above its input with 6 px between them and returns the block for the caller's
// layout; the input is reparented into the block when added to its layout.
QWidget *fieldBlock(const QString &caption, QLineEdit *input, QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel *label = ShellStyle::plainLabel(caption, block);
    label->setFont(ShellStyle::callout(QFont::Medium));
    layout->addWidget(label);
    input->setMinimumHeight(30);
    // The caption names the field for a screen reader too: a placeholder goes once typed in.
    input->setAccessibleName(caption);
    label->setBuddy(input);
    layout->addWidget(input);
    return block;
}

// One frame of the small busy indicator drawn in the button while a sign-in runs.
QIcon spinnerFrame(int angle)
{
    // The pixmap is 28 x 28 device pixels at ratio 2, so it paints as 14 x 14 logical pixels, and
    // the arc's 10 x 10 rect at (2, 2) leaves a 2 px margin on each side.
    QPixmap pixmap(28, 28);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::white, 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt arc angles are in sixteenths of a degree. The span of 270 degrees leaves a 90 degree gap,
    // and the negated start makes the gap move clockwise as the angle grows: angle 90 gives a
    // start of -1440, that is -90 degrees.
    painter.drawArc(QRectF(2, 2, 10, 10), -angle * 16, 270 * 16);
    painter.end();
    QIcon icon;
    // The button is disabled while busy; the frame keeps its colour.
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Disabled);
    return icon;
}

} // namespace

SignInView::SignInView(OploStore *store, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Brand panel.
    auto *brand = new QWidget(this);
    auto *brandLayout = new QVBoxLayout(brand);
    brandLayout->setContentsMargins(54, 54, 54, 54);
    brandLayout->setSpacing(24);
    auto *mark = new BrandMark(brand);
    mark->setFixedSize(72, 72);
    brandLayout->addWidget(mark, 0, Qt::AlignLeft);
    QLabel *name = ShellStyle::plainLabel(QStringLiteral("Tolvan Oplo"), brand);
    name->setFont(ShellStyle::font(40, QFont::Bold));
    brandLayout->addWidget(name);
    auto *tagline = new PlainLabel(QString(), brand);
    tagline->setKeepsLines(true);
    tagline->setText(QStringLiteral("Your tour.\nYour team.\nOne workspace."));
    tagline->setFont(ShellStyle::font(37, QFont::DemiBold));
    brandLayout->addWidget(tagline);
    QLabel *pitch = new WrappingLabel(
        QStringLiteral("Plan shows, keep the run of show moving, and coordinate your people on "
                       "the road."),
        brand);
    pitch->setFont(ShellStyle::title3());
    ShellStyle::makeSecondary(pitch);
    brandLayout->addWidget(pitch);
    brandLayout->addStretch(1);
    auto *audience = new QWidget(brand);
    auto *audienceLayout = new QHBoxLayout(audience);
    audienceLayout->setContentsMargins(0, 0, 0, 0);
    audienceLayout->setSpacing(6);
    auto *audienceIcon = new QLabel(audience);
    audienceIcon->setPixmap(symbolIcon(QStringLiteral("macwindow")).pixmap(14, 14));
    audienceLayout->addWidget(audienceIcon);
    QLabel *audienceText = ShellStyle::plainLabel(
        QStringLiteral("Built for tour managers, staff, and owners"), audience);
    audienceText->setFont(ShellStyle::callout());
    audienceLayout->addWidget(audienceText);
    audienceLayout->addStretch(1);
    ShellStyle::makeSecondary(audience);
    brandLayout->addWidget(audience);
    row->addWidget(brand, 1);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    row->addWidget(divider);

    // Sign-in column.
    auto *column = new QWidget(this);
    // The form's 350 px of content plus the 54 px margin on each side set by setContentsMargins
    // below gives a fixed width of 458.
    column->setFixedWidth(350 + 2 * 54);
    auto *form = new QVBoxLayout(column);
    form->setContentsMargins(54, 54, 54, 54);
    form->setSpacing(20);
    form->addStretch(1);
    QLabel *welcome = ShellStyle::plainLabel(QStringLiteral("Welcome back"), column);
    welcome->setFont(ShellStyle::largeTitle());
    form->addWidget(welcome);
    QLabel *intro =
        new WrappingLabel(QStringLiteral("Sign in with your existing Tolvan account."), column);
    ShellStyle::makeSecondary(intro);
    form->addWidget(intro);

    auto *fields = new QWidget(column);
    auto *fieldsLayout = new QVBoxLayout(fields);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    fieldsLayout->setSpacing(14);
    m_email = new QLineEdit(fields);
    m_email->setObjectName(QStringLiteral("email"));
    m_email->setPlaceholderText(QStringLiteral("name@example.com"));
    m_password = new QLineEdit(fields);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("Password"));
    m_code = new QLineEdit(fields);
    m_code->setObjectName(QStringLiteral("code"));
    m_code->setPlaceholderText(QStringLiteral("Authenticator or recovery code"));
    fieldsLayout->addWidget(fieldBlock(QStringLiteral("Email"), m_email, fields));
    fieldsLayout->addWidget(fieldBlock(QStringLiteral("Password"), m_password, fields));
    fieldsLayout->addWidget(
        fieldBlock(QStringLiteral("Authentication code, if enabled"), m_code, fields));
    form->addWidget(fields);

    m_error = new WrappingLabel(QString(), column);
    m_error->setObjectName(QStringLiteral("signInError"));
    m_error->setFont(ShellStyle::callout());
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ShellStyle::makeError(m_error);
    m_error->hide();
    form->addWidget(m_error);

    m_button = new QPushButton(QStringLiteral("Sign In"), column);
    m_button->setObjectName(QStringLiteral("signIn"));
    m_button->setMinimumHeight(34);
    DefaultAction::mark(m_button);
    QFont strong = m_button->font();
    strong.setWeight(QFont::DemiBold);
    m_button->setFont(strong);
    ShellStyle::makeProminent(m_button);
    form->addWidget(m_button);

    m_forgot = ShellStyle::linkLabel(QStringLiteral("Forgot password?"), column);
    m_register = ShellStyle::linkLabel(QStringLiteral("Create a Tolvan account"), column);
    form->addWidget(m_forgot);
    form->addWidget(m_register);
    QLabel *note = new WrappingLabel(
        QStringLiteral("Your session is kept in the system keyring. Your password is never saved."),
        column);
    note->setFont(ShellStyle::caption());
    ShellStyle::makeSecondary(note);
    form->addWidget(note);
    form->addStretch(1);
    row->addWidget(column, 0);

    m_spinner = new QTimer(this);
    // Each tick advances the spinner by 30 degrees, so a full turn takes 12 frames of 80 ms, about
    // 0.96 s. The modulo keeps the angle in 0..330.
    m_spinner->setInterval(80);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + 30) % 360;
        m_button->setIcon(spinnerFrame(m_spinAngle));
    });

    connect(m_email, &QLineEdit::textChanged, this, &SignInView::updateControls);
    connect(m_password, &QLineEdit::textChanged, this, &SignInView::updateControls);
    connect(m_button, &QPushButton::clicked, this, &SignInView::submit);
    // The code field submits on Return as well. submit checks canSignIn again, so Return with an
    // empty password or blank email does nothing.
    for (QLineEdit *field : {m_email, m_password, m_code})
        connect(field, &QLineEdit::returnPressed, this, &SignInView::submit);

    // The link targets are read from the store's base URL only here. A store that is null at
    // construction leaves both links without targets.
    updateLinks();
    updateControls();
}

bool SignInView::canSignIn(bool busy, const QString &email, const QString &password)
{
    // A busy view or an empty password refuses at once; the password is not trimmed, so a single
    // space counts as filled.
    if (busy || password.isEmpty())
        return false;
    // Only blanks and tabs count as padding here; the store trims line breaks itself.
    qsizetype start = 0;
    qsizetype end = email.size();
    auto isPad = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && isPad(email.at(start)))
        ++start;
    while (end > start && isPad(email.at(end - 1)))
        --end;
    // The email passes if anything but blanks and tabs remains. Example: " \t" moves start up to
    // end and gives false, while " a@b " leaves "a@b" and gives true. A lone line break passes
    // here.
    return end > start;
}

QString SignInView::errorText() const
{
    // A hidden error reports empty text even when the label still holds an earlier message.
    return m_error->isHidden() ? QString() : m_error->text();
}

void SignInView::submit()
{
    // m_busy blocks a second request while one runs, and a null store means nothing is sent.
    if (!canSignIn(m_busy, m_email->text(), m_password->text()) || !m_store)
        return;
    m_busy = true;
    // The previous message is cleared before the request. updateControls then sees busy, disables
    // the button and starts the spinner.
    m_error->clear();
    m_error->hide();
    updateControls();
    Async::launch(this, signIn(m_email->text(), m_password->text(), m_code->text()));
}

// The strings are taken by value, so the coroutine frame keeps its own copies across the co_await
// after submit returns.
QCoro::Task<> SignInView::signIn(QString email, QString password, QString code)
{
    // Guarded pointers are checked after the await, because the view or the store may be destroyed
    // while the request runs.
    QPointer<SignInView> self(this);
    QPointer<OploStore> store = m_store;
    QString failure;
    bool failed = false;
    try {
        if (!store)
            co_return;
        co_await store->signIn(email, password, code);
    } catch (...) {
        failed = true;
        failure = Async::errorMessage(std::current_exception());
    }
    if (!self)
        co_return; // the screen was replaced while the request ran
    m_busy = false;
    if (failed) {
        // An empty message leaves the error line hidden, but busy is still cleared below.
        if (!failure.isEmpty()) {
            PlainText::set(m_error, failure);
            m_error->show();
        }
    } else {
        // Only on success are the password and code fields passed to SecretField::wipe; the email
        // text is kept.
        SecretField::wipe(m_password);
        SecretField::wipe(m_code);
    }
    updateControls();
}

void SignInView::updateControls()
{
    FocusKeeper::setEnabled(m_button, canSignIn(m_busy, m_email->text(), m_password->text()));
    m_button->setText(m_busy ? QStringLiteral("Signing in…") : QStringLiteral("Sign In"));
    // The timer starts only when it is not already running, so repeated calls do not restart it.
    // The angle carries over from the last run, so a new run continues from that frame.
    if (m_busy && !m_spinner->isActive()) {
        m_button->setIcon(spinnerFrame(m_spinAngle));
        m_spinner->start();
    } else if (!m_busy && m_spinner->isActive()) {
        m_spinner->stop();
        // The spinner's last frame is removed, or the idle button would keep showing it.
        m_button->setIcon(QIcon());
    }
}

void SignInView::updateLinks()
{
    if (!m_store)
        return;
    const QUrl base = m_store->api().baseURL();
    // Each label keeps its visible text and links to the service page that WebLink::servicePage
    // builds from the API base URL and the page name.
    ShellStyle::setLinkTarget(
        m_forgot, QStringLiteral("Forgot password?"),
        WebLink::servicePage(base, QStringLiteral("forgot-password")).toString());
    ShellStyle::setLinkTarget(m_register, QStringLiteral("Create a Tolvan account"),
                              WebLink::servicePage(base, QStringLiteral("register")).toString());
}
