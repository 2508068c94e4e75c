#pragma once

#include "core/JSONValue.h"
#include "core/OploSection.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class OploStore;
class ResourceCatalog;
struct ResourceDefinition;

// Fills the detail pane with the workspace of one section. It first applies the server-version
// gate (outside preview, sections other than Overview, Calendar, Map and Master Tour need an
// integer "version" in the capabilities), then the store's availability rule, then opens the
// record workspace of a catalogue-backed section or the section's own workspace.
//
// The detail pane makes a new router whenever the crew, the section or the workspace revision
// changes. Within one router the content is rebuilt only when the decision changes (a refresh
// that brings a version, a role change that refuses the section), so other store updates leave
// the workspace and its state alone.
class WorkspaceDestination : public QWidget {
    Q_OBJECT
public:
    enum class Route {
        updatePage,  // "Tolvan needs an update"
        unavailable, // "Unavailable for this crew"
        record,      // the generic record workspace of the section's definition
        special,     // the section's own workspace
        empty,       // a catalogue-backed section whose definition is missing
    };

    WorkspaceDestination(OploStore *store, OploSection section, QWidget *parent = nullptr);

    // The routing rule on its own, for the router and its tests.
    static Route decide(OploSection section, bool isPreview, const JSONValue &capabilities,
                        bool available, const ResourceCatalog &catalog);
    // The four sections shown without a usable server version.
    static bool isVersionExempt(OploSection section);
    // The integer "version" of non-empty object capabilities, else none.
    static std::optional<qint64> serverVersion(const JSONValue &capabilities);

    OploSection section() const { return m_section; }
    Route route() const { return m_route; }
    // The widget shown: a page, a workspace, or null for the empty pane.
    QWidget *content() const { return m_content; }

    // The one place where each section's workspace is made. A workspace that this build does
    // not have yet gives null, and the pane stays empty.
    static QWidget *makeSpecialWorkspace(OploStore *store, OploSection section, QWidget *parent);
    static QWidget *makeRecordWorkspace(OploStore *store, const ResourceDefinition &definition,
                                        QWidget *parent);

private:
    void reevaluate();
    Route currentRoute() const;
    void rebuild();
    QWidget *makeUpdatePage();
    QWidget *makeUnavailablePage();

    QPointer<OploStore> m_store;
    OploSection m_section;
    Route m_route = Route::empty;
    bool m_built = false;
    QWidget *m_content = nullptr;
};
