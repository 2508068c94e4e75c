#pragma once

#include "catalog/ManagerFormSection.h"
#include "core/JSONValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

class TolvanRecord;
struct EventStart;
struct ResourceDefinition;

// Everything here is decoded from the catalogue shipped with the program. Decoding is strict:
// a missing required member or a member of the wrong JSON type throws DecodingError (from
// core/JSONValue.h): for a missing member, codingPath is the object that lacks it (e.g.
// "resources.3.fields.0") and the description names the member; for a wrong type, codingPath
// is the member itself (e.g. "resources.3.fields.0.required").
// Unknown members are ignored. Optional members treat JSON null as absent.

// One form field of a record kind.
struct ResourceField {
    // One fixed choice of a "choice" field.
    struct Choice {
        QString value; // sent to the server
        QString label; // shown

        static Choice decode(const JSONValue &json, const QString &codingPath = {});
        bool operator==(const Choice &) const = default;
    };

    QString key;   // the record member the field edits
    QString label; // as the catalogue gives it; see ResourceDefinition::fieldTitle for display
    QString kind;  // "boolean", "choice", "date", "file", "longText", "meals", ...
    bool required = false;
    std::optional<QString> reference; // resource id, or a reference name the store answers
    QList<Choice> options;            // empty for kinds other than "choice"

    static ResourceField decode(const JSONValue &json, const QString &codingPath = {});
    bool operator==(const ResourceField &) const = default;
};

// One related list shown with a record.
struct ResourceRelation {
    QString key;      // relation name, also the last segment of its path
    QString label;    // tab title
    QString resource; // resource id of the related records
    std::optional<QString> foreignKey;
    bool attachment = false;  // existing records can be attached and detached
    std::optional<bool> oplo; // absent differs from false for equality
    std::optional<QString> special;

    // The API path of this list under one parent record:
    // "oplo/<parent id>/<record id>/<key>" when `oplo` is true, else
    // "<parent endpoint>/<record id>/<key>". A record without an identifier gives 0.
    QString path(const ResourceDefinition &parent, const TolvanRecord &record) const;

    static ResourceRelation decode(const JSONValue &json, const QString &codingPath = {});
    bool operator==(const ResourceRelation &) const = default;
};

// One record kind.
struct ResourceDefinition {
    QString id;       // e.g. "tours", "event-tasks", "item-packs"
    QString title;    // plural display title
    QString endpoint; // list path relative to the API base; a record lives at endpoint/<id>
    QString symbol;   // symbol name shown for the kind
    QString module;   // crew module that must be enabled
    QString group;    // catalogue group, for permission fallbacks
    QStringList titleKeys;
    QStringList subtitleKeys;
    QList<ResourceField> fields;       // form for a new record
    QList<ResourceField> updateFields; // form for an existing record
    QList<ResourceRelation> relations; // in tab order

    static ResourceDefinition decode(const JSONValue &json, const QString &codingPath = {});
    bool operator==(const ResourceDefinition &) const = default;

    // Presentation: the wording the workspaces use for this kind and its records. Pure
    // functions of the definition (and record); see CatalogPresentation.cpp.
    QString singular() const;
    QString guide() const;
    QList<ManagerFormSection> formSections() const;
    QString fieldTitle(const ResourceField &field) const;
    std::optional<QString> fieldHelp(const QString &key) const;
    QString titleOf(const TolvanRecord &record) const;
    QString subtitleOf(const TolvanRecord &record) const;
    QString summaryOf(const TolvanRecord &record) const;
    // The same with the event's start already read (TolvanRecord::eventStart()).
    QString summaryOf(const TolvanRecord &record, const EventStart &start) const;
    QString deletionEffect() const;
};

class ResourceCatalog {
public:
    qint64 version = 0;
    QList<ResourceDefinition> resources; // file order

    // The catalogue shipped in the resource folder ("TolvanCatalog.json"), read once on first
    // use (thread-safe) and shared for the life of the process. A missing or undecodable file
    // stops the program with a message naming the failure: nothing can run without it.
    static const ResourceCatalog &bundled();

    // Strict decoding of catalogue bytes; throws DecodingError.
    static ResourceCatalog decode(const QByteArray &json);
    static ResourceCatalog decode(const JSONValue &json);

    // The reading of catalogue bytes kept as a compact record (the build writes
    // "TolvanCatalog.tape" beside the shipped file), read back without parsing any JSON. A
    // tape answers only for the very bytes it was made from: for any other bytes, or a
    // damaged tape, `fromTape` gives nothing. `tapeOf` throws DecodingError as `decode` does.
    // A tape carries a checksum over all its bytes, checked before anything else is read, and
    // one larger than a small multiple of the catalogue's bytes is refused unread.
    static QByteArray tapeOf(const QByteArray &json);
    static std::optional<ResourceCatalog> fromTape(QByteArrayView tape, QByteArrayView json);
    // The tape with its checksum made right for its bytes (tests damage a tape past the check).
    static QByteArray sealedTape(QByteArray tape);
    // `fromTape` over the file `fileName`, which is not read at all when it is larger than
    // any tape of `json` could be.
    static std::optional<ResourceCatalog> fromTapeFile(const QString &fileName,
                                                       QByteArrayView json);

    // The first definition with exactly this id, if any.
    std::optional<ResourceDefinition> resource(const QString &id) const;

    bool operator==(const ResourceCatalog &) const = default;
};

size_t qHash(const ResourceField::Choice &choice, size_t seed = 0);
size_t qHash(const ResourceField &field, size_t seed = 0);
size_t qHash(const ResourceRelation &relation, size_t seed = 0);
size_t qHash(const ResourceDefinition &definition, size_t seed = 0);
