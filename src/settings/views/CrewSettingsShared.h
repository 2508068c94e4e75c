#pragma once

// Pieces the crew settings tabs share.

#include "ui/StatusPill.h"

#include <QString>

namespace CrewSettingsShared {

inline const QString crewPath = QStringLiteral("oplo/crew");

inline QString capitalized(const QString &text)
{
    return StatusPill::capitalizeWords(text);
}

inline QString idKey(qint64 id)
{
    return QString::number(id);
}

} // namespace CrewSettingsShared
