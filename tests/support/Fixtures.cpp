/*
 * Gives tests the source tree's resource folder and reads fixture files by name, stopping the
 * whole test process when a fixture cannot be opened.
 */
#include "support/Fixtures.h"

#include "core/ResourceFolder.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace Fixtures {

void useSourceResources()
{
    ResourceFolder::setOverride(QStringLiteral(OPLO_SOURCE_RESOURCES));
}

QByteArray read(const QString &name)
{
    QFile file(QStringLiteral(OPLO_TEST_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "missing fixture %s\n", qPrintable(file.fileName()));
        std::abort();
    }
    return file.readAll();
}

} // namespace Fixtures
