#pragma once

#include "api/DownloadedFile.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class OploStore;
class QWidget;

// Where a downloaded file goes: the save panel, behind an interface so tests choose the path.
class SavePathChooser {
public:
    virtual ~SavePathChooser() = default;
    // The chosen path, or none when the user cancelled.
    virtual std::optional<QString> chooseSavePath(QWidget *parent, const QString &proposedName) = 0;
};

// The real save panel (QFileDialog).
class FileDialogSaveChooser : public SavePathChooser {
public:
    std::optional<QString> chooseSavePath(QWidget *parent, const QString &proposedName) override;
};

namespace SaveDownload {
// The chooser every screen uses; tests replace it (null restores the save panel).
SavePathChooser &chooser();
void setChooser(std::shared_ptr<SavePathChooser> chooser);

// The folder the save panel opens in: the Downloads folder when it exists, else home.
QString startFolder(const QString &downloads);

// The name proposed in the panel: the last path component of the server's suggestion, else
// "Tolvan-export.pdf".
QString proposedName(const QString &suggestedName);

enum class Outcome { Saved, Cancelled, Failed };
struct Result {
    Outcome outcome = Outcome::Cancelled;
    QString path;  // where it was written
    QString error; // the failure's text, for the screen's error place
};

// Offers the bytes in the save panel and writes them atomically to the chosen path.
// Cancelling writes nothing.
Result offer(QWidget *parent, const QByteArray &data, const QString &suggestedName);
Result offer(QWidget *parent, const DownloadedFile &file);

// Downloads `path` through the store and offers the file as `offer` does. Never throws: gives
// the failure's text (the download's, empty for a cancelled request, or the write's), or none
// when the file was saved, the panel was cancelled, or `parent` went away meanwhile.
QCoro::Task<std::optional<QString>> fetchAndOffer(QWidget *parent, OploStore *store, QString path);

// Writes atomically (QSaveFile); returns the failure text, or none on success.
std::optional<QString> writeAtomically(const QString &path, const QByteArray &data);
} // namespace SaveDownload
