/*
 * Builds the program's accent colour anew from fractional sRGB components on every call.
 */
#include "ui/Accent.h"

QColor tolvanOrange()
{
    return QColor::fromRgbF(0.918f, 0.345f, 0.047f);
}
