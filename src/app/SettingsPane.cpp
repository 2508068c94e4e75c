/*
 * Shows account and program facts in two group boxes of right-aligned, selectable labels. The
 * labels are created once in the constructor and refilled by redraw on every availability signal,
 * so the shown values follow the store. value reads the labels back by their row caption. The pane
 * has a fixed size of 480 by 350.
 */
#include "app/SettingsPane.h"

#include "app/AppConfig.h"
#include "ui/PlainText.h"
#include "ui/ShellStyle.h"
#include "app/Sidebar.h"
#include "ui/StoreWatch.h"
#include "ui/WebLink.h"
#include "store/OploStore.h"
#include "ui/WrappingLabel.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel *valueLabel(QWidget *parent)
{
    // The label starts with empty text, which redraw fills. Mouse selection lets the values be
    // copied.
    QLabel *label = ShellStyle::plainLabel(QString(), parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

AccountSettingsView::AccountSettingsView(OploStore *store, QWidget *parent)
    : QWidget(parent), m_store(store)
{
    setFixedSize(480, 350);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto *account = new QGroupBox(QStringLiteral("Account"), this);
    auto *accountForm = new QFormLayout(account);
    accountForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_name = valueLabel(account);
    m_email = valueLabel(account);
    m_crew = valueLabel(account);
    m_role = valueLabel(account);
    accountForm->addRow(QStringLiteral("Name"), m_name);
    accountForm->addRow(QStringLiteral("Email"), m_email);
    accountForm->addRow(QStringLiteral("Crew"), m_crew);
    accountForm->addRow(QStringLiteral("Role"), m_role);
    m_accountLink = ShellStyle::linkLabel(QStringLiteral("Manage account on Tolvan"), account);
    accountForm->addRow(m_accountLink);
    column->addWidget(account);

    auto *program = new QGroupBox(QStringLiteral("Tolvan Oplo"), this);
    auto *programForm = new QFormLayout(program);
    programForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_version = valueLabel(program);
    m_server = valueLabel(program);
    programForm->addRow(QStringLiteral("Version"), m_version);
    programForm->addRow(QStringLiteral("Server"), m_server);
    QLabel *note = new WrappingLabel(
        QStringLiteral("Oplo uses the same tours, events, and permissions as your Tolvan account."),
        program);
    ShellStyle::makeSecondary(note);
    programForm->addRow(note);
    column->addWidget(program);
    column->addStretch(1);

    watchStore(store, this, availabilitySignals(), [this] { redraw(); });
    redraw();
}

QString AccountSettingsView::value(const QString &caption) const
{
    // captions and labels must stay in the same order, because a caption's index picks its label:
    // "Crew" is at index 2, which gives m_crew. An unknown caption gives an empty string.
    static const QStringList captions = {QStringLiteral("Name"),    QStringLiteral("Email"),
                                         QStringLiteral("Crew"),    QStringLiteral("Role"),
                                         QStringLiteral("Version"), QStringLiteral("Server")};
    const QList<QLabel *> labels = {m_name, m_email, m_crew, m_role, m_version, m_server};
    const qsizetype at = captions.indexOf(caption);
    return at >= 0 ? labels.at(at)->text() : QString();
}

void AccountSettingsView::redraw()
{
    if (!m_store)
        return;
    const auto &user = m_store->user();
    const QString dash = QStringLiteral("—");
    // If the user lacks a name or an email, that row shows empty rather than the dash.
    if (user) {
        PlainText::set(m_name, (*user)[QStringLiteral("name")].text().value_or(QString()));
        PlainText::set(m_email, (*user)[QStringLiteral("email")].text().value_or(QString()));
    } else {
        m_name->setText(QStringLiteral("Signed out"));
        m_email->setText(dash);
    }
    // The crew row falls back to the dash when activeCrewName finds no crew.
    PlainText::set(
        m_crew,
        SidebarView::activeCrewName(m_store->teams(), m_store->currentTeamID()).value_or(dash));
    PlainText::set(m_role, m_store->roleLabel());
    m_version->setText(AppConfig::versionText());
    const QUrl base = m_store->api().baseURL();
    // A base URL with no host shows "Tolvan" instead.
    m_server->setText(base.host().isEmpty() ? QStringLiteral("Tolvan") : base.host());
    // The link is rebuilt from the base URL on each redraw, so it always points at the current
    // server.
    ShellStyle::setLinkTarget(
        m_accountLink, QStringLiteral("Manage account on Tolvan"),
        WebLink::servicePage(base, QStringLiteral("user/profile")).toString());
}
