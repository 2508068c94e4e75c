#include "core/Secrets.h"

namespace {
void overwrite(QString &text)
{
    QString::DataPointer &data = text.data_ptr();
    // Static text has no block of its own and is read-only.
    if (!data.d_ptr())
        return;
    // Written through a volatile pointer: the stores must happen although nothing reads them.
    volatile char16_t *units = data.data();
    for (qsizetype i = 0; i < data.size; ++i)
        units[i] = 0;
}
} // namespace

void Secrets::wipe(QString &text)
{
    overwrite(text);
    text = QString();
}

void Secrets::wipe(JSONValue &value)
{
    QString text = value.stringValue(); // shares the value's code units
    value = JSONValue();
    wipe(text);
}

void Secrets::release(QString &text)
{
    if (text.isDetached())
        overwrite(text);
    text = QString();
}

Secrets::ReleaseFields::~ReleaseFields()
{
    for (const QString &key : std::as_const(m_keys)) {
        const auto found = m_fields.find(key);
        if (found == m_fields.end())
            continue;
        QString text = found->stringValue();
        *found = JSONValue();
        release(text);
    }
}
