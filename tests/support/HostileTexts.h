#pragma once

#include <QList>
#include <QString>

#include <utility>

// Server texts that have frozen or widened screens, each with its name: 5 MB of marks after
// one letter, 1 MB of words, a 1 MB word, runs a line breaker keeps whole although they hold
// hyphens, slashes, no-break spaces or joiners, and a name broken by 10,000 line feeds.
inline QList<std::pair<const char *, QString>> hostileTexts()
{
    return {
        {"5 MB of marks", u'a' + QString(5 << 19, QChar(0x0301))},
        {"1 MB of words", QStringLiteral("load in at the rear dock ").repeated((1 << 20) / 25)},
        {"1 MB word", QString(1 << 20, u'W')},
        {"1-1-\u2026", QStringLiteral("1-").repeated(5000)},
        {"1/1/\u2026", QStringLiteral("1/").repeated(5000)},
        {"no-break spaces", QStringLiteral("dock\u00a0B\u2007at\u202f7 ").repeated(1000)},
        {"joiners", QStringLiteral("a\u200d").repeated(1000)},
        {"10,000 line feeds", QStringLiteral("Ada") + QString(10000, u'\n') + QStringLiteral("Lee")},
    };
}
