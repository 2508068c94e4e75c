/*
 * Holds the state of one create or edit form, starting from the record's fields overlaid by the
 * preset. For a new record it adds defaults, and for events also a zone, a start at 20:00 and an
 * end two hours later. Every edit goes through put or chooseFile, which emit changed; zone,
 * issues, payload and hasChanges are recomputed from m_values and m_initial on each call.
 * loadOptions fetches reference records one resource at a time and is the only place that binds
 * m_workspace, so it must run before save, which refuses to send when the store's workspace
 * differs. save validates, sends with an idempotency key reused while body and files stay the
 * same, and records whether a failed call may still have saved.
 */
#include "forms/ResourceFormModel.h"

#include "api/APIError.h"
#include "api/HTTPTransport.h"
#include "core/Async.h"
#include "forms/FormValues.h"
#include "store/OploStore.h"

#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QUuid>

namespace {

// Resource id of events, which the constructor, zone, issues and put treat specially.
const QString kEvents = QStringLiteral("events");

// Values with no text read as empty, and blanks alone count as empty.
bool isFilledText(const JSONValue &value)
{
    return !value.text().value_or(QString()).trimmed().isEmpty();
}

// A string or number whose text is not empty: the values that number and date checks read.
std::optional<QString> checkedText(const JSONValue &value)
{
    // Only strings and numbers with text reach the number and date checks, so an empty optional
    // field raises no format issue.
    if (!value.isString() && !value.isNumber())
        return std::nullopt;
    const QString text = value.text().value_or(QString());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Lowercased so the title can sit mid-sentence, as in "Add start time." for a title "Start Time".
QString lowerTitle(const ResourceDefinition &definition, const ResourceField &field)
{
    return definition.fieldTitle(field).toLower();
}

} // namespace

ResourceFormModel::ResourceFormModel(ResourceEditing editing, const QDateTime &now,
                                     const QTimeZone &timeZone, QObject *parent)
    : QObject(parent), m_editing(std::move(editing)), m_operationKey(newKey())
{
    // Record fields come first, then preset entries; insert replaces, so a preset value wins over
    // the record's value for the same key.
    JSONValue::Object entries = m_editing.record ? m_editing.record->fields : JSONValue::Object{};
    for (auto it = m_editing.preset.cbegin(); it != m_editing.preset.cend(); ++it)
        entries.insert(it.key(), it.value());

    const ResourceDefinition &definition = m_editing.definition;
    const bool isEvent = definition.id == kEvents;
    // Defaults apply only to new records and only to keys that the preset does not supply.
    // Booleans default to false, except is_active, which is true outside events. A required choice
    // takes its first option, and a required date takes `now` encoded in `timeZone`.
    if (!m_editing.record) {
        for (const ResourceField &field : definition.fields) {
            if (entries.contains(field.key))
                continue;
            if (field.kind == QStringLiteral("boolean")) {
                entries.insert(field.key, field.key == QStringLiteral("is_active") && !isEvent);
            } else if (field.kind == QStringLiteral("choice") && field.required &&
                       !field.options.isEmpty()) {
                entries.insert(field.key, JSONValue(field.options.first().value));
            } else if (field.kind == QStringLiteral("date") && field.required) {
                entries.insert(field.key, JSONValue(TourDate::encode(now, timeZone)));
            }
        }
        // The event zone is the preset timezone, else the caller's zone id. If the name is not a
        // known zone, the start is worked out in the caller's zone instead.
        if (isEvent) {
            const QString zoneKey = QStringLiteral("timezone");
            if (!entries.contains(zoneKey))
                entries.insert(zoneKey, JSONValue(QString::fromLatin1(timeZone.id())));
            const QTimeZone eventZone =
                FormValues::knownZone(entries.value(zoneKey).text().value_or(QString()))
                    .value_or(timeZone);
            const QString startKey = QStringLiteral("event_start");
            const QString endKey = QStringLiteral("event_end");
            std::optional<QDateTime> start;
            // A preset start is parsed in the event zone. If it is absent or does not parse, the
            // fallback is 20:00 today in that zone, or the moment a clock change lands on if it
            // skips 20:00.
            if (m_editing.preset.contains(startKey))
                start = TourDate::parse(m_editing.preset.value(startKey).text().value_or(QString()),
                                        eventZone);
            if (!start) {
                const QDate today = now.toTimeZone(eventZone).date();
                start = FormValues::firstMomentAt(today, QTime(20, 0), eventZone);
            }
            // Preset start and end are never overwritten. The end is start plus 7200 s, so a 20:00
            // start gives a 22:00 end. An unparseable preset start stays as given, while the end
            // is taken from the fallback.
            if (!m_editing.preset.contains(startKey))
                entries.insert(startKey, JSONValue(TourDate::encode(*start, eventZone)));
            if (!m_editing.preset.contains(endKey))
                entries.insert(endKey, JSONValue(TourDate::encode(start->addSecs(7200), eventZone)));
        }
    }
    // m_initial is captured before the kept entries are laid over, so any kept value that differs
    // from the opened one counts as a change and is sent by payload.
    m_initial = entries;
    for (auto it = m_editing.kept.cbegin(); it != m_editing.kept.cend(); ++it)
        entries.insert(it.key(), it.value());
    m_values = entries;
}

JSONValue::Object ResourceFormModel::changedEntries() const
{
    // Compares only keys in m_values, which always holds every key of m_initial because it starts
    // from the same entries and put only inserts.
    JSONValue::Object changed;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        if (it.value() != m_initial.value(it.key()))
            changed.insert(it.key(), it.value());
    return changed;
}

QString ResourceFormModel::newKey()
{
    // The key is sent as the Idempotency-Key header. One is made per form, and save replaces it
    // only when the body or files differ from the previous attempt.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

const QList<ResourceField> &ResourceFormModel::fieldList() const
{
    return m_editing.record ? m_editing.definition.updateFields : m_editing.definition.fields;
}

QTimeZone ResourceFormModel::zone() const
{
    // Resolution order: the form's own timezone if the database knows it; else the loaded event
    // whose id matches event_id, which needs the event options loaded; else the record's zone;
    // else the system zone.
    if (auto known = FormValues::knownZone(value(QStringLiteral("timezone")).text().value_or(QString())))
        return *known;
    if (const auto eventID = value(QStringLiteral("event_id")).integer()) {
        for (const TolvanRecord &event : m_options.value(kEvents)) {
            if (event.id() == *eventID)
                return event.timezone();
        }
    }
    if (m_editing.record)
        return m_editing.record->timezone();
    return QTimeZone::systemTimeZone();
}

bool ResourceFormModel::hasChanges() const
{
    // Any chosen file counts as a change, even one matching the record's current file.
    if (!m_files.isEmpty())
        return true;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        if (it.value() != m_initial.value(it.key()))
            return true;
    }
    for (auto it = m_initial.cbegin(); it != m_initial.cend(); ++it) {
        if (it.value() != m_values.value(it.key()))
            return true;
    }
    return false;
}

QSet<QString> ResourceFormModel::mainKeys() const
{
    QSet<QString> keys;
    // Keys named in the definition's form sections, plus every required field of the current field
    // list.
    for (const ManagerFormSection &section : m_editing.definition.formSections()) {
        for (const QString &key : section.keys)
            keys.insert(key);
    }
    for (const ResourceField &field : fieldList()) {
        if (field.required)
            keys.insert(field.key);
    }
    return keys;
}

QList<ResourceField> ResourceFormModel::extraFields() const
{
    const QSet<QString> main = mainKeys();
    QList<ResourceField> extras;
    // Kept in fieldList order; fields fixed by the preset are left out, since the form does not
    // offer them for editing.
    for (const ResourceField &field : fieldList()) {
        if (!main.contains(field.key) && !m_editing.preset.contains(field.key))
            extras.append(field);
    }
    return extras;
}

QList<FormIssue> ResourceFormModel::issues() const
{
    const ResourceDefinition &definition = m_editing.definition;
    const QTimeZone formZone = zone();
    QList<FormIssue> list;

    // A required field that is empty gets only its "Add …" issue and skips the format checks.
    // Booleans are never reported as missing.
    for (const ResourceField &field : fieldList()) {
        const JSONValue current = value(field.key);
        if (field.required && field.kind != QStringLiteral("boolean")) {
            bool filled = false;
            if (field.kind == QStringLiteral("file")) {
                // A file field counts as filled by a newly chosen file or by existing text under
                // that key in the record being edited.
                filled = m_files.contains(field.key) ||
                         (m_editing.record && !m_editing.record->text(field.key).isEmpty());
            } else if (field.kind == QStringLiteral("multiReference")) {
                filled = current.isArray() && !current.arrayValue().isEmpty();
            } else if (field.kind == QStringLiteral("structured")) {
                filled = !current.elements().isEmpty();
            } else if (field.kind == QStringLiteral("reference")) {
                // A reference needs an id of 1 or more, so 0, negatives and non-integers read as
                // empty.
                filled = current.integer().value_or(0) >= 1;
            } else {
                filled = isFilledText(current);
            }
            if (!filled) {
                list.append({field.key,
                             QStringLiteral("Add %1.").arg(lowerTitle(definition, field))});
                continue;
            }
        }
        if (field.kind == QStringLiteral("number")) {
            // For example, "12,5" or "inf" fails parseNumber and yields "Enter a number for …".
            if (const auto text = checkedText(current); text && !FormValues::parseNumber(*text)) {
                list.append({field.key, QStringLiteral("Enter a number for %1.")
                                            .arg(lowerTitle(definition, field))});
            }
        }
        if (field.kind == QStringLiteral("date")) {
            // Dates are parsed in the form's zone, the same zone the range check below uses.
            if (const auto text = checkedText(current); text && !TourDate::parse(*text, formZone))
                list.append({field.key, QStringLiteral("Choose a valid date and time.")});
        }
    }

    const QString zoneText = value(QStringLiteral("timezone")).text().value_or(QString());
    // An empty zone passes. A synthetic id such as "UTC+05:00" is not a known zone and is
    // reported.
    if (!zoneText.isEmpty() && !FormValues::knownZone(zoneText))
        list.append({QStringLiteral("timezone"), QStringLiteral("Choose a time zone from the list.")});

    static const QList<QPair<QString, QString>> ranges{
        {QStringLiteral("event_start"), QStringLiteral("event_end")},
        {QStringLiteral("check_in"), QStringLiteral("check_out")},
    };
    for (const auto &[startKey, endKey] : ranges) {
        const auto start = TourDate::parse(value(startKey).text().value_or(QString()), formZone);
        const auto end = TourDate::parse(value(endKey).text().value_or(QString()), formZone);
        // A pair is checked only when both ends parse. An end before the start is always an issue;
        // an end equal to the start is an issue only for events, so a same-moment check_in and
        // check_out passes.
        if (!start || !end)
            continue;
        if (*end < *start || (definition.id == kEvents && *end == *start)) {
            list.append({endKey, QStringLiteral("The end must be after the start. Check the date "
                                                "as well as the time.")});
        }
    }

    // Accepts 00:00 through 23:59 with two-digit hours, so "9:30" and "24:00" fail. However many
    // times are bad, the meals issue is added once.
    static const QRegularExpression mealTime(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
    const JSONValue meals = value(QStringLiteral("meals"));
    if (meals.isObject()) {
        bool reported = false;
        for (const char *meal : {"breakfast", "lunch", "dinner"}) {
            const JSONValue parts = meals[meal];
            if (!parts.isObject())
                continue;
            for (const char *part : {"from", "to"}) {
                const QString text = parts[part].text().value_or(QString());
                if (!text.isEmpty() && !mealTime.match(text).hasMatch() && !reported) {
                    list.append({QStringLiteral("meals"),
                                 QStringLiteral("Use 24-hour meal times such as 13:30.")});
                    reported = true;
                }
            }
        }
    }
    return list;
}

JSONValue::Object ResourceFormModel::payload() const
{
    // Preset entries form the base of the body, and the form's value for any listed field
    // overwrites them. Files are skipped here because save passes m_files separately.
    JSONValue::Object body = m_editing.preset;
    const bool existing = m_editing.record.has_value();
    for (const ResourceField &field : fieldList()) {
        if (field.kind == QStringLiteral("file"))
            continue;
        // Existing records send only required fields and fields whose value changed. New records
        // send every field that has a value, and a required field with no value is sent as null.
        if (existing && !field.required && value(field.key) == m_initial.value(field.key))
            continue;
        if (m_values.contains(field.key))
            body.insert(field.key, m_values.value(field.key));
        else if (field.required)
            body.insert(field.key, JSONValue());
    }
    return body;
}

void ResourceFormModel::put(const QString &key, const JSONValue &newValue)
{
    // Ignored without emitting changed while a save is running, so the body being sent cannot
    // shift under it.
    if (m_busy)
        return;
    if (m_editing.definition.id == kEvents) {
        // Setting a tour for the first time, or changing it, clears the leg to null so a leg of
        // another tour cannot stay chosen. Putting the same tour again keeps the leg.
        if (key == QStringLiteral("tour_id") &&
            (!m_values.contains(key) || m_values.value(key) != newValue)) {
            m_values.insert(QStringLiteral("tour_leg_id"), JSONValue());
        }
        if (key == QStringLiteral("venue_id")) {
            if (const auto venueID = newValue.integer()) {
                static const QList<QPair<QString, QString>> copied{
                    {QStringLiteral("location"), QStringLiteral("name")},
                    {QStringLiteral("address_address"), QStringLiteral("address")},
                    {QStringLiteral("address_latitude"), QStringLiteral("latitude")},
                    {QStringLiteral("address_longitude"), QStringLiteral("longitude")},
                    {QStringLiteral("timezone"), QStringLiteral("timezone")},
                };
                // The venue must be among the loaded venues. Only fields the venue holds with a
                // non-null value are copied, so a venue without coordinates leaves the form's own
                // coordinates untouched.
                for (const TolvanRecord &venue : m_options.value(QStringLiteral("venues"))) {
                    if (venue.id() != *venueID)
                        continue;
                    for (const auto &[formKey, venueKey] : copied) {
                        const JSONValue copiedValue = venue[venueKey];
                        if (venue.fields.contains(venueKey) && !copiedValue.isNull())
                            m_values.insert(formKey, copiedValue);
                    }
                    break;
                }
            }
        }
    }
    // The key itself is inserted after the derived entries.
    m_values.insert(key, newValue);
    emit changed();
}

void ResourceFormModel::chooseFile(const QString &key, const LocalUpload &file)
{
    if (m_busy)
        return;
    // A later choice under the same key replaces the earlier file.
    m_files.insert(key, file);
    emit changed();
}

void ResourceFormModel::setError(std::optional<QString> message)
{
    // Passing nullopt clears the shown error.
    m_error = std::move(message);
    emit changed();
}

QList<TolvanRecord> ResourceFormModel::choices(const ResourceField &field) const
{
    // A field with no reference has no choices.
    if (!field.reference)
        return {};
    QList<TolvanRecord> list = m_options.value(*field.reference);
    if (field.key == QStringLiteral("tour_leg_id")) {
        // With no tour chosen, both sides compare as empty optionals, so only legs without a
        // tour_id are kept.
        const std::optional<qint64> tour = value(QStringLiteral("tour_id")).integer();
        QList<TolvanRecord> legs;
        for (const TolvanRecord &leg : list) {
            if (leg[QStringLiteral("tour_id")].integer() == tour)
                legs.append(leg);
        }
        list = legs;
    }
    return list;
}

QCoro::Task<> ResourceFormModel::loadOptions(OploStore *store)
{
    // A second call while a load runs, or a call with no store, returns at once.
    if (m_loadingOptions || !store)
        co_return;
    if (!m_workspace)
        m_workspace = store->workspaceID();
    // The first call binds the form to the store's workspace. A later call from another workspace
    // shows the changed-crew error and loads nothing.
    if (*m_workspace != store->workspaceID()) {
        setError(APIError::changedCrew().errorDescription());
        co_return;
    }
    m_loadingOptions = true;
    emit changed();

    QStringList resources;
    for (const ResourceField &field : fieldList()) {
        if (field.reference && !resources.contains(*field.reference))
            resources.append(*field.reference);
    }
    // Each referenced resource is loaded once, in alphabetical order whatever the field order.
    resources.sort();

    // The form or the store may be destroyed while a load is awaited. If the form is gone, members
    // are not touched; if only the store is gone, loading stops and the flag is cleared.
    QPointer<ResourceFormModel> self(this);
    QPointer<OploStore> storeGuard(store);
    for (const QString &resource : resources) {
        std::optional<QList<TolvanRecord>> loaded;
        std::exception_ptr failure;
        try {
            loaded = co_await store->referenceOptions(resource);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (!storeGuard) {
            m_loadingOptions = false;
            emit changed();
            co_return;
        }
        if (loaded) {
            // If the workspace switched mid-load, this result is dropped and the remaining loads
            // are abandoned. Resources stored earlier are kept.
            if (*m_workspace != storeGuard->workspaceID()) {
                m_loadingOptions = false;
                emit changed();
                co_return;
            }
            m_options.insert(resource, *loaded);
            m_optionErrors.remove(resource);
        } else if (Async::isCancellation(failure)) {
            m_loadingOptions = false;
            emit changed();
            co_return;
        } else {
            m_optionErrors.insert(resource, Async::errorMessage(failure));
        }
        // Emitted after each resource so the choices fill in one by one.
        emit changed();
    }
    m_loadingOptions = false;
    emit changed();
}

bool ResourceFormModel::sameFilesAsPrevious() const
{
    // QMap keys come out sorted, so equal key lists mean the same slots. Each slot must then match
    // in both name and bytes.
    if (m_files.keys() != m_previousFiles.keys())
        return false;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        const LocalUpload &before = m_previousFiles.value(it.key());
        if (before.name != it.value().name || before.data != it.value().data)
            return false;
    }
    return true;
}

QCoro::Task<bool> ResourceFormModel::save(OploStore *store)
{
    if (m_busy || !store)
        co_return false;
    const bool existing = m_editing.record.has_value();
    // Saving an unchanged existing record returns false without marking the form as submitted.
    if (existing && !hasChanges())
        co_return false;
    // submitted is set and changed emitted before validation, so the view shows issues even when
    // they block the save.
    m_submitted = true;
    m_error.reset();
    m_mayHaveSaved = false;
    emit changed();
    if (!issues().isEmpty())
        co_return false;
    // Fails unless loadOptions has bound the workspace and the store is still on it.
    if (!m_workspace || *m_workspace != store->workspaceID()) {
        setError(APIError::changedCrew().errorDescription());
        co_return false;
    }
    const ResourceDefinition &definition = m_editing.definition;
    if (!store->allows(definition.id, existing ? QStringLiteral("update")
                                               : QStringLiteral("create"))) {
        setError(QStringLiteral("Your role can’t save this %1. Ask your crew manager for access.")
                     .arg(definition.singular()));
        co_return false;
    }
    m_busy = true;
    emit changed();

    const JSONValue::Object body = payload();
    // A retry with the same body and files keeps the key, so a retry after a lost reply cannot
    // create a second record. Any change in body or files gets a new key.
    if (!m_previousPayload || *m_previousPayload != body || !sameFilesAsPrevious()) {
        m_operationKey = newKey();
        m_previousPayload = body;
        m_previousFiles = m_files;
    }
    // An existing record is addressed as the endpoint plus "/" plus its id, so endpoint E and id
    // 42 give "E/42". A missing id gives 0.
    const QString path =
        existing ? definition.endpoint + u'/' +
                       QString::number((*m_editing.record)[QStringLiteral("id")].integer().value_or(0))
                 : definition.endpoint;
    const OploStore::Headers headers{{QStringLiteral("Idempotency-Key"), m_operationKey}};

    QPointer<ResourceFormModel> self(this);
    QPointer<OploStore> storeGuard(store);
    std::optional<JSONValue> reply;
    std::exception_ptr failure;
    try {
        reply = co_await store->call(path, existing ? QStringLiteral("PUT") : QStringLiteral("POST"),
                                     body, {}, m_files, true, headers);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    // A reply that arrives after the store is gone or the workspace changed is discarded and
    // treated as a changed-crew failure.
    if (reply && (!storeGuard || !m_workspace || *m_workspace != storeGuard->workspaceID())) {
        reply.reset();
        failure = std::make_exception_ptr(APIError::changedCrew());
    }

    if (reply) {
        std::optional<TolvanRecord> saved;
        // The saved record is read from a "data" object, or else from the reply itself when it
        // carries an integer id. With neither, didSave is skipped, but the notice is still set.
        if (reply->isObject() && (*reply)[QStringLiteral("data")].isObject())
            saved = TolvanRecord((*reply)[QStringLiteral("data")].objectValue());
        else if (reply->isObject() && (*reply)[QStringLiteral("id")].integer())
            saved = TolvanRecord(reply->objectValue());
        if (saved)
            storeGuard->didSave(*saved, definition.id);
        // For a singular of "tour leg" this reads "Tour Leg created to Tolvan.", or "… in preview"
        // when the store is a preview.
        storeGuard->setSavedNotice(
            QStringLiteral("%1 %2%3.")
                .arg(FormValues::capitalisedWords(definition.singular()),
                     existing ? QStringLiteral("saved") : QStringLiteral("created"),
                     storeGuard->isPreview() ? QStringLiteral(" in preview")
                                             : QStringLiteral(" to Tolvan")));
        m_busy = false;
        emit changed();
        co_return true;
    }

    // A cancelled save unlocks the form and shows no error.
    if (Async::isCancellation(failure)) {
        m_busy = false;
        emit changed();
        co_return false;
    }
    // A transport error may have saved only if its request went out. The server, invalidResponse
    // and offline API kinds may also have saved. Any other failure leaves the flag false, as it
    // was reset above.
    try {
        std::rethrow_exception(failure);
    } catch (const TransportError &error) {
        m_mayHaveSaved = error.requestSent();
    } catch (const APIError &error) {
        const auto kind = error.kind();
        m_mayHaveSaved = kind == APIError::Kind::server ||
                         kind == APIError::Kind::invalidResponse || kind == APIError::Kind::offline;
    } catch (...) {
    }
    QString message = Async::errorMessage(failure);
    // For a new record, the same three kinds lengthen the message with a warning to check the list
    // before creating another, since the POST may have gone through.
    if (!existing) {
        try {
            std::rethrow_exception(failure);
        } catch (const APIError &error) {
            const auto kind = error.kind();
            if (kind == APIError::Kind::server || kind == APIError::Kind::invalidResponse ||
                kind == APIError::Kind::offline) {
                message = QStringLiteral("Tolvan couldn’t confirm the save. Your entries are still "
                                         "here. Check %1 before creating another %2. %3")
                              .arg(definition.title, definition.singular(), message);
            }
        } catch (...) {
        }
    }
    m_error = message;
    // The form stays busy until the error is set, so no edit slips in between.
    m_busy = false;
    emit changed();
    co_return false;
}
