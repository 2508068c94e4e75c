#pragma once

#include <QColor>

// The program's accent colour (sRGB 0.918, 0.345, 0.047).
QColor tolvanOrange();
