#include "ui/SymbolIcon.h"
#include "ui/PngFile.h"
#include "ui/SymbolAtlas.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIconEngine>
#include <QImage>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QResource>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cstring>
#include <optional>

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
// folders). Qt's theme lookup does not read these files, and without an SVG plugin the scalable
// ones are out of reach, so they are found here: only the names asked for, and only at the
// sizes painted (a few file checks each), never by listing the whole theme.
class SymbolicFiles {
public:
    struct Found {
        QString path;
        int pixels = 0;
        QString name;
    };

    // The program's: from the build's atlas while the theme is the one it read.
    static SymbolicFiles &instance()
    {
        static SymbolicFiles files(SymbolAtlas::built());
        return files;
    }

    explicit SymbolicFiles(const SymbolAtlas *atlas)
    {
        if (atlas && atlas->theme == QIcon::themeName() && !atlas->sizes.isEmpty()) {
            m_atlas = atlas;
            m_themeDir = atlas->themeDir;
            m_sizes = atlas->sizes;
            return;
        }
        // The first root that holds the theme wins, as in Qt's own lookup.
        for (const QString &root : iconRoots()) {
            const QDir theme(root + QLatin1Char('/') + QIcon::themeName());
            const QStringList sizes = theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QString &size : sizes) {
                if (const int pixels = squareSize(size); pixels > 0)
                    m_sizes.append(pixels);
            }
            if (!m_sizes.isEmpty()) {
                m_themeDir = theme.path();
                break;
            }
        }
        std::sort(m_sizes.begin(), m_sizes.end());
    }

    const QString &themeDir() const { return m_themeDir; }
    const QList<int> &sizes() const { return m_sizes; }

    // The mask of a file found: from the atlas when it holds it, else read from the file.
    QImage mask(const Found &found) const
    {
        if (m_atlas) {
            const auto entry = m_atlas->entries.constFind(found.name);
            if (entry != m_atlas->entries.cend()) {
                if (QImage kept = m_atlas->mask(*entry, found.pixels); !kept.isNull())
                    return kept;
            }
        }
        // Symbols are drawn a few hundred pixels at most.
        return readPngFile(found.path, 1024);
    }

    // The file of `name` at `pixels`, else at the next larger size the theme has, else at the
    // largest smaller one; none when the theme has no such symbol.
    std::optional<Found> find(const QString &name, int pixels)
    {
        const auto cached = m_found.constFind({name, pixels});
        if (cached != m_found.cend())
            return *cached;
        std::optional<Found> found;
        const auto firstLarger = std::lower_bound(m_sizes.cbegin(), m_sizes.cend(), pixels);
        for (auto it = firstLarger; !found && it != m_sizes.cend(); ++it)
            found = at(name, *it);
        for (auto it = firstLarger; !found && it != m_sizes.cbegin();)
            found = at(name, *--it);
        m_found.insert({name, pixels}, found);
        return found;
    }

    // The file of `name` at exactly `pixels`, if the theme has one.
    std::optional<Found> at(const QString &name, int pixels)
    {
        if (m_atlas) {
            const auto entry = m_atlas->entries.constFind(name);
            if (entry != m_atlas->entries.cend()) {
                const qsizetype index = m_sizes.indexOf(pixels);
                if (index < 0 || index >= 32 || !(entry->sizes & (quint32(1) << index)))
                    return std::nullopt;
                return Found{pathOf(name, pixels, entry->folder), pixels, name};
            }
        }
        return lookFor(name, pixels);
    }

    // The folder a file found lies in.
    static QString folderOf(const Found &found)
    {
        return QFileInfo(found.path).dir().dirName();
    }

private:
    // The side of a fixed-size folder's name ("24x24"), else 0 ("scalable", "24x24@2").
    static int squareSize(QStringView folder)
    {
        const qsizetype x = folder.indexOf(QLatin1Char('x'));
        if (x <= 0 || folder.left(x) != folder.mid(x + 1))
            return 0;
        bool number = false;
        const int side = folder.left(x).toInt(&number);
        return number && folder.left(x).front().isDigit() ? side : 0;
    }

    QString pathOf(const QString &name, int pixels, const QString &folder) const
    {
        return m_themeDir + QLatin1Char('/') + QString::number(pixels) + QLatin1Char('x') +
               QString::number(pixels) + QLatin1Char('/') + folder + QLatin1Char('/') + name +
               QStringLiteral("-symbolic.symbolic.png");
    }

    std::optional<Found> lookFor(const QString &name, int pixels)
    {
        const QString sizeDir = m_themeDir + QLatin1Char('/') + QString::number(pixels) +
                                QLatin1Char('x') + QString::number(pixels) + QLatin1Char('/');
        const QString file = name + QStringLiteral("-symbolic.symbolic.png");
        // A symbol usually sits in the same folder ("actions", "status", ...) at every size,
        // and most sit where their name's kind says.
        const auto found = m_contextOf.constFind(name);
        const QString known = found != m_contextOf.cend() ? *found : likelyFolder(name);
        if (QFileInfo::exists(sizeDir + known + QLatin1Char('/') + file)) {
            m_contextOf.insert(name, known);
            return Found{sizeDir + known + QLatin1Char('/') + file, pixels, name};
        }
        // Found before in a folder that this size lacks it in: this size has no such file.
        if (found != m_contextOf.cend())
            return std::nullopt;
        auto contexts = m_contexts.find(pixels);
        if (contexts == m_contexts.end())
            contexts = m_contexts.insert(
                pixels, QDir(sizeDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot));
        // Folders that held symbols before are tried first: most symbols sit in a few of them.
        QStringList order = *contexts;
        std::stable_sort(order.begin(), order.end(), [this](const QString &a, const QString &b) {
            return m_hits.value(a) > m_hits.value(b);
        });
        for (const QString &context : std::as_const(order)) {
            const QString path = sizeDir + context + QLatin1Char('/') + file;
            if (context != known && QFileInfo::exists(path)) {
                m_contextOf.insert(name, context);
                ++m_hits[context];
                return Found{path, pixels, name};
            }
        }
        return std::nullopt;
    }

    // The folder the freedesktop naming puts `name` in, tried before any other: one file
    // check finds most symbols, where trying folder by folder took about nine.
    static QString likelyFolder(const QString &name)
    {
        static const std::pair<QLatin1StringView, QLatin1StringView> kinds[] = {
            {QLatin1StringView("pan-"), QLatin1StringView("ui")},
            {QLatin1StringView("checkbox-"), QLatin1StringView("ui")},
            {QLatin1StringView("radio-"), QLatin1StringView("ui")},
            {QLatin1StringView("emblem-"), QLatin1StringView("emblems")},
            {QLatin1StringView("x-office-"), QLatin1StringView("mimetypes")},
            {QLatin1StringView("text-x-"), QLatin1StringView("mimetypes")},
            {QLatin1StringView("audio-x-"), QLatin1StringView("mimetypes")},
            {QLatin1StringView("package-x-"), QLatin1StringView("mimetypes")},
            {QLatin1StringView("dialog-"), QLatin1StringView("status")},
            {QLatin1StringView("avatar-"), QLatin1StringView("status")},
            {QLatin1StringView("security-"), QLatin1StringView("status")},
            {QLatin1StringView("weather-"), QLatin1StringView("status")},
            {QLatin1StringView("user-"), QLatin1StringView("places")},
            {QLatin1StringView("audio-"), QLatin1StringView("devices")},
        };
        for (const auto &[prefix, folder] : kinds)
            if (name.startsWith(prefix))
                return folder;
        return QStringLiteral("actions");
    }

    const SymbolAtlas *m_atlas = nullptr;
    QString m_themeDir;
    QList<int> m_sizes; // ascending
    QHash<int, QStringList> m_contexts;
    QHash<QString, QString> m_contextOf;
    QHash<QString, int> m_hits; // symbols found per folder name, at any size
    QHash<std::pair<QString, int>, std::optional<SymbolicFiles::Found>> m_found;
};

// `color` wherever the mask covers, at the mask's coverage times the colour's own alpha. Done
// on the pixels: a painter per icon costs more than the sixteen-pixel icon itself.
QPixmap tinted(const QImage &mask, const QColor &color)
{
    QImage image = mask.convertToFormat(QImage::Format_ARGB32);
    const QRgb ink = color.rgba();
    const int inkAlpha = qAlpha(ink);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] =
                qRgba(qRed(ink), qGreen(ink), qBlue(ink), (qAlpha(line[x]) * inkAlpha + 127) / 255);
    }
    return QPixmap::fromImage(std::move(image));
}

// A symbol drawn from the theme's monochrome file in the palette's text colour: the file of
// the size painted is read and tinted on first use and kept per (name, size, colour), so a
// list of forty icons painted at 16 pixels reads forty small files and nothing else.
class SymbolIconEngine : public QIconEngine {
public:
    explicit SymbolIconEngine(QString symbol) : m_symbol(std::move(symbol)) {}

    QIconEngine *clone() const override { return new SymbolIconEngine(m_symbol); }
    QString key() const override { return QStringLiteral("OploSymbol"); }
    QString iconName() override { return m_symbol; }
    bool isNull() override { return source().isNull(); }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const Source &from = source();
        if (!from.fallback.isNull())
            return from.fallback.actualSize(size, mode, state);
        const auto found = file(size);
        if (!found)
            return {};
        // Like a pixmap icon: scaled down to the size asked for, never up.
        const QSize natural(found->pixels, found->pixels);
        return natural.width() <= size.width() && natural.height() <= size.height()
                   ? natural
                   : natural.scaled(size, Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const Source &from = source();
        if (!from.fallback.isNull())
            return from.fallback.pixmap(size, mode, state);
        return tintedPixmap(size, mode);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        const Source &from = source();
        if (!from.fallback.isNull())
            return from.fallback.pixmap(size, scale, mode, state);
        QPixmap result = tintedPixmap(size * scale, mode);
        result.setDevicePixelRatio(scale);
        return result;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const Source &from = source();
        if (!from.fallback.isNull()) {
            from.fallback.paint(painter, rect, Qt::AlignCenter, mode, state);
            return;
        }
        const qreal scale = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const QPixmap drawn = scaledPixmap(rect.size(), mode, state, scale);
        if (!drawn.isNull())
            painter->drawPixmap(rect, drawn);
    }

private:
    // Where the symbol comes from, settled on first use: the first of its names the theme
    // has a monochrome file for, else the full-colour theme icon, else a standard style icon.
    struct Source {
        QString symbolic;
        QIcon fallback;
        bool isNull() const { return symbolic.isEmpty() && fallback.isNull(); }
    };

    const Source &source()
    {
        static QHash<QString, Source> settled;
        auto found = settled.find(m_symbol);
        if (found != settled.end())
            return *found;
        Source from;
        const auto choice = choices().constFind(m_symbol);
        if (choice != choices().cend()) {
            for (const QString &name : choice->themeNames) {
                if (SymbolicFiles::instance().find(name, 16)) {
                    from.symbolic = name;
                    break;
                }
            }
            for (qsizetype i = 0; from.isNull() && i < choice->themeNames.size(); ++i)
                from.fallback = QIcon::fromTheme(choice->themeNames.at(i));
            if (from.isNull() && choice->fallback != QStyle::SP_CustomBase && qApp)
                from.fallback = QApplication::style()->standardIcon(choice->fallback);
        }
        return *settled.insert(m_symbol, from);
    }

    std::optional<SymbolicFiles::Found> file(const QSize &size)
    {
        return SymbolicFiles::instance().find(source().symbolic,
                                              std::max(size.width(), size.height()));
    }

    QPixmap tintedPixmap(const QSize &size, QIcon::Mode mode)
    {
        const QPalette palette = qApp ? QApplication::palette() : QPalette();
        QColor ink = palette.color(QPalette::WindowText);
        ink.setAlphaF(0.8f);
        // On a highlighted row the symbol takes the row's text colour.
        if (mode == QIcon::Selected)
            ink = palette.color(QPalette::HighlightedText);
        return inked(size, ink, mode == QIcon::Disabled);
    }

public:
    // The symbolic file of the size painted, in `ink`: read and tinted once per symbol, size,
    // colour and state.
    QPixmap inked(const QSize &size, const QColor &ink, bool disabled)
    {
        if (size.isEmpty())
            return {};
        const QString cacheKey = m_symbol + QLatin1Char('@') + QString::number(size.width()) +
                                 QLatin1Char('x') + QString::number(size.height()) +
                                 QLatin1Char('#') + QString::number(ink.rgba(), 16) +
                                 (disabled ? QStringLiteral("d") : QString());
        static QHash<QString, QPixmap> made;
        if (const auto cached = made.constFind(cacheKey); cached != made.cend())
            return *cached;
        QPixmap result;
        if (const auto found = file(size)) {
            QImage mask = SymbolicFiles::instance().mask(*found);
            if (!mask.isNull()) {
                const QSize target = actualSize(size, QIcon::Normal, QIcon::Off);
                // Premultiplied, a smooth scale needs no painter; only the alpha is used.
                if (mask.size() != target)
                    mask = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                               .scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                result = tinted(mask, ink);
                if (disabled && qApp) {
                    QStyleOption option;
                    option.palette = QApplication::palette();
                    result = QApplication::style()->generatedIconPixmap(QIcon::Disabled, result,
                                                                        &option);
                }
            }
        }
        made.insert(cacheKey, result);
        return result;
    }

    // Whether the symbol comes from a full-colour icon rather than a symbolic file.
    bool fromFallback() { return !source().fallback.isNull(); }

private:
    QString m_symbol;
};

} // namespace

QIcon symbolIcon(const QString &symbol)
{
    static const bool themeReady = ensureTheme();
    Q_UNUSED(themeReady);
    static QHash<QString, QIcon> made;
    if (const auto cached = made.constFind(symbol); cached != made.constEnd())
        return *cached;
    if (!choices().contains(symbol))
        return {};
    // Nothing is read yet: the engine looks the symbol up when it is first measured or painted.
    return *made.insert(symbol, QIcon(new SymbolIconEngine(symbol)));
}

QPixmap symbolPixmap(const QString &symbol, int size, const QColor &color)
{
    const QIcon icon = symbolIcon(symbol);
    if (icon.isNull())
        return {};
    // An engine holds nothing but its symbol's name: what it reads and makes is kept for all.
    SymbolIconEngine engine(symbol);
    if (!engine.fromFallback())
        return engine.inked(QSize(size, size), color, false);
    // A full-colour stand-in is tinted whole, through its own alpha.
    QPixmap pixmap = icon.pixmap(size, size);
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

bool knowsSymbol(const QString &symbol)
{
    return choices().contains(symbol);
}

namespace {

constexpr char atlasMagic[8] = {'O', 'P', 'L', 'O', 'S', 'Y', 'M', '2'};

// The atlas's layout: the magic; the theme's name and folder; its sizes; then per name its
// name, folder, size bits and masks, each mask its side, width, height and alpha bytes. Texts
// are UTF-8 after their length; every number is 32 bits in this machine's order (the atlas
// is made where it is used).
class AtlasWriter {
public:
    void number(quint32 value) { m_bytes.append(reinterpret_cast<const char *>(&value), 4); }
    void text(const QString &value)
    {
        const QByteArray utf8 = value.toUtf8();
        number(quint32(utf8.size()));
        m_bytes.append(utf8);
    }
    void raw(const char *data, qsizetype size) { m_bytes.append(data, size); }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

class AtlasReader {
public:
    explicit AtlasReader(const QByteArray &bytes) : m_bytes(bytes) {}

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_bytes.size(); }
    qsizetype at() const { return m_at; }

    quint32 number()
    {
        quint32 value = 0;
        if (const char *data = take(4))
            std::memcpy(&value, data, 4);
        return value;
    }
    QString text()
    {
        const quint32 size = number();
        const char *data = take(size);
        return data ? QString::fromUtf8(data, qsizetype(size)) : QString();
    }
    const char *take(quint64 size)
    {
        if (!m_ok || size > quint64(m_bytes.size() - m_at)) {
            m_ok = false;
            return nullptr;
        }
        const char *data = m_bytes.constData() + m_at;
        m_at += qsizetype(size);
        return data;
    }

private:
    const QByteArray &m_bytes;
    qsizetype m_at = 0;
    bool m_ok = true;
};

} // namespace

SymbolAtlas SymbolAtlas::ofInstalledTheme()
{
    ensureTheme();
    SymbolicFiles files(nullptr);
    const QList<int> sizes = files.sizes().mid(0, 32); // one bit each
    QStringList names;
    for (const IconChoice &choice : choices()) {
        for (const QString &name : choice.themeNames) {
            if (!names.contains(name))
                names.append(name);
        }
    }
    // In name order, so the same theme gives the same bytes.
    std::sort(names.begin(), names.end());
    AtlasWriter out;
    out.raw(atlasMagic, sizeof atlasMagic);
    out.text(QIcon::themeName());
    out.text(files.themeDir());
    out.number(quint32(sizes.size()));
    for (const int side : sizes)
        out.number(quint32(side));
    out.number(quint32(names.size()));
    for (const QString &name : std::as_const(names)) {
        quint32 bits = 0;
        QString folder;
        QList<std::pair<int, QImage>> masks;
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            const auto found = files.at(name, sizes.at(i));
            if (!found)
                continue;
            bits |= quint32(1) << i;
            folder = SymbolicFiles::folderOf(*found);
            if (found->pixels > largestKept)
                continue;
            const QImage read = readPngFile(found->path, 1024);
            if (!read.isNull() && read.width() <= largestKept && read.height() <= largestKept)
                masks.append({found->pixels, read.convertToFormat(QImage::Format_Alpha8)});
        }
        out.text(name);
        out.text(folder);
        out.number(bits);
        out.number(quint32(masks.size()));
        for (const auto &[side, mask] : std::as_const(masks)) {
            out.number(quint32(side));
            out.number(quint32(mask.width()));
            out.number(quint32(mask.height()));
            for (int y = 0; y < mask.height(); ++y)
                out.raw(reinterpret_cast<const char *>(mask.constScanLine(y)), mask.width());
        }
    }
    return *read(out.bytes());
}

std::optional<SymbolAtlas> SymbolAtlas::read(const QByteArray &bytes)
{
    AtlasReader in(bytes);
    const char *magic = in.take(sizeof atlasMagic);
    if (!magic || std::memcmp(magic, atlasMagic, sizeof atlasMagic) != 0)
        return std::nullopt;
    SymbolAtlas atlas;
    atlas.bytes = bytes;
    atlas.theme = in.text();
    atlas.themeDir = in.text();
    const quint32 sizeCount = in.number();
    if (sizeCount > 32)
        return std::nullopt;
    for (quint32 i = 0; i < sizeCount && in.ok(); ++i)
        atlas.sizes.append(int(in.number()));
    if (!std::is_sorted(atlas.sizes.cbegin(), atlas.sizes.cend()))
        return std::nullopt;
    const quint32 count = in.number();
    for (quint32 i = 0; i < count && in.ok(); ++i) {
        const QString name = in.text();
        Entry entry;
        entry.folder = in.text();
        entry.sizes = in.number();
        const quint32 masks = in.number();
        for (quint32 m = 0; m < masks && in.ok(); ++m) {
            const qsizetype at = in.at();
            const int side = int(in.number());
            const quint32 width = in.number();
            const quint32 height = in.number();
            if (width == 0 || height == 0 || width > quint32(largestKept) ||
                height > quint32(largestKept))
                return std::nullopt;
            in.take(quint64(width) * height);
            entry.masks.append({side, at});
        }
        atlas.entries.insert(name, entry);
    }
    if (!in.ok() || !in.atEnd())
        return std::nullopt;
    return atlas;
}

QImage SymbolAtlas::mask(const Entry &entry, int side) const
{
    for (const auto &[kept, at] : entry.masks) {
        if (kept != side)
            continue;
        // Checked whole when the atlas was read.
        quint32 width = 0, height = 0;
        std::memcpy(&width, bytes.constData() + at + 4, 4);
        std::memcpy(&height, bytes.constData() + at + 8, 4);
        const auto *alpha = reinterpret_cast<const uchar *>(bytes.constData() + at + 12);
        // Copied out (a few hundred bytes) into rows of the alignment images keep.
        return QImage(alpha, int(width), int(height), int(width), QImage::Format_Alpha8).copy();
    }
    return {};
}

const SymbolAtlas *SymbolAtlas::built()
{
    static const std::optional<SymbolAtlas> atlas = []() -> std::optional<SymbolAtlas> {
        const QResource resource(QString::fromLatin1(resourcePath));
        if (!resource.isValid())
            return std::nullopt;
        // Uncompressed, the resource is read where it lies in the program.
        const QByteArray bytes =
            resource.compressionAlgorithm() == QResource::NoCompression
                ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                          qsizetype(resource.size()))
                : resource.uncompressedData();
        return read(bytes);
    }();
    return atlas ? &*atlas : nullptr;
}
