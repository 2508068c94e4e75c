#pragma once

#include "api/LocalUpload.h"
#include "core/JSONValue.h"
#include "catalog/ResourceEditing.h"
#include "core/TolvanRecord.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <optional>

class OploStore;

// One thing that blocks a save: the field it belongs to and what to tell the user.
struct FormIssue {
    QString key;
    QString message;

    bool operator==(const FormIssue &) const = default;
};

// The state of one open create or edit form for any catalogue kind: its entries with the
// defaults of a new record, the chosen files, the reference choices, validation and the save.
// Lives on the main thread as long as its sheet; `changed` is emitted after every change of
// its state, and everything derived is worked out afresh on each read.
class ResourceFormModel : public QObject {
    Q_OBJECT
public:
    ResourceFormModel(ResourceEditing editing, const QDateTime &now, const QTimeZone &timeZone,
                      QObject *parent = nullptr);

    const ResourceEditing &editing() const { return m_editing; }
    const JSONValue::Object &values() const { return m_values; }
    const JSONValue::Object &initial() const { return m_initial; }
    const QMap<QString, LocalUpload> &files() const { return m_files; }
    const QMap<QString, QList<TolvanRecord>> &options() const { return m_options; }
    const QMap<QString, QString> &optionErrors() const { return m_optionErrors; }
    bool loadingOptions() const { return m_loadingOptions; }
    bool busy() const { return m_busy; }
    bool submitted() const { return m_submitted; }
    const std::optional<QString> &error() const { return m_error; }
    // The last save failed without the server saying it was not saved (a reply lost after the
    // request went out, a server failure, a reply that could not be read): what it lists may
    // hold the record now.
    bool mayHaveSaved() const { return m_mayHaveSaved; }
    const std::optional<QString> &workspace() const { return m_workspace; }
    QString operationKey() const { return m_operationKey; }

    // `updateFields` for an existing record, `fields` for a new one.
    const QList<ResourceField> &fieldList() const;
    // The value under a key; null when absent.
    JSONValue value(const QString &key) const { return m_values.value(key); }

    QTimeZone zone() const;
    bool hasChanges() const;
    // The entries that differ from the ones the form opened with (chosen files aside).
    JSONValue::Object changedEntries() const;
    QSet<QString> mainKeys() const;
    QList<ResourceField> extraFields() const;
    QList<FormIssue> issues() const;
    JSONValue::Object payload() const;

    // The one way to change an entry; ignored while a save runs. For events a new tour
    // clears the leg and a known venue fills in its place and zone.
    void put(const QString &key, const JSONValue &value);
    // Ignored while a save runs.
    void chooseFile(const QString &key, const LocalUpload &file);
    void setError(std::optional<QString> message);

    // The records a reference field may point to; tour legs narrowed to the chosen tour.
    QList<TolvanRecord> choices(const ResourceField &field) const;

    // One load at a time, one resource after the other; never throws. The first load binds
    // the form to the store's user and crew.
    QCoro::Task<> loadOptions(OploStore *store);
    // True when the record was saved; the reason for false is in `submitted`, `issues` or
    // `error`. Never throws.
    QCoro::Task<bool> save(OploStore *store);

signals:
    void changed();

private:
    static QString newKey();
    bool sameFilesAsPrevious() const;

    ResourceEditing m_editing;
    JSONValue::Object m_values;
    JSONValue::Object m_initial;
    QMap<QString, LocalUpload> m_files;
    QMap<QString, QList<TolvanRecord>> m_options;
    QMap<QString, QString> m_optionErrors;
    bool m_loadingOptions = false;
    bool m_busy = false;
    bool m_submitted = false;
    bool m_mayHaveSaved = false;
    std::optional<QString> m_error;
    std::optional<QString> m_workspace;
    std::optional<JSONValue::Object> m_previousPayload;
    QMap<QString, LocalUpload> m_previousFiles;
    QString m_operationKey;
};
