#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>

// One titled group of form field keys; the title is also its identity.
struct ManagerFormSection {
    QString title;
    QStringList keys; // record members shown in the section, in order

    bool operator==(const ManagerFormSection &) const = default;
};

inline size_t qHash(const ManagerFormSection &section, size_t seed = 0)
{
    return qHashMulti(seed, section.title, section.keys);
}
