/*
 * Checks choosing and loading files for upload. chooseFile asks a FileChooser once and gives
 * nothing when it answers nothing, or else a LocalUpload with the file's name, MIME type and
 * bytes. loadUpload takes files up to maxUploadBytes and picks the MIME type from the name's
 * extension alone. It throws FileError for directories, missing paths, devices, FIFOs and
 * unreadable files.
 */
#include "ApiTestUtil.h"
#include "api/FileTransfers.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Answers choosePath with whatever `answer` holds (none by default, as a cancelled choice would
// give) and counts how often it was asked.
struct ScriptedChooser : FileChooser {
    std::optional<QString> answer;
    int asked = 0;
    std::optional<QString> choosePath() override
    {
        ++asked;
        return answer;
    }
};

// Makes a file of `size` bytes by resizing it, with no data written; if that fails, qFatal stops
// the whole run, since no check after it could mean anything.
QString makeFile(const QTemporaryDir &dir, const QString &name, qint64 size)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        qFatal("cannot make a test file");
    return path;
}
} // namespace

class FileTransfersTest : public QObject {
    Q_OBJECT

private slots:
    void cancelGivesNone()
    {
        ScriptedChooser chooser;
        QVERIFY(!FileTransfers::chooseFile(chooser).has_value());
        // Asked exactly once: a cancel is not followed by a second ask.
        QCOMPARE(chooser.asked, 1);
    }

    void readsTheChosenFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Day sheet.pdf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.7 x");
        file.close();
        ScriptedChooser chooser;
        chooser.answer = path;
        const auto upload = FileTransfers::chooseFile(chooser);
        QVERIFY(upload);
        QCOMPARE(upload->name, QStringLiteral("Day sheet.pdf"));
        QCOMPARE(upload->mimeType, QStringLiteral("application/pdf"));
        QCOMPARE(upload->data, QByteArray("%PDF-1.7 x"));
    }

    void sizeLimit()
    {
        QTemporaryDir dir;
        // A file exactly at the limit loads whole; one byte more gives the validation error below.
        const LocalUpload exact =
            FileTransfers::loadUpload(makeFile(dir, "exact.bin", FileTransfers::maxUploadBytes));
        QCOMPARE(exact.data.size(), FileTransfers::maxUploadBytes);
        // loadUpload is wrapped in a coroutine only so that apiError can catch what it throws and
        // compare it.
        QCOMPARE(apiError([](QString path) -> QCoro::Task<> {
                     FileTransfers::loadUpload(path);
                     co_return;
                 }(makeFile(dir, "over.bin", FileTransfers::maxUploadBytes + 1))),
                 APIError::validation(QStringLiteral("Choose a file of 100 MB or less.")));
    }

    void mimeTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mimeType");
        QTest::newRow("pdf") << "a.pdf"
                             << "application/pdf";
        QTest::newRow("upper-case extension") << "A.PNG"
                                              << "image/png";
        QTest::newRow("jpeg") << "photo.jpg"
                              << "image/jpeg";
        QTest::newRow("no extension") << "README"
                                      << "application/octet-stream";
        QTest::newRow("unknown extension") << "x.zzqqy"
                                           << "application/octet-stream";
        // "fake" has no extension, and its PDF content is not looked at.
        QTest::newRow("content does not count") << "fake"
                                                << "application/octet-stream";
    }
    void mimeTypes()
    {
        QFETCH(QString, name);
        QFETCH(QString, mimeType);
        QTemporaryDir dir;
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n"); // a PDF signature, to show the name decides
        file.close();
        QCOMPARE(FileTransfers::loadUpload(file.fileName()).mimeType, mimeType);
    }

    void notARegularFile()
    {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(FileError, FileTransfers::loadUpload(dir.path()));
        QVERIFY_THROWS_EXCEPTION(FileError, FileTransfers::loadUpload(dir.filePath("missing")));
        // A device reads forever and has no size: refused before any read.
        QVERIFY_THROWS_EXCEPTION(FileError, FileTransfers::loadUpload("/dev/zero"));
        const QString fifo = dir.filePath("pipe");
        // mkfifo must succeed (0), or the check below would test a missing path rather than a
        // FIFO.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY_THROWS_EXCEPTION(FileError, FileTransfers::loadUpload(fifo));
    }

    void unreadableFile()
    {
        // root reads files whatever their permissions, so an unreadable file can't be made.
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        QTemporaryDir dir;
        const QString path = makeFile(dir, "secret.txt", 3);
        // Leaves only the owner's write bit, taking away every read permission.
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        QVERIFY_THROWS_EXCEPTION(FileError, FileTransfers::loadUpload(path));
    }
};

QObject *makeFileTransfersTest()
{
    return new FileTransfersTest;
}

#include "test_FileTransfers.moc"
