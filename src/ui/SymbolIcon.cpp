#include "ui/SymbolIcon.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <QStyle>

namespace {

struct IconChoice {
    // Freedesktop names, best first. The monochrome "-symbolic" rendering of the first one the
    // installed theme has is used; without any, the full-colour theme icon.
    QStringList themeNames;
    QStyle::StandardPixmap fallback = QStyle::SP_CustomBase; // SP_CustomBase: none
};

const QHash<QString, IconChoice> &choices()
{
    using S = QStyle;
    auto names = [](std::initializer_list<const char *> list) {
        QStringList result;
        for (const char *name : list)
            result << QString::fromLatin1(name);
        return result;
    };
    static const QHash<QString, IconChoice> table = {
        // Sections and catalogue definitions.
        {QStringLiteral("square.grid.2x2"), {names({"view-app-grid", "view-grid", "go-home"})}},
        {QStringLiteral("doc.text"),
         {names({"x-office-document", "text-x-generic"}), S::SP_FileIcon}},
        {QStringLiteral("doc"), {names({"text-x-generic", "x-office-document"}), S::SP_FileIcon}},
        {QStringLiteral("calendar"), {names({"x-office-calendar", "appointment-new"})}},
        {QStringLiteral("map"), {names({"mark-location", "find-location"})}},
        {QStringLiteral("flag"), {names({"emoji-flags", "starred"})}},
        {QStringLiteral("building.2"), {names({"find-location", "user-home"})}},
        {QStringLiteral("clock"), {names({"preferences-system-time", "appointment-soon"})}},
        {QStringLiteral("checklist"), {names({"checkbox-checked", "task-due"})}},
        {QStringLiteral("list.bullet"), {names({"view-list-bullet", "format-justify-left"})}},
        {QStringLiteral("person.2"), {names({"system-users"})}},
        {QStringLiteral("person.3"), {names({"system-users"})}},
        {QStringLiteral("airplane"), {names({"airplane-mode", "mail-send"})}},
        {QStringLiteral("bed.double"), {names({"weather-clear-night", "user-home"})}},
        {QStringLiteral("key"), {names({"dialog-password", "channel-secure"})}},
        {QStringLiteral("envelope"), {names({"mail-unread", "mail-message-new"})}},
        {QStringLiteral("envelope.open"), {names({"mail-message-new", "mail-read"})}},
        {QStringLiteral("shippingbox"), {names({"package-x-generic"})}},
        {QStringLiteral("guitars"), {names({"audio-input-microphone", "audio-speakers"})}},
        {QStringLiteral("folder"), {names({"folder"}), S::SP_DirIcon}},
        {QStringLiteral("arrow.left.arrow.right"),
         {names({"object-flip-horizontal", "media-playlist-shuffle"})}},
        {QStringLiteral("list.clipboard"), {names({"edit-paste"})}},
        {QStringLiteral("music.note"), {names({"audio-x-generic", "emblem-music"})}},
        {QStringLiteral("music.note.list"),
         {names({"media-playlist-consecutive", "view-list-ordered"})}},
        {QStringLiteral("dollarsign.circle"),
         {names({"accessories-calculator", "x-office-spreadsheet"})}},
        {QStringLiteral("banknote"), {names({"accessories-calculator", "x-office-spreadsheet"})}},
        {QStringLiteral("tablecells"), {names({"x-office-spreadsheet"})}},
        {QStringLiteral("signature"), {names({"document-edit", "accessories-text-editor"})}},
        {QStringLiteral("receipt"), {names({"emblem-documents", "text-x-generic"})}},
        {QStringLiteral("bubble.left.and.bubble.right"),
         {names({"chat-message-new", "mail-reply-all"})}},
        {QStringLiteral("bell"), {names({"preferences-system-notifications"})}},
        {QStringLiteral("tag"), {names({"bookmark-new", "user-bookmarks"})}},
        {QStringLiteral("text.alignleft"), {names({"format-justify-left"})}},
        {QStringLiteral("person.2.badge.gearshape"),
         {names({"preferences-system", "emblem-system"})}},
        {QStringLiteral("person.crop.circle"), {names({"avatar-default", "user-info"})}},
        {QStringLiteral("person.badge.key"), {names({"user-info", "dialog-password"})}},
        {QStringLiteral("shield"), {names({"security-high"})}},
        {QStringLiteral("arrow.triangle.2.circlepath"),
         {names({"emblem-synchronizing", "view-refresh"}), S::SP_BrowserReload}},
        // The shell and the shared pages.
        {QStringLiteral("arrow.clockwise"), {names({"view-refresh"}), S::SP_BrowserReload}},
        {QStringLiteral("lock"), {names({"changes-prevent", "system-lock-screen"})}},
        {QStringLiteral("eye"), {names({"view-reveal", "document-print-preview"})}},
        {QStringLiteral("checkmark"),
         {names({"object-select", "emblem-ok"}), S::SP_DialogApplyButton}},
        {QStringLiteral("chevron.up.chevron.down"),
         {names({"pan-down", "go-down"}), S::SP_ArrowDown}},
        {QStringLiteral("chevron.up"), {names({"pan-up", "go-up"}), S::SP_ArrowUp}},
        {QStringLiteral("chevron.right"), {names({"pan-end", "go-next"}), S::SP_ArrowRight}},
        {QStringLiteral("chevron.left"), {names({"pan-start", "go-previous"}), S::SP_ArrowLeft}},
        {QStringLiteral("chevron.down"), {names({"pan-down", "go-down"}), S::SP_ArrowDown}},
        {QStringLiteral("ellipsis.circle"), {names({"view-more-horizontal", "view-more"})}},
        {QStringLiteral("questionmark.circle"),
         {names({"help-browser", "help-contents"}), S::SP_DialogHelpButton}},
        {QStringLiteral("arrow.up.right.square"), {names({"send-to", "web-browser"})}},
        {QStringLiteral("rectangle.portrait.and.arrow.right"),
         {names({"system-log-out", "application-exit"})}},
        {QStringLiteral("macwindow"), {names({"computer", "video-display"}), S::SP_ComputerIcon}},
        {QStringLiteral("calendar.badge.plus"), {names({"appointment-new", "x-office-calendar"})}},
        {QStringLiteral("plus.rectangle.on.folder"), {names({"folder-new", "list-add"})}},
        {QStringLiteral("plus"), {names({"list-add", "add"})}},
        {QStringLiteral("pencil.and.list.clipboard"), {names({"document-edit", "edit-paste"})}},
        {QStringLiteral("point.topleft.down.curvedto.point.bottomright.up"),
         {names({"find-location", "mark-location"})}},
        // Actions, notices and record pieces.
        {QStringLiteral("pencil"), {names({"document-edit", "accessories-text-editor"})}},
        {QStringLiteral("trash"), {names({"user-trash", "edit-delete"}), S::SP_TrashIcon}},
        {QStringLiteral("exclamationmark.triangle"),
         {names({"dialog-warning"}), S::SP_MessageBoxWarning}},
        {QStringLiteral("exclamationmark.circle"),
         {names({"dialog-error", "dialog-warning"}), S::SP_MessageBoxCritical}},
        {QStringLiteral("checkmark.circle"),
         {names({"emblem-ok", "object-select"}), S::SP_DialogApplyButton}},
        {QStringLiteral("checkmark.circle.fill"),
         {names({"emblem-default", "emblem-ok"}), S::SP_DialogApplyButton}},
        {QStringLiteral("minus.circle"), {names({"list-remove", "edit-delete"})}},
        {QStringLiteral("link"), {names({"insert-link", "emblem-symbolic-link"})}},
        {QStringLiteral("globe"), {names({"web-browser", "applications-internet"})}},
        {QStringLiteral("truck.box"), {names({"package-x-generic"})}},
        {QStringLiteral("mappin.circle.fill"), {names({"mark-location", "find-location"})}},
        {QStringLiteral("ellipsis"), {names({"view-more-horizontal", "view-more"})}},
        {QStringLiteral("circle.inset.filled"), {names({"radio-checked", "media-record"})}},
        {QStringLiteral("sun.max"), {names({"weather-clear", "display-brightness"})}},
    };
    return table;
}

QStringList iconRoots()
{
    QStringList roots = QIcon::themeSearchPaths();
    const QStringList dataDirs =
        qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"))
            .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &dir : dataDirs) {
        const QString icons = dir + QStringLiteral("/icons");
        if (!roots.contains(icons))
            roots << icons;
    }
    return roots;
}

bool ensureTheme()
{
    // Without a desktop session Qt knows no theme and looks only in its own resources;
    // Adwaita comes with the toolkit's dependencies on this platform.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
        QIcon::setThemeSearchPaths(iconRoots());
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    }
    return true;
}

// The theme's pre-rendered monochrome icons ("<name>-symbolic.symbolic.png" in its fixed-size
// folders), by name. Qt's theme lookup does not read these files, and without an SVG plugin
// the scalable ones are out of reach, so they are indexed once here.
const QHash<QString, QList<QPair<int, QString>>> &symbolicFiles()
{
    static const QHash<QString, QList<QPair<int, QString>>> index = [] {
        QHash<QString, QList<QPair<int, QString>>> found;
        const QRegularExpression sizeDir(QStringLiteral("^(\\d+)x\\1$"));
        const QString suffix = QStringLiteral("-symbolic.symbolic.png");
        for (const QString &root : iconRoots()) {
            const QString themeDir = root + QLatin1Char('/') + QIcon::themeName();
            const QStringList sizes = QDir(themeDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QString &size : sizes) {
                const QRegularExpressionMatch match = sizeDir.match(size);
                if (!match.hasMatch())
                    continue;
                const int pixels = match.captured(1).toInt();
                QDirIterator files(themeDir + QLatin1Char('/') + size, {QLatin1Char('*') + suffix},
                                   QDir::Files, QDirIterator::Subdirectories);
                while (files.hasNext()) {
                    const QString path = files.next();
                    QString name = files.fileName();
                    name.chop(suffix.size());
                    auto &list = found[name];
                    const bool known =
                        std::any_of(list.cbegin(), list.cend(),
                                    [pixels](const auto &e) { return e.first == pixels; });
                    if (!known)
                        list.append({pixels, path});
                }
            }
            if (!found.isEmpty())
                break; // the first root that has the theme wins, as in Qt's own lookup
        }
        return found;
    }();
    return index;
}

QPixmap tinted(const QPixmap &mask, const QColor &color)
{
    QPixmap result(mask.size());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawPixmap(0, 0, mask);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    return result;
}

QIcon symbolicIcon(const QString &name)
{
    const auto found = symbolicFiles().constFind(name);
    if (found == symbolicFiles().constEnd())
        return {};
    const QPalette palette = qApp ? QApplication::palette() : QPalette();
    QColor ink = palette.color(QPalette::WindowText);
    ink.setAlphaF(0.8f);
    const QColor selected = palette.color(QPalette::HighlightedText);
    QIcon icon;
    for (const auto &[pixels, path] : *found) {
        const QPixmap mask(path);
        if (mask.isNull())
            continue;
        icon.addPixmap(tinted(mask, ink), QIcon::Normal);
        icon.addPixmap(tinted(mask, ink), QIcon::Active);
        // On a highlighted row the symbol takes the row's text colour.
        icon.addPixmap(tinted(mask, selected), QIcon::Selected);
    }
    return icon;
}

} // namespace

QIcon symbolIcon(const QString &symbol)
{
    static const bool themeReady = ensureTheme();
    Q_UNUSED(themeReady);
    static QHash<QString, QIcon> made;
    if (const auto cached = made.constFind(symbol); cached != made.constEnd())
        return *cached;
    const auto found = choices().constFind(symbol);
    if (found == choices().constEnd())
        return {};
    QIcon icon;
    for (const QString &name : found->themeNames) {
        icon = symbolicIcon(name);
        if (!icon.isNull())
            break;
    }
    for (qsizetype i = 0; icon.isNull() && i < found->themeNames.size(); ++i)
        icon = QIcon::fromTheme(found->themeNames.at(i));
    if (icon.isNull() && found->fallback != QStyle::SP_CustomBase && qApp)
        icon = QApplication::style()->standardIcon(found->fallback);
    made.insert(symbol, icon);
    return icon;
}

bool knowsSymbol(const QString &symbol)
{
    return choices().contains(symbol);
}
