/*
 * Saves downloaded bytes to a path the user picks. `offer` turns the server's suggested name into
 * a proposed name, asks the installed chooser for a path, then writes through QSaveFile.
 * `fetchAndOffer` first awaits the store's download and then calls `offer`. The chooser is one
 * process-wide shared pointer; it defaults to the file dialog, and `setChooser` swaps it.
 */
#include "ui/SaveDownload.h"

#include "core/Async.h"
#include "store/OploStore.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

std::optional<QString> FileDialogSaveChooser::chooseSavePath(QWidget *parent,
                                                             const QString &proposedName)
{
    const QString folder = SaveDownload::startFolder(
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    // The start path joins the folder with the proposed name, so the dialog opens with that name
    // filled in.
    const QString path =
        QFileDialog::getSaveFileName(parent, QString(), QDir(folder).filePath(proposedName));
    // QFileDialog returns an empty string when the user cancels.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

namespace {
std::shared_ptr<SavePathChooser> &installed()
{
    static std::shared_ptr<SavePathChooser> chooser = std::make_shared<FileDialogSaveChooser>();
    return chooser;
}
} // namespace

namespace SaveDownload {

QString startFolder(const QString &downloads)
{
    // A Downloads folder the user never made is named all the same; the panel would then
    // open wherever the program was started.
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
        return downloads;
    return QDir::homePath();
}

SavePathChooser &chooser()
{
    return *installed();
}

void setChooser(std::shared_ptr<SavePathChooser> chooser)
{
    // Passing null restores the default, so `chooser()` never dereferences null.
    installed() = chooser ? std::move(chooser) : std::make_shared<FileDialogSaveChooser>();
}

QString proposedName(const QString &suggestedName)
{
    // Never let a server-suggested name carry a folder part into the panel.
    QString name = suggestedName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Backslashes are first turned into slashes, so "a\\b/c.pdf " becomes "c.pdf": the last
    // component, trimmed.
    name = name.section(QLatin1Char('/'), -1).trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("Tolvan-export.pdf");
    return name;
}

std::optional<QString> writeAtomically(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // On a short write the error is read before cancelWriting, and the file at `path` is left
    // untouched.
    if (file.write(data) != data.size()) {
        const QString message = file.errorString();
        file.cancelWriting();
        return message;
    }
    // Until commit succeeds, any existing file at `path` keeps its old contents.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

Result offer(QWidget *parent, const QByteArray &data, const QString &suggestedName)
{
    const std::optional<QString> path =
        chooser().chooseSavePath(parent, proposedName(suggestedName));
    // An empty path from a replaced chooser also counts as cancelled.
    if (!path || path->isEmpty())
        return {Outcome::Cancelled, {}, {}};
    if (const auto failure = writeAtomically(*path, data))
        return {Outcome::Failed, *path, *failure};
    return {Outcome::Saved, *path, {}};
}

Result offer(QWidget *parent, const DownloadedFile &file)
{
    return offer(parent, file.data, file.filename);
}

QCoro::Task<std::optional<QString>> fetchAndOffer(QWidget *parent, OploStore *store, QString path)
{
    // The QPointer turns null if `parent` is destroyed while the download is awaited.
    QPointer<QWidget> owner(parent);
    if (!store)
        co_return std::nullopt;
    DownloadedFile file;
    try {
        file = co_await store->download(path);
    } catch (...) {
        // Every exception is caught and turned into text, so the task itself never throws.
        co_return Async::errorMessage(std::current_exception());
    }
    if (!owner)
        co_return std::nullopt;
    const Result result = offer(owner, file);
    // Both Saved and Cancelled give no message.
    if (result.outcome == Outcome::Failed)
        co_return result.error;
    co_return std::nullopt;
}

} // namespace SaveDownload
