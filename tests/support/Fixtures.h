#pragma once

#include <QByteArray>
#include <QString>

namespace Fixtures {
// Points the program's resource lookup at the source tree, so tests read the shipped files.
void useSourceResources();
// The bytes of a file under tests/support/fixtures; fails the test run when it is missing.
QByteArray read(const QString &name);
} // namespace Fixtures
