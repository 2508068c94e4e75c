/*
 * Builds the signed-in window's detail column from top to bottom (a toolbar with Refresh, a
 * preview banner, a stack of pages for the workspace area and a status footer), then keeps each
 * part in step with the store through its signals. updateArea picks the loading page, the
 * choose-a-crew page or the workspace page. It replaces the WorkspaceDestination only when
 * identityKey changes, so ordinary store updates leave the same screen in place. The banner and
 * footer follow the preview flag, the saved notice and the last sync time, and a ten-second timer
 * renews the relative time. Refresh is enabled only while the store is not loading, and its task
 * keeps running through a guarded store pointer after the pane is gone.
 */
#include "app/DetailPane.h"

#include "app/SectionRouter.h"
#include "ui/FocusKeeper.h"
#include "ui/PlainText.h"
#include "app/FocusGuard.h"
#include "ui/ShellStyle.h"
#include "ui/TextColors.h"
#include "ui/StoreWatch.h"
#include "ui/SymbolIcon.h"
#include "ui/EmptyState.h"
#include "core/Async.h"
#include "store/OploStore.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Draws a 5-point circle in a transparent 10 x 10 pixmap; its centre is 2.5 + 5 / 2 = 5, the
// middle, and the size matches the footer label's fixed 10 x 10, so the status shows as a small
// centred dot.
QPixmap dot(const QColor &color)
{
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(2.5, 2.5, 5, 5));
    return pixmap;
}

// The footer dot is orange while the store is in preview and green otherwise; the orange also
// tints the banner.
const QColor systemOrange(255, 149, 0);
const QColor systemGreen(52, 199, 89);

} // namespace

DetailPane::DetailPane(OploStore *store, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Toolbar row with the Refresh action.
    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 6, 12, 6);
    toolbar->addStretch(1);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("toolbarRefresh"));
    m_refresh->setText(QStringLiteral("Refresh"));
    m_refresh->setIcon(symbolIcon(QStringLiteral("arrow.clockwise")));
    m_refresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_refresh->setAutoRaise(true);
    m_refresh->setToolTip(QStringLiteral("Refresh from Tolvan (Ctrl+R)"));
    toolbar->addWidget(m_refresh);
    column->addLayout(toolbar);
    column->addWidget(ShellStyle::divider(this));

    // Preview banner.
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("previewBanner"));
    m_banner->setAutoFillBackground(true);
    QPalette bannerPalette = m_banner->palette();
    const QColor base = bannerPalette.color(QPalette::Window);
    QColor tint = systemOrange;
    // Each channel mixes 91% of the palette's window colour with 9% orange, so the wash follows
    // the current palette. On a white window red stays 1.0, green becomes about 0.96 and blue 0.91
    // (1 × 0.91 + 0 × 0.09).
    const qreal a = 0.09;
    bannerPalette.setColor(QPalette::Window,
                           QColor::fromRgbF(base.redF() * (1 - a) + tint.redF() * a,
                                            base.greenF() * (1 - a) + tint.greenF() * a,
                                            base.blueF() * (1 - a) + tint.blueF() * a));
    m_banner->setPalette(bannerPalette);
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(10, 10, 10, 10);
    auto *eye = new QLabel(m_banner);
    eye->setPixmap(symbolIcon(QStringLiteral("eye")).pixmap(14, 14));
    bannerRow->addWidget(eye);
    QLabel *bannerTitle =
        ShellStyle::plainLabel(QStringLiteral("Preview workspace · sample data"), m_banner);
    bannerTitle->setFont(ShellStyle::callout());
    bannerRow->addWidget(bannerTitle);
    bannerRow->addStretch(1);
    QLabel *bannerNote =
        ShellStyle::plainLabel(QStringLiteral("Changes stay on this computer"), m_banner);
    bannerNote->setFont(ShellStyle::callout());
    // The secondary colour is chosen against the tinted banner background rather than the plain
    // window, so the note stays readable on the wash.
    ShellStyle::paintText(
        bannerNote, TextColors::secondaryOn(bannerPalette, bannerPalette.color(QPalette::Window)));
    bannerRow->addWidget(bannerNote);
    m_bannerSignIn = new QPushButton(QStringLiteral("Sign In to Tolvan"), m_banner);
    m_bannerSignIn->setObjectName(QStringLiteral("previewSignIn"));
    bannerRow->addWidget(m_bannerSignIn);
    column->addWidget(m_banner);
    m_bannerDivider = ShellStyle::divider(this);
    column->addWidget(m_bannerDivider);

    // Workspace area.
    // The loading and choose-a-crew pages are built when first shown: most starts never
    // show them, and every page of a stack is measured when it is laid out.
    m_stack = new QStackedWidget(this);
    // Only the workspace page is added up front. Its zero-margin layout holds the current
    // WorkspaceDestination, and loadingPage and choosePage add their pages to the stack on first
    // use.
    m_workspacePage = new QWidget(m_stack);
    auto *workspaceLayout = new QVBoxLayout(m_workspacePage);
    workspaceLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_workspacePage);
    column->addWidget(m_stack, 1);

    column->addWidget(ShellStyle::divider(this));

    // Status footer.
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("statusFooter"));
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 8, 16, 8);
    footerRow->setSpacing(6);
    m_dot = new QLabel(footer);
    m_dot->setFixedSize(10, 10);
    footerRow->addWidget(m_dot);
    m_status = ShellStyle::plainLabel(QString(), footer);
    m_status->setObjectName(QStringLiteral("footerStatus"));
    m_status->setFont(ShellStyle::caption());
    footerRow->addWidget(m_status);
    footerRow->addStretch(1);
    // A refresh with data on screen keeps the workspace; this says that one runs.
    m_busy = new QProgressBar(footer);
    m_busy->setObjectName(QStringLiteral("footerBusy"));
    // A 0..0 range puts QProgressBar into its busy, indeterminate mode, so no progress value is
    // ever set.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(56, 6);
    m_busy->setAccessibleName(QStringLiteral("Refreshing"));
    m_busy->hide();
    footerRow->addWidget(m_busy, 0, Qt::AlignVCenter);
    m_synced = ShellStyle::plainLabel(QString(), footer);
    m_synced->setObjectName(QStringLiteral("footerSynced"));
    m_synced->setFont(ShellStyle::caption());
    footerRow->addWidget(m_synced);
    ShellStyle::makeSecondary(footer);
    column->addWidget(footer);

    // The relative sync time is kept current.
    m_clock = new QTimer(this);
    // relativeTime counts in seconds below a minute, so a ten-second tick lets the shown time lag
    // by up to ten seconds.
    m_clock->setInterval(10 * 1000);
    connect(m_clock, &QTimer::timeout, this, &DetailPane::updateFooter);
    m_clock->start();

    connect(m_refresh, &QToolButton::clicked, this, &DetailPane::refreshPressed);
    // The banner's button leaves preview through the store's sign-out, launched with the store as
    // the task's context; with no store the click does nothing.
    connect(m_bannerSignIn, &QPushButton::clicked, this, [this] {
        if (m_store)
            Async::launch(m_store.data(), m_store->signOut());
    });

    // isLoadingChanged appears in two watches: one rebuilds the area and a later one updates
    // Refresh and the busy bar.
    watchStore(store, this,
               {&OploStore::isLoadingChanged, &OploStore::eventsChanged, &OploStore::toursChanged,
                &OploStore::currentTeamIDChanged, &OploStore::sectionChanged,
                &OploStore::workspaceIDChanged, &OploStore::workspaceRevisionChanged,
                &OploStore::userChanged},
               [this] { updateArea(); });
    watchStore(store, this, {&OploStore::isPreviewChanged}, [this] {
        updateBanner();
        updateFooter();
    });
    watchStore(store, this, {&OploStore::savedNoticeChanged, &OploStore::lastSyncedChanged},
               [this] { updateFooter(); });
    watchStore(store, this, {&OploStore::isLoadingChanged}, [this] { updateRefresh(); });

    // The watches react only to later changes, so each part is brought in line with the store as
    // it stands now.
    updateBanner();
    updateArea();
    updateFooter();
    updateRefresh();
}

QString DetailPane::identityKey(const OploStore &store)
{
    // Any change of workspace ID, section or revision gives a different key, and updateArea then
    // builds a new destination. The revision is written without braces in upper case.
    return store.workspaceID() + store.section().rawValue() +
           store.workspaceRevision().toString(QUuid::WithoutBraces).toUpper();
}

QString DetailPane::relativeTime(const QDateTime &then, const QDateTime &now)
{
    // A `then` after `now` is clamped to zero and reads "0 sec". Example: 7500 s gives 125 min,
    // which is 2 hr with 5 min left, so "2 hr, 5 min"; 90000 s gives 25 hr, which reads "1 day".
    const qint64 seconds = std::max<qint64>(0, then.secsTo(now));
    if (seconds < 60)
        return QStringLiteral("%1 sec").arg(seconds);
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24) {
        const qint64 rest = minutes % 60;
        return rest ? QStringLiteral("%1 hr, %2 min").arg(hours).arg(rest)
                    : QStringLiteral("%1 hr").arg(hours);
    }
    const qint64 days = hours / 24;
    return days == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(days);
}

QString DetailPane::statusText() const
{
    return m_status->text();
}

QString DetailPane::syncText() const
{
    // The label is hidden whenever the store has no sync time, so this returns empty then, not
    // stale text.
    return m_synced->isHidden() ? QString() : m_synced->text();
}

void DetailPane::updateArea()
{
    if (!m_store)
        return;
    Area area = Area::workspace;
    const bool loading = m_store->isLoading();
    // A load with no events and no tours shows the loading page. A load while lists are already
    // held keeps the workspace, and the footer's busy bar reports it instead.
    if (loading && m_store->events().isEmpty() && m_store->tours().isEmpty())
        area = Area::loading;
    else if (!m_store->currentTeamID())
        area = Area::chooseCrew;
    else if (loading && !m_destination && m_loadingRevision == m_store->workspaceRevision())
        // The crew's lists arrive before its capabilities: a workspace built now would show
        // the wrong permissions and be rebuilt, with a second read of its lists, as soon as
        // the load completes. It is built once, when the load renews the revision.
        area = Area::loading;
    // The revision is recorded each time loading is picked. The third check above therefore waits
    // only until the load brings a new revision, then fails, and the workspace is built.
    if (area == Area::loading)
        m_loadingRevision = m_store->workspaceRevision();

    // The key is cleared along with the retired destination, so returning to the workspace always
    // builds a fresh one, even for an unchanged identity.
    if (area != Area::workspace) {
        // Leaving the workspace ends it; coming back builds a fresh one.
        if (m_destination) {
            retireView(m_destination, m_store);
            m_destination = nullptr;
            m_key.clear();
        }
        m_area = area;
        m_stack->setCurrentWidget(area == Area::loading ? loadingPage() : choosePage());
        return;
    }
    m_area = area;
    const QString key = identityKey(*m_store);
    if (!m_destination || key != m_key) {
        // The focus is read before the old destination is retired; after that there would be no
        // way to tell that the user was inside it.
        QWidget *focus = window()->focusWidget();
        const bool focused = m_destination && focus && m_destination->isAncestorOf(focus);
        if (m_destination)
            retireView(m_destination, m_store);
        m_key = key;
        m_destination = new WorkspaceDestination(m_store, m_store->section(), m_workspacePage);
        m_workspacePage->layout()->addWidget(m_destination);
        // The user acted in the screen that was replaced: the new one has the focus, on its
        // first control once it is shown.
        if (focused)
            QTimer::singleShot(0, this, [this, destination = QPointer(m_destination)] {
                QWidget *now = window()->focusWidget();
                if (destination && destination == m_destination &&
                    (!now || now == m_workspacePage || now == m_stack || now == this))
                    if (QWidget *first = FocusGuard::firstControlOf(this))
                        first->setFocus(Qt::OtherFocusReason);
            });
    }
    m_stack->setCurrentWidget(m_workspacePage);
}

QWidget *DetailPane::loadingPage()
{
    if (!m_loadingPage) {
        m_loadingPage = ShellStyle::busyPage(QStringLiteral("Loading your crew…"), m_stack);
        // Names the busy page's first QLabel so it can be found by object name.
        m_loadingPage->findChild<QLabel *>()->setObjectName(QStringLiteral("loadingLabel"));
        m_stack->addWidget(m_loadingPage);
    }
    return m_loadingPage;
}

QWidget *DetailPane::choosePage()
{
    if (!m_choosePage) {
        m_choosePage = new EmptyState(
            QStringLiteral("person.2"), QStringLiteral("Choose a crew"),
            QStringLiteral("Select a crew in the sidebar to open its workspace."), m_stack);
        m_choosePage->setObjectName(QStringLiteral("chooseCrew"));
        m_stack->addWidget(m_choosePage);
    }
    return m_choosePage;
}

void DetailPane::updateBanner()
{
    // Banner and divider are shown and hidden together, so no divider is left without its banner.
    const bool preview = m_store && m_store->isPreview();
    m_banner->setVisible(preview);
    m_bannerDivider->setVisible(preview);
}

void DetailPane::updateFooter()
{
    if (!m_store)
        return;
    const bool preview = m_store->isPreview();
    m_dot->setPixmap(dot(preview ? systemOrange : systemGreen));
    // A saved notice takes the status line's place; otherwise the line reads "Preview" or the
    // signed-in text, chosen by the preview flag.
    if (const auto &notice = m_store->savedNotice())
        PlainText::set(m_status, *notice);
    else
        m_status->setText(preview ? QStringLiteral("Preview")
                                  : QStringLiteral("Signed in to Tolvan"));
    if (const auto &synced = m_store->lastSynced()) {
        // Reads for example "Updated 3 min ago", measured against the store's own clock.
        m_synced->setText(QStringLiteral("Updated ") + relativeTime(*synced, m_store->now()) +
                          QStringLiteral(" ago"));
        m_synced->show();
    } else {
        m_synced->clear();
        m_synced->hide();
    }
}

void DetailPane::updateRefresh()
{
    // Refresh is disabled, and the busy bar shown, exactly while the store is loading.
    FocusKeeper::setEnabled(m_refresh, m_store && !m_store->isLoading());
    m_busy->setVisible(m_store && m_store->isLoading());
}

void DetailPane::refreshPressed()
{
    // A press without a store or during a load is ignored, so two refreshes never overlap from
    // here.
    if (!m_store || m_store->isLoading())
        return;
    QPointer<OploStore> store = m_store;
    // Runs to its end even when this pane goes away; the store reports its own failures.
    auto task = [](QPointer<OploStore> store) -> QCoro::Task<> {
        co_await store->refresh();
        if (store && store->section() == OploSection::travel)
            co_await store->loadTravel();
    };
    Async::launch(store.data(), task(store));
}
