#pragma once

#include <QString>

// Orders titles as a file browser does: runs of digits compare by value ("Track 2" before
// "Track 10"), everything else ignoring case. Written out because QCollator's numeric mode
// does nothing under the C locale that CI and many servers run in.
int naturalCompare(const QString &a, const QString &b);
