/*
 * Decides what the detail pane shows for one section and builds it. decide is a pure function of
 * the section, the preview flag, the capabilities, the availability and the catalogue. The widget
 * re-runs it through currentRoute on every availability signal and calls rebuild only when the
 * route changes. rebuild retires the old content, then asks one of the make functions for new
 * content, which it parents and shows in a zero-margin column. The static makers and decide can be
 * called without any router instance.
 */
#include "app/SectionRouter.h"

#include "app/HomeOverview.h"
#include "catalog/ResourceCatalog.h"
#include "core/Async.h"
#include "gear/views/GearOperationsView.h"
#include "mastertour/views/MasterTourView.h"
#include "money/views/ExpensesView.h"
#include "money/views/PaySheetView.h"
#include "money/views/PerDiemEditorView.h"
#include "people/views/CrewDirectoryView.h"
#include "people/views/CrewMessagesView.h"
#include "planning/views/TourCalendarView.h"
#include "planning/views/TourMapView.h"
#include "planning/views/DaySheetView.h"
#include "records/ResourceListModel.h"
#include "records/views/ResourceWorkspaceView.h"
#include "settings/views/AccountView.h"
#include "settings/views/CrewSettingsView.h"
#include "store/OploStore.h"
#include "store/WorkflowModel.h"
#include "ui/EmptyState.h"
#include "ui/StoreWatch.h"
#include "ui/WorkflowPanel.h"

#include <QPushButton>
#include <QVBoxLayout>

WorkspaceDestination::WorkspaceDestination(OploStore *store, OploSection section, QWidget *parent)
    : QWidget(parent), m_store(store), m_section(section)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Everything the gates read: the preview flag, the capabilities, and what availability
    // depends on (user, crew, role).
    watchStore(store, this, availabilitySignals(), [this] { reevaluate(); });
    // The first decision is made at once. m_built is still false, so the content is built even
    // though m_route starts as empty.
    reevaluate();
}

bool WorkspaceDestination::isVersionExempt(OploSection section)
{
    switch (section) {
    case OploSection::overview:
    case OploSection::calendar:
    case OploSection::map:
    case OploSection::masterTour:
        return true;
    default:
        return false;
    }
}

std::optional<qint64> WorkspaceDestination::serverVersion(const JSONValue &capabilities)
{
    // A non-object, an empty object or an object without "version" gives none; otherwise the
    // result comes from the key's integer().
    if (!capabilities.isObject() || capabilities.objectValue().isEmpty() ||
        !capabilities.contains(QStringLiteral("version")))
        return std::nullopt;
    return capabilities[QStringLiteral("version")].integer();
}

WorkspaceDestination::Route WorkspaceDestination::decide(OploSection section, bool isPreview,
                                                         const JSONValue &capabilities,
                                                         bool available,
                                                         const ResourceCatalog &catalog)
{
    // The version gate is checked before availability. Outside preview, capabilities {} with the
    // crew section give updatePage; with {"version": 3} and available false, the result is
    // unavailable.
    if (!isPreview && !serverVersion(capabilities) && !isVersionExempt(section))
        return Route::updatePage;
    if (!available)
        return Route::unavailable;
    // Sections without a resource id all route to special, including any that makeSpecialWorkspace
    // has no case for.
    if (const auto resource = section.resourceID()) {
        // A backed section whose definition is missing has no workspace of its own.
        return catalog.resource(*resource) ? Route::record : Route::empty;
    }
    return Route::special;
}

WorkspaceDestination::Route WorkspaceDestination::currentRoute() const
{
    // Every input is read fresh from the store. The store is dereferenced without a check, so
    // callers test m_store first, as reevaluate does.
    return decide(m_section, m_store->isPreview(), m_store->capabilities(),
                  m_store->sectionAvailable(m_section), m_store->catalog());
}

void WorkspaceDestination::reevaluate()
{
    if (!m_store)
        return;
    const Route route = currentRoute();
    // Store updates that leave the route unchanged stop here, keeping the built content and its
    // state.
    if (m_built && route == m_route)
        return;
    m_route = route;
    m_built = true;
    rebuild();
}

void WorkspaceDestination::rebuild()
{
    if (m_content) {
        retireView(m_content, m_store);
        m_content = nullptr;
    }
    switch (m_route) {
    case Route::updatePage:
        m_content = makeUpdatePage();
        break;
    case Route::unavailable:
        m_content = makeUnavailablePage();
        break;
    case Route::record: {
        // decide chose record only when the catalogue returned this definition, and the definition
        // is looked up again here.
        const auto definition = m_store->catalog().resource(*m_section.resourceID());
        m_content = makeRecordWorkspace(m_store, *definition, this);
        break;
    }
    case Route::special:
        m_content = makeSpecialWorkspace(m_store, m_section, this);
        break;
    // The empty route leaves m_content null, so the pane shows nothing.
    case Route::empty:
        break;
    }
    if (m_content) {
        // A widget given a new parent stays hidden until show() is called, so both steps are
        // needed even for content already parented here.
        m_content->setParent(this);
        layout()->addWidget(m_content);
        m_content->show();
    }
}

QWidget *WorkspaceDestination::makeUpdatePage()
{
    auto *page = new EmptyState(
        QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("Tolvan needs an update"),
        QStringLiteral("This server needs the Oplo update before these management features can "
                       "be used. Ask your crew administrator to update Tolvan, then refresh."),
        this);
    page->setObjectName(QStringLiteral("updatePage"));
    QPushButton *refresh = page->addButton(QStringLiteral("Refresh"));
    QPointer<OploStore> store = m_store;
    connect(refresh, &QPushButton::clicked, this, [store] {
        // Not bound to this page: the refresh replaces it when the version arrives. The
        // store reports a failed refresh in its alert.
        if (store)
            Async::launch(store.data(), store->refresh());
    });
    return page;
}

QWidget *WorkspaceDestination::makeUnavailablePage()
{
    auto *page = new EmptyState(
        QStringLiteral("lock"), QStringLiteral("Unavailable for this crew"),
        QStringLiteral("Your role and the crew’s enabled features determine what you can open."),
        this);
    page->setObjectName(QStringLiteral("unavailablePage"));
    return page;
}

QWidget *WorkspaceDestination::makeRecordWorkspace(OploStore *store,
                                                   const ResourceDefinition &definition,
                                                   QWidget *parent)
{
    return new ResourceWorkspaceView(store, definition, std::nullopt, {},
                                     new ResourceListModel(definition, std::nullopt), parent);
}

QWidget *WorkspaceDestination::makeSpecialWorkspace(OploStore *store, OploSection section,
                                                    QWidget *parent)
{
    // Each section's own workspace, made anew whenever the detail pane is rebuilt.
    switch (section) {
    case OploSection::overview:
        return new OverviewView(store, parent);
    case OploSection::aiKeys:
        // The AI-keys section has no view of its own. It uses the shared workflow panel, with the
        // "ai-keys" name given to both the panel and its model.
        return new WorkflowPanel(store, QStringLiteral("ai-keys"),
                                 QStringLiteral("AI Assistant Keys"),
                                 new WorkflowModel(QStringLiteral("ai-keys"), {}), parent);
    case OploSection::crew:
        return new CrewDirectoryView(store, parent);
    case OploSection::crewMessages:
        return new CrewMessagesView(store, parent);
    case OploSection::myPay:
        return new MyPayView(store, parent);
    case OploSection::paySheet:
        return new PaySheetView(store, parent);
    case OploSection::perDiem:
        return new PerDiemWorkspaceView(store, parent);
    case OploSection::expenses:
        return new ExpensesView(store, parent);
    case OploSection::crewSettings:
        return new CrewSettingsView(store, parent);
    case OploSection::account:
        return new AccountView(store, parent);
    case OploSection::calendar:
        return new TourCalendarView(store, parent);
    case OploSection::map:
        return new TourMapView(store, parent);
    case OploSection::gear:
        return new GearOperationsView(store, parent);
    case OploSection::daySheet:
        return new DaySheetView(store, parent);
    case OploSection::masterTour:
        return new MasterTourView(store, parent);
    // A section without a case gives null, which rebuild treats the same as the empty route.
    default:
        return nullptr;
    }
}
