#pragma once

// A store signed in over a scripted transport, for tests of the models and views that call
// through the store. The crew's lists and capabilities are scripted before the restore runs.

#include "api/SessionVault.h"
#include "api/TolvanAPI.h"
#include "store/OploStore.h"
#include "support/AwaitSync.h"
#include "support/ScriptedTransport.h"

#include <memory>

struct StoreSetup {
    qint64 userID = 7;
    qint64 crewID = 3;
    // The crew's owner; the signed-in user owns it when equal to userID.
    qint64 ownerID = 7;
    QString crewName = QStringLiteral("Night Shift");
    JSONValue::Array members;
    JSONValue::Array tours;
    JSONValue::Array events;
    JSONValue::Array extraTeams;
    // Replaces the crews list (the active crew record and extraTeams) when set.
    std::optional<JSONValue::Array> teams;
    // JSON null: the server has none (404).
    JSONValue capabilities = JSONValue(JSONValue::Object{{"version", 2}});
};

// Signs in again, as after an expired session, as user `userID` with crew `crewID` current.
inline void signInAgain(ScriptedTransport &transport, OploStore &store, qint64 userID,
                        qint64 crewID = 3)
{
    transport.on("POST", QStringLiteral("login"),
                 ScriptedTransport::json(JSONValue(JSONValue::Object{
                     {"token", "new-token"}, {"id", userID}, {"name", "Robin"},
                     {"email", "robin@example.com"}, {"current_team_id", crewID}})));
    transport.on("GET", QStringLiteral("user"),
                 ScriptedTransport::json(JSONValue(JSONValue::Object{
                     {"id", userID}, {"name", "Robin"}, {"current_team_id", crewID}})));
    awaitSync(store.signIn(QStringLiteral("robin@example.com"), QStringLiteral("secret"), QString()));
}

struct SignedInStore {
    using Setup = StoreSetup;

    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<InMemoryVault> vault;
    std::unique_ptr<OploStore> store;

    static JSONValue page(const JSONValue::Array &rows)
    {
        return JSONValue(JSONValue::Object{
            {"data", JSONValue(rows)},
            {"meta", JSONValue(JSONValue::Object{{"last_page", 1}})},
        });
    }

    explicit SignedInStore(const Setup &setup = Setup{})
        : vault(std::make_shared<InMemoryVault>(QStringLiteral("test-token")))
    {
        const JSONValue user(JSONValue::Object{
            {"id", setup.userID}, {"name", "Robin"}, {"current_team_id", setup.crewID}});
        const JSONValue crew(JSONValue::Object{
            {"id", setup.crewID}, {"name", setup.crewName}, {"user_id", setup.ownerID}});
        JSONValue::Array teams{crew};
        teams.append(setup.extraTeams);
        if (setup.teams)
            teams = *setup.teams;
        transport->on("GET", QStringLiteral("user"), ScriptedTransport::json(user));
        transport->on("GET", QStringLiteral("list-user-teams"),
                      ScriptedTransport::json(JSONValue(teams)));
        transport->on("GET", QStringLiteral("tours"), ScriptedTransport::json(page(setup.tours)));
        transport->on("GET", QStringLiteral("events"), ScriptedTransport::json(page(setup.events)));
        transport->on("GET", QStringLiteral("crew"),
                      ScriptedTransport::json(JSONValue(JSONValue::Object{
                          {"crew", crew}, {"members", JSONValue(setup.members)}})));
        if (setup.capabilities.isNull())
            transport->on("GET", QStringLiteral("oplo/capabilities"),
                          ScriptedTransport::json(QByteArray("{\"message\":\"Not found\"}"), 404));
        else
            transport->on("GET", QStringLiteral("oplo/capabilities"),
                          ScriptedTransport::json(setup.capabilities));

        OploStore::Options options;
        options.api.emplace(transport->baseURL(), transport);
        options.vault = vault;
        store = std::make_unique<OploStore>(std::move(options));
        awaitSync(store->restore());
        transport->clearRequests();
    }
};
