/*
 * Builds OploStore instances for app tests, wired to a shared ScriptedTransport and InMemoryVault.
 * script() registers standing replies for the user, team, crew, list and capabilities endpoints,
 * all taken from a FixtureCrew. make() assembles the store's Options from the shared transport and
 * vault, and each factory then waits for restore(). A signed-in store needs the token and the
 * script in place before make and restore, and its recorded requests are cleared afterwards so
 * tests see only their own traffic.
 */
#pragma once

// Stores for the shell's tests: signed out, signed in over a scripted transport, or in
// preview mode. Nothing here reaches the network or the system keyring.

#include "api/SessionVault.h"
#include "api/TolvanAPI.h"
#include "store/OploStore.h"
#include "support/AwaitSync.h"
#include "support/ScriptedTransport.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

struct FixtureCrew {
    qint64 userID = 7;
    qint64 crewID = 3;
    qint64 ownerID = 7; // the user owns the crew when equal to userID
    QString crewName = QStringLiteral("Night Shift");
    QString role; // the user's member role when not the owner
    // Appended after the main team in the list-user-teams reply.
    JSONValue::Array extraTeams;
    // A null value makes the capabilities endpoint answer 404 with a not-found message. The
    // default is version 2.
    JSONValue capabilities = JSONValue(JSONValue::Object{{"version", 2}});
    bool withCrew = true; // false: the user has no active crew
};

struct AppFixture {
    using Crew = FixtureCrew;

    // The store holds the same transport and vault, so tests can script replies and read tokens
    // through these pointers.
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<InMemoryVault> vault = std::make_shared<InMemoryVault>();
    // Empty until make() runs.
    std::unique_ptr<OploStore> store;

    // A single page that says last_page is 1, so a list stops after one request.
    static JSONValue page(const JSONValue::Array &rows)
    {
        return JSONValue(JSONValue::Object{
            {"data", JSONValue(rows)},
            {"meta", JSONValue(JSONValue::Object{{"last_page", 1}})},
        });
    }

    // Scripts the server for a user with one crew (and `extraTeams`).
    void script(const Crew &crew)
    {
        JSONValue::Object user{
            {"id", crew.userID}, {"name", "Robin"}, {"email", "robin@example.com"}};
        // Without a crew, current_team_id is left out of the user entirely.
        if (crew.withCrew)
            user.insert(QStringLiteral("current_team_id"), crew.crewID);
        const JSONValue team(JSONValue::Object{
            {"id", crew.crewID}, {"name", crew.crewName}, {"user_id", crew.ownerID}});
        JSONValue::Array teams{team};
        teams.append(crew.extraTeams);
        JSONValue::Array members;
        // With an empty role the crew reply has no members. Otherwise the user appears with role
        // as both role and label.
        if (!crew.role.isEmpty())
            members.append(JSONValue(JSONValue::Object{{"id", crew.userID},
                                                       {"name", "Robin"},
                                                       {"role", crew.role},
                                                       {"role_label", crew.role}}));
        // on() answers every matching request, so repeated loads after restore get the same data.
        transport->on("GET", QStringLiteral("user"), ScriptedTransport::json(JSONValue(user)));
        transport->on("GET", QStringLiteral("list-user-teams"),
                      ScriptedTransport::json(JSONValue(teams)));
        transport->on("GET", QStringLiteral("tours"), ScriptedTransport::json(page({})));
        transport->on("GET", QStringLiteral("events"), ScriptedTransport::json(page({})));
        transport->on("GET", QStringLiteral("crew"),
                      ScriptedTransport::json(JSONValue(
                          JSONValue::Object{{"crew", team}, {"members", JSONValue(members)}})));
        if (crew.capabilities.isNull())
            transport->on("GET", QStringLiteral("oplo/capabilities"),
                          ScriptedTransport::json(QByteArray("{\"message\":\"Not found\"}"), 404));
        else
            transport->on("GET", QStringLiteral("oplo/capabilities"),
                          ScriptedTransport::json(crew.capabilities));
    }

    // Builds a new store from the current transport and vault. Calling it again replaces the
    // earlier store.
    void make(bool preview = false, std::optional<QString> configurationError = std::nullopt)
    {
        OploStore::Options options;
        options.api.emplace(transport->baseURL(), transport);
        options.vault = vault;
        options.preview = preview;
        options.configurationError = configurationError;
        store = std::make_unique<OploStore>(std::move(options));
    }

    // A store that has restored without a stored token: signed out.
    static std::unique_ptr<AppFixture> signedOut()
    {
        auto fixture = std::make_unique<AppFixture>();
        fixture->make();
        awaitSync(fixture->store->restore());
        return fixture;
    }

    static std::unique_ptr<AppFixture> signedIn(const Crew &crew = Crew{})
    {
        auto fixture = std::make_unique<AppFixture>();
        fixture->vault->token = QStringLiteral("test-token");
        fixture->script(crew);
        fixture->make();
        awaitSync(fixture->store->restore());
        // Drops the requests made during restore, so a test counts only the traffic it causes.
        fixture->transport->clearRequests();
        return fixture;
    }

    static std::unique_ptr<AppFixture> preview()
    {
        auto fixture = std::make_unique<AppFixture>();
        // No token and no scripted replies: the preview store restores without using the
        // transport's scripts.
        fixture->make(true);
        awaitSync(fixture->store->restore());
        return fixture;
    }
};

// QSettings in a throw-away place, so the remembered window flag never touches the user's.
inline void useTemporarySettings(const QTemporaryDir &dir)
{
    // Test mode sends QStandardPaths lookups to test locations as well.
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    QCoreApplication::setOrganizationName(QStringLiteral("TolvanTest"));
    QCoreApplication::setApplicationName(QStringLiteral("test_app"));
}
