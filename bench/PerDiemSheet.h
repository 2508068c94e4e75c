#pragma once

// A per diem sheet reply of many lines, for the benchmarks that open or update one.

#include "core/JSONValue.h"

#include <QString>

namespace BenchSheets {

// A per diem sheet of `count` lines; line `changed` reads `amount`.
inline JSONValue perDiemSheet(int count, int changed, const QString &amount)
{
    const auto object = [](const JSONValue::Object &members) { return JSONValue(members); };
    JSONValue::Array list;
    JSONValue::Object rows;
    for (int id = 1; id <= count; ++id) {
        list.append(object({{"id", id},
                            {"person", object({{"name", QStringLiteral("Person %1").arg(id)}})},
                            {"own", id % 7 == 0},
                            {"amount", id == changed ? amount : QStringLiteral("1 350.00 NOK")}}));
        rows.insert(QString::number(id), object({{"on", true},
                                                 {"days", QStringLiteral("3")},
                                                 {"rate", QStringLiteral("450")},
                                                 {"currency", QStringLiteral("NOK")}}));
    }
    return object({
        {"state", object({{"form", object({{"name", "Autumn run"}, {"rate", "450"}})},
                          {"rows", JSONValue(rows)}})},
        {"data", object({{"list", JSONValue(list)},
                         {"how", object({{"cash", "Cash"}})},
                         {"totals", object({{"NOK", "540 000.00"}})}})},
    });
}

} // namespace BenchSheets
