#pragma once

#include "core/JSONValue.h"

#include <QString>
#include <QStringList>

// What the user types as a secret (a password, a one-time code) is overwritten where it is
// stored before it is let go, so it does not linger in memory handed back to the heap.
namespace Secrets {

// Overwrites the text's code units in place, in every copy that shares them, then empties
// `text`: for a secret that all its holders let go of now. Static text is only let go.
void wipe(QString &text);
// The same for a text value; any other value is only let go (it becomes null).
void wipe(JSONValue &value);
// Lets go of `text`, overwriting it first when no other copy shares it: a field's earlier
// text, which the field itself no longer holds.
void release(QString &text);

// A request's copies of the secrets under `keys` of its fields, released (as above) when it
// goes out of scope, however the request ended.
class ReleaseFields {
public:
    ReleaseFields(JSONValue::Object &fields, QStringList keys)
        : m_fields(fields), m_keys(std::move(keys))
    {
    }
    ~ReleaseFields();
    ReleaseFields(const ReleaseFields &) = delete;
    ReleaseFields &operator=(const ReleaseFields &) = delete;

private:
    JSONValue::Object &m_fields;
    QStringList m_keys;
};

} // namespace Secrets
