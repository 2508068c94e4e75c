/*
 * Describes the workspace's fixed sections by looking each one up, by its enum index, in a
 * constant table of title, backing resource, symbol and optional label. The title is the section's
 * identity: `rawValue`, `fromRawValue` and `qHash` all go through it, so equal sections hash
 * equal. `group` comes from index ranges, and `matches` searches label, title and group together.
 * The table's row order must therefore follow the order of `Case`.
 */
#include "core/OploSection.h"


#include <QHashFunctions>
#include <QLocale>

namespace {

// One row per section; the symbol is only the section's own default.
struct SectionInfo {
    const char *title;
    const char *resource; // nullptr: the section has a workspace of its own
    const char *symbol;
    const char *label; // nullptr: the title
};

// The symbol of every row with a resource.
constexpr const char *backed = "person.crop.circle";

// clang-format off
constexpr SectionInfo sections[OploSection::count] = {
    {"Overview", nullptr, "square.grid.2x2", "Home"},
    {"Day Sheet", nullptr, "doc.text", "Daily schedule"},
    {"Calendar", nullptr, "calendar", nullptr},
    {"Map", nullptr, "map", nullptr},
    {"Tours", "tours", backed, nullptr},
    {"Events", "events", backed, nullptr},
    {"Venues", "venues", backed, nullptr},
    {"Schedule", "schedules", backed, nullptr},
    {"Tasks", "event-tasks", backed, nullptr},
    {"Cues", "event-cues", backed, nullptr},
    {"Crew", nullptr, "person.2", nullptr},
    {"Travel", "flights", backed, nullptr},
    {"Hotels", "hotels", backed, nullptr},
    {"Room Lists", "room-lists", backed, nullptr},
    {"Crew Messages", nullptr, "envelope", nullptr},
    {"Gear Operations", nullptr, "shippingbox", "Gear & load checks"},
    {"Equipment", "items", backed, nullptr},
    {"Cases & Packs", "item-packs", backed, nullptr},
    {"Gear Categories", "item-categories", backed, nullptr},
    {"Gear Movements", "item-check-in-outs", backed, nullptr},
    {"Event Gear", "event-item-lines", backed, nullptr},
    {"Documents", "files", backed, nullptr},
    {"Songs", "tracks", backed, nullptr},
    {"Charts", "music-sheets", backed, nullptr},
    {"Set Lists", "set-lists", backed, nullptr},
    {"Finances", "finances", backed, nullptr},
    {"Payroll", "payrolls", backed, nullptr},
    {"My Pay", nullptr, "banknote", nullptr},
    {"Pay Sheet", nullptr, "tablecells", nullptr},
    {"Per Diem", nullptr, "signature", nullptr},
    {"Expenses", nullptr, "receipt", nullptr},
    {"Event Chat", "messages", backed, nullptr},
    {"Notices", "notifications", backed, nullptr},
    {"Email Templates", "emails", backed, nullptr},
    {"Tags", "tags", backed, nullptr},
    {"Crew Settings", nullptr, "person.2.badge.gearshape", nullptr},
    {"Master Tour", nullptr, "arrow.triangle.2.circlepath", nullptr},
    {"My Account", nullptr, "person.crop.circle", nullptr},
    {"AI Assistant Keys", nullptr, "key", nullptr},
    {"System Users", "users", backed, nullptr},
    {"System Roles", "roles", backed, nullptr},
    {"System Permissions", "permissions", backed, nullptr},
};
// clang-format on

const SectionInfo &info(OploSection section)
{
    // The index is always 0 to count − 1, since the table has exactly `count` rows; a
    // default-built section reads row 0 (Overview).
    return sections[section.index()];
}

} // namespace

QString OploSection::rawValue() const
{
    return QString::fromUtf8(info(*this).title);
}

std::optional<OploSection> OploSection::fromRawValue(const QString &rawValue)
{
    // A linear, exact scan of titles; a label such as "Home" or "Daily schedule" gives nullopt.
    for (int i = 0; i < count; ++i) {
        if (rawValue == QLatin1String(sections[i].title))
            return OploSection(static_cast<Case>(i));
    }
    return std::nullopt;
}

const QList<OploSection> &OploSection::allCases()
{
    // Built once, on first call; the language makes this first initialisation thread-safe.
    static const QList<OploSection> all = [] {
        QList<OploSection> list;
        for (int i = 0; i < count; ++i)
            list.append(OploSection(static_cast<Case>(i)));
        return list;
    }();
    return all;
}

std::optional<QString> OploSection::resourceID() const
{
    // Null for sections with a workspace of their own, e.g. Crew gives nullopt and Tours gives
    // "tours".
    if (const char *resource = info(*this).resource)
        return QString::fromLatin1(resource);
    return std::nullopt;
}

QString OploSection::label() const
{
    // Overview gives "Home"; Calendar has no label, so it gives its title "Calendar".
    if (const char *label = info(*this).label)
        return QString::fromUtf8(label);
    return rawValue();
}

QString OploSection::group() const
{
    // Contiguous index ranges: 0–9 Planning, 10–14 People, 15–20 Gear, 21–24 Library, 25–30 Money,
    // 31–32 Communication, 33–34 Library again, 35 and up Settings. Reordering `Case` moves
    // sections between groups.
    const int i = index();
    if (i <= 9)
        return QStringLiteral("Planning");
    if (i <= 14)
        return QStringLiteral("People");
    if (i <= 20)
        return QStringLiteral("Gear");
    if (i <= 24)
        return QStringLiteral("Library");
    if (i <= 30)
        return QStringLiteral("Money");
    if (i <= 32)
        return QStringLiteral("Communication");
    if (i <= 34)
        return QStringLiteral("Library");
    return QStringLiteral("Settings");
}

QString OploSection::fallbackSymbol() const
{
    return QString::fromLatin1(info(*this).symbol);
}

bool OploSection::matches(const QString &query) const
{
    if (query.isEmpty())
        return false;
    // Both the haystack and the query are put in NFC and then lowercased by the user's locale, so
    // precomposed and decomposed accents compare equal.
    const QLocale locale;
    const auto fold = [&locale](const QString &text) {
        return locale.toLower(text.normalized(QString::NormalizationForm_C));
    };
    // Day Sheet gives "Daily schedule Day Sheet Planning", so the query "plan" matches.
    const QString haystack = label() + u' ' + title() + u' ' + group();
    return fold(haystack).contains(fold(query), Qt::CaseInsensitive);
}

size_t qHash(OploSection section, size_t seed)
{
    return qHash(section.rawValue(), seed);
}
