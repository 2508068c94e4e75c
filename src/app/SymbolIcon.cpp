/*
 * Resolves a symbol name to an icon through a fixed table that gives each known symbol an ordered
 * list of desktop icon-theme names and, for some, a Qt style icon as a last resort. `symbolIcon`
 * tries the theme names in order and returns the first that the current theme resolves. If none
 * resolves, it asks the application's style for the fallback icon, and otherwise returns a null
 * icon. Before the first lookup, `ensureTheme` runs once and points Qt at Adwaita and the system
 * icon folders when no usable theme is set. Any symbol the table does not name gets a null icon.
 */
#include "app/SymbolIcon.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

namespace {

// The first theme name that resolves wins, so the list is in order of preference; a symbol with no
// style fallback ends in a null icon when no name resolves.
struct IconChoice {
    QStringList themeNames;
    QStyle::StandardPixmap fallback = QStyle::SP_CustomBase; // SP_CustomBase: none
};

// The table is built on the first call and shared afterwards. Keys are matched exactly, and
// several symbols may share the same theme names, as "person.2" and "person.3" both map to
// "system-users".
const QHash<QString, IconChoice> &choices()
{
    using S = QStyle;
    static const QHash<QString, IconChoice> table = {
        {QStringLiteral("square.grid.2x2"), {{QStringLiteral("go-home")}, S::SP_CustomBase}},
        {QStringLiteral("doc.text"),
         {{QStringLiteral("x-office-document"), QStringLiteral("text-x-generic")}, S::SP_FileIcon}},
        {QStringLiteral("doc"), {{QStringLiteral("text-x-generic")}, S::SP_FileIcon}},
        {QStringLiteral("calendar"),
         {{QStringLiteral("x-office-calendar"), QStringLiteral("appointment-new")},
          S::SP_CustomBase}},
        {QStringLiteral("map"),
         {{QStringLiteral("mark-location"), QStringLiteral("applications-internet")},
          S::SP_CustomBase}},
        {QStringLiteral("person.crop.circle"),
         {{QStringLiteral("avatar-default"), QStringLiteral("user-info")}, S::SP_CustomBase}},
        {QStringLiteral("person.2"), {{QStringLiteral("system-users")}, S::SP_CustomBase}},
        {QStringLiteral("person.3"), {{QStringLiteral("system-users")}, S::SP_CustomBase}},
        {QStringLiteral("person.2.badge.gearshape"),
         {{QStringLiteral("preferences-desktop-personal"), QStringLiteral("preferences-system")},
          S::SP_CustomBase}},
        {QStringLiteral("person.badge.key"),
         {{QStringLiteral("dialog-password")}, S::SP_CustomBase}},
        {QStringLiteral("envelope"),
         {{QStringLiteral("mail-unread"), QStringLiteral("mail-message-new")}, S::SP_CustomBase}},
        {QStringLiteral("envelope.open"),
         {{QStringLiteral("mail-read"), QStringLiteral("mail-unread")}, S::SP_CustomBase}},
        {QStringLiteral("shippingbox"),
         {{QStringLiteral("package-x-generic"), QStringLiteral("emblem-package")},
          S::SP_CustomBase}},
        {QStringLiteral("banknote"),
         {{QStringLiteral("x-office-spreadsheet"), QStringLiteral("accessories-calculator")},
          S::SP_CustomBase}},
        {QStringLiteral("dollarsign.circle"),
         {{QStringLiteral("x-office-spreadsheet"), QStringLiteral("accessories-calculator")},
          S::SP_CustomBase}},
        {QStringLiteral("tablecells"),
         {{QStringLiteral("x-office-spreadsheet")}, S::SP_CustomBase}},
        {QStringLiteral("signature"),
         {{QStringLiteral("accessories-text-editor"), QStringLiteral("document-edit")},
          S::SP_CustomBase}},
        {QStringLiteral("receipt"), {{QStringLiteral("document-print")}, S::SP_CustomBase}},
        {QStringLiteral("key"), {{QStringLiteral("dialog-password")}, S::SP_CustomBase}},
        {QStringLiteral("arrow.triangle.2.circlepath"),
         {{QStringLiteral("emblem-synchronizing"), QStringLiteral("view-refresh")},
          S::SP_BrowserReload}},
        {QStringLiteral("arrow.clockwise"),
         {{QStringLiteral("view-refresh")}, S::SP_BrowserReload}},
        {QStringLiteral("lock"),
         {{QStringLiteral("system-lock-screen"), QStringLiteral("changes-prevent")},
          S::SP_CustomBase}},
        {QStringLiteral("eye"),
         {{QStringLiteral("document-print-preview"), QStringLiteral("system-search")},
          S::SP_CustomBase}},
        {QStringLiteral("checkmark"),
         {{QStringLiteral("emblem-default")}, S::SP_DialogApplyButton}},
        {QStringLiteral("chevron.up.chevron.down"), {{QStringLiteral("go-down")}, S::SP_ArrowDown}},
        {QStringLiteral("chevron.up"), {{QStringLiteral("go-up")}, S::SP_ArrowUp}},
        {QStringLiteral("ellipsis.circle"), {{QStringLiteral("list-add")}, S::SP_CustomBase}},
        {QStringLiteral("questionmark.circle"),
         {{QStringLiteral("help-browser"), QStringLiteral("help-contents")},
          S::SP_DialogHelpButton}},
        {QStringLiteral("arrow.up.right.square"),
         {{QStringLiteral("web-browser"), QStringLiteral("go-jump")}, S::SP_CustomBase}},
        {QStringLiteral("rectangle.portrait.and.arrow.right"),
         {{QStringLiteral("system-log-out"), QStringLiteral("application-exit")},
          S::SP_CustomBase}},
        {QStringLiteral("macwindow"), {{QStringLiteral("computer")}, S::SP_ComputerIcon}},
        {QStringLiteral("flag"),
         {{QStringLiteral("starred"), QStringLiteral("emblem-favorite")}, S::SP_CustomBase}},
        {QStringLiteral("list.bullet"),
         {{QStringLiteral("format-justify-left")}, S::SP_CustomBase}},
        {QStringLiteral("text.alignleft"),
         {{QStringLiteral("format-justify-left")}, S::SP_CustomBase}},
        {QStringLiteral("list.clipboard"), {{QStringLiteral("edit-paste")}, S::SP_CustomBase}},
        {QStringLiteral("checklist"),
         {{QStringLiteral("task-due"), QStringLiteral("emblem-default")}, S::SP_CustomBase}},
        {QStringLiteral("airplane"),
         {{QStringLiteral("go-jump"), QStringLiteral("mail-send")}, S::SP_CustomBase}},
        {QStringLiteral("bed.double"), {{QStringLiteral("user-home")}, S::SP_CustomBase}},
        {QStringLiteral("building.2"),
         {{QStringLiteral("network-workgroup"), QStringLiteral("user-home")}, S::SP_CustomBase}},
        {QStringLiteral("folder"), {{QStringLiteral("folder")}, S::SP_DirIcon}},
        {QStringLiteral("arrow.left.arrow.right"),
         {{QStringLiteral("object-flip-horizontal"), QStringLiteral("media-playlist-shuffle")},
          S::SP_CustomBase}},
        {QStringLiteral("guitars"),
         {{QStringLiteral("audio-speakers"), QStringLiteral("multimedia-player")},
          S::SP_CustomBase}},
        {QStringLiteral("music.note"),
         {{QStringLiteral("audio-x-generic"), QStringLiteral("multimedia-player")},
          S::SP_CustomBase}},
        {QStringLiteral("music.note.list"),
         {{QStringLiteral("multimedia-player"), QStringLiteral("audio-x-generic")},
          S::SP_CustomBase}},
        {QStringLiteral("bubble.left.and.bubble.right"),
         {{QStringLiteral("mail-reply-all"), QStringLiteral("mail-message-new")},
          S::SP_CustomBase}},
        {QStringLiteral("bell"),
         {{QStringLiteral("preferences-system-notifications")}, S::SP_CustomBase}},
        {QStringLiteral("shield"), {{QStringLiteral("security-high")}, S::SP_CustomBase}},
        {QStringLiteral("clock"), {{QStringLiteral("appointment-soon")}, S::SP_CustomBase}},
        {QStringLiteral("tag"), {{QStringLiteral("bookmark-new")}, S::SP_CustomBase}},
    };
    return table;
}

// This changes process-wide QIcon settings, and only when the theme name is empty or "hicolor". It
// always returns true so that its single run can initialise a static bool in `symbolIcon`.
bool ensureTheme()
{
    // Without a desktop session Qt knows no theme and looks only in its own resources;
    // Adwaita comes with the toolkit's dependencies on this platform.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
        // The current search paths are kept and extended, so folders that are already configured
        // stay in use. With XDG_DATA_DIRS unset, the default list adds "/usr/local/share/icons"
        // and "/usr/share/icons"; empty segments, as in "a::b", are skipped.
        QStringList paths = QIcon::themeSearchPaths();
        const QStringList dataDirs =
            qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"))
                .split(QLatin1Char(':'), Qt::SkipEmptyParts);
        for (const QString &dir : dataDirs) {
            const QString icons = dir + QStringLiteral("/icons");
            // A folder already on the search path is not added a second time.
            if (!paths.contains(icons))
                paths << icons;
        }
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    }
    return true;
}

} // namespace

// The result is a null QIcon for an unknown symbol, and also when neither a theme name nor a style
// fallback yields an icon.
QIcon symbolIcon(const QString &symbol)
{
    // Thanks to the static initialiser, the theme setup runs exactly once, on the first call, and
    // before any lookup; the variable is kept only for that side effect.
    static const bool themeReady = ensureTheme();
    Q_UNUSED(themeReady);
    const auto found = choices().constFind(symbol);
    if (found == choices().constEnd())
        return {};
    // QIcon::fromTheme gives a null icon for a name the theme lacks, so the loop falls through to
    // the next name.
    for (const QString &name : found->themeNames) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            return icon;
    }
    // The style is asked only when the entry has a real fallback and an application object exists;
    // QApplication::style needs that object.
    if (found->fallback != QStyle::SP_CustomBase && qApp)
        return QApplication::style()->standardIcon(found->fallback);
    return {};
}
