/*
 * Walks both strings with separate indices, because a digit run can have a different length on
 * each side. The result is -1, 0 or 1.
 */
#include "records/NaturalCompare.h"

namespace {
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
} // namespace

int naturalCompare(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    while (i < n && j < m) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Compare the runs by value: skip leading zeros, then the longer run is larger,
            // then the first differing digit decides.
            qsizetype si = i;
            qsizetype sj = j;
            while (si < n && a[si] == QLatin1Char('0'))
                ++si;
            while (sj < m && b[sj] == QLatin1Char('0'))
                ++sj;
            qsizetype ei = si;
            qsizetype ej = sj;
            while (ei < n && isDigit(a[ei]))
                ++ei;
            while (ej < m && isDigit(b[ej]))
                ++ej;
            // Example: "12" against "9" gives lengths 2 and 1, so the first is larger. "007"
            // against "7" gives length 1 each and compares equal, and scanning resumes after each
            // run.
            const qsizetype li = ei - si;
            const qsizetype lj = ej - sj;
            if (li != lj)
                return li < lj ? -1 : 1;
            for (qsizetype k = 0; k < li; ++k) {
                if (a[si + k] != b[sj + k])
                    return a[si + k] < b[sj + k] ? -1 : 1;
            }
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded();
        const QChar cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // When one string runs out first, the longer string sorts after, so "Track" comes before
    // "Track 2".
    if (i < n)
        return 1;
    if (j < m)
        return -1;
    return 0;
}
