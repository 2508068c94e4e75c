/*
 * The canned-reply file is read once into a function-local static, so every caller gets the same
 * object. A missing path, a failed open or a decode error gives null.
 */
#include "preview/PreviewWorkflows.h"

#include "core/ResourceFolder.h"

#include <QFile>

namespace PreviewWorkflows {

const JSONValue &fixture()
{
    static const JSONValue value = [] {
        const QString path = ResourceFolder::file(QStringLiteral("PreviewWorkflows.json"));
        if (path.isEmpty())
            return JSONValue();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return JSONValue();
        try {
            return JSONValue::decode(file.readAll());
        } catch (const std::exception &) {
            return JSONValue();
        }
    }();
    return value;
}

} // namespace PreviewWorkflows
