#include "core/TextNormalization.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr qsizetype defaultQtPieceLimit = 48;

struct CodePoint {
    char32_t value;
    int ccc; // canonical combining class
};

bool isSurrogate(char32_t cp)
{
    return cp >= 0xD800 && cp <= 0xDFFF;
}

void decomposeInto(char32_t cp, std::vector<CodePoint> &out)
{
    if (!isSurrogate(cp) && QChar::decompositionTag(cp) == QChar::Canonical) {
        const QString parts = QChar::decomposition(cp);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            char32_t part = parts.at(i).unicode();
            if (QChar::isHighSurrogate(part) && i + 1 < parts.size() &&
                parts.at(i + 1).isLowSurrogate()) {
                part = QChar::surrogateToUcs4(parts.at(i), parts.at(i + 1));
                ++i;
            }
            decomposeInto(part, out);
        }
        return;
    }
    out.push_back({cp, isSurrogate(cp) ? 0 : QChar::combiningClass(cp)});
}

// The primary composite of a pair, or 0. Asked of QString::normalized on the two code points
// alone: in canonical order every mark already merged into `starter` has a class no higher than
// `next`, so the pair recomposes exactly as the whole text would.
class Composer {
public:
    char32_t compose(char32_t starter, char32_t next)
    {
        if (isSurrogate(starter) || isSurrogate(next))
            return 0;
        const quint64 key = (quint64(starter) << 32) | next;
        if (const auto it = m_known.constFind(key); it != m_known.cend())
            return *it;
        const char32_t pair[] = {starter, next};
        const QString composed = QString::fromUcs4(pair, 2).normalized(QString::NormalizationForm_C);
        char32_t result = 0;
        if (composed.size() == 1)
            result = composed.at(0).unicode();
        else if (composed.size() == 2 && composed.at(0).isHighSurrogate() &&
                 composed.at(1).isLowSurrogate())
            result = QChar::surrogateToUcs4(composed.at(0), composed.at(1));
        m_known.insert(key, result);
        return result;
    }

private:
    QHash<quint64, char32_t> m_known;
};

// Sorts a run of marks by class, keeping their order within a class: a counting sort over the
// 255 classes, linear however long the run.
void sortByClass(std::vector<CodePoint>::iterator begin, std::vector<CodePoint>::iterator end,
                 std::vector<CodePoint> &scratch)
{
    if (std::is_sorted(begin, end,
                       [](const CodePoint &a, const CodePoint &b) { return a.ccc < b.ccc; }))
        return;
    std::array<qsizetype, 257> start{};
    for (auto it = begin; it != end; ++it)
        ++start[it->ccc + 1];
    for (size_t c = 1; c < start.size(); ++c)
        start[c] += start[c - 1];
    scratch.assign(begin, end);
    for (const CodePoint &point : scratch)
        *(begin + start[point.ccc]++) = point;
}

void appendLinear(QStringView piece, QString &out, Composer &composer)
{
    // Kept per thread: hashing a reply normalises many long texts in a row.
    thread_local std::vector<CodePoint> points;
    thread_local std::vector<CodePoint> scratch;
    thread_local std::vector<char32_t> composed;
    points.clear();
    points.reserve(piece.size());
    // Code points without a decomposition seen lately, with their class: long runs repeat the
    // same few marks.
    struct Plain {
        char32_t value = 0;
        int ccc = 0;
    };
    std::array<Plain, 64> plain{};
    for (qsizetype i = 0; i < piece.size(); ++i) {
        char32_t cp = piece.at(i).unicode();
        if (piece.at(i).isHighSurrogate() && i + 1 < piece.size() &&
            piece.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(piece.at(i), piece.at(i + 1));
            ++i;
        }
        Plain &known = plain[cp & 63];
        if (known.value == cp && cp != 0) {
            points.push_back({cp, known.ccc});
            continue;
        }
        const size_t before = points.size();
        decomposeInto(cp, points);
        if (points.size() == before + 1 && points.back().value == cp)
            known = {cp, points.back().ccc};
    }

    // Canonical order: each run of marks sorted by class, stably.
    for (auto run = points.begin(); run != points.end();) {
        if (run->ccc == 0) {
            ++run;
            continue;
        }
        auto end = std::find_if(run, points.end(), [](const CodePoint &p) { return p.ccc == 0; });
        sortByClass(run, end, scratch);
        run = end;
    }

    // Canonical composition.
    composed.clear();
    composed.reserve(points.size());
    qsizetype starter = -1;
    int lastClass = 0;
    for (const CodePoint &point : points) {
        if (starter >= 0) {
            const bool adjacent = qsizetype(composed.size()) == starter + 1;
            if (adjacent || (lastClass != 0 && lastClass < point.ccc)) {
                if (const char32_t c = composer.compose(composed[starter], point.value)) {
                    composed[starter] = c;
                    continue;
                }
            }
        }
        if (point.ccc == 0)
            starter = qsizetype(composed.size());
        lastClass = point.ccc;
        composed.push_back(point.value);
    }
    for (const char32_t cp : composed) {
        if (QChar::requiresSurrogates(cp)) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
    }
    if (points.capacity() > 1 << 20) { // do not keep the memory of one huge text
        points = {};
        scratch = {};
        composed = {};
    }
}

} // namespace

namespace TextNormalization {

QString nfc(const QString &text)
{
    return nfc(text, defaultQtPieceLimit);
}

QString nfc(const QString &text, qsizetype qtPieceLimit)
{
    if (isTriviallyNormalized(text))
        return text;
    // A code point below U+0300 is a safe cut: it is its own NFC and nothing after it composes
    // with anything before it. So each piece is a run of higher code units together with the
    // one code unit before it, which may be its starter.
    QString out;
    out.reserve(text.size());
    Composer composer;
    const QStringView all(text);
    qsizetype i = 0;
    while (i < all.size()) {
        qsizetype runStart = i;
        while (runStart < all.size() && all[runStart].unicode() < 0x300)
            ++runStart;
        if (runStart == all.size()) {
            out += all.mid(i);
            break;
        }
        qsizetype runEnd = runStart;
        while (runEnd < all.size() && all[runEnd].unicode() >= 0x300)
            ++runEnd;
        const qsizetype pieceStart = runStart > i ? runStart - 1 : runStart;
        out += all.mid(i, pieceStart - i);
        const QStringView piece = all.mid(pieceStart, runEnd - pieceStart);
        if (piece.size() <= qtPieceLimit)
            out += piece.toString().normalized(QString::NormalizationForm_C);
        else
            appendLinear(piece, out, composer);
        i = runEnd;
    }
    return out;
}

} // namespace TextNormalization
