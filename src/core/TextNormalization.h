#pragma once

#include <QString>
#include <QStringView>

// Canonical composition (NFC) in time linear in the length of the text, whatever it holds.
// QString::normalized is quadratic on long runs of combining marks, and those runs are
// exactly what a hostile reply can send, so it only ever sees short pieces here.
namespace TextNormalization {

// Every code point below U+0300 is unchanged by NFC and never composes with what comes
// before it, so texts made only of those (all snake_case keys, most values) skip the work.
inline bool isTriviallyNormalized(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x300)
            return false;
    }
    return true;
}

QString nfc(const QString &text);

// The same with the size up to which a piece goes to QString::normalized; 0 sends every
// piece through the linear path. For comparing the two paths in tests.
QString nfc(const QString &text, qsizetype qtPieceLimit);

} // namespace TextNormalization
