/*
 * Tests how the program reads its server address and version from an info JSON file, decides
 * whether startup builds an API client, spots the preview argument, and builds and opens web
 * links. Each file-based case writes its JSON into the test's temporary directory through infoFile
 * and hands that path to AppConfig, comparing the result with the expected text. Startup cases
 * pass a factory making a ScriptedTransport in place of a real transport. The broken-file case
 * also sends stderr into a file for the call, to check the message names the file.
 */
#include "app/AppConfig.h"
#include "ui/WebLink.h"
#include "api/APIError.h"
#include "support/ScriptedTransport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

class ConfigTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Numbers each file with a function-static counter so every row gets its own path
    // (Info-1.json, Info-2.json, …); the counter is shared by all instances and never reset. A
    // failed write stops the whole run with qFatal, since an absent file would quietly read as the
    // default.
    QString infoFile(const QByteArray &json)
    {
        static int n = 0;
        const QString path = m_dir.filePath(QStringLiteral("Info-%1.json").arg(++n));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        file.write(json);
        // The QFile closes as it leaves scope, so the bytes are on disk before the caller reads
        // the path.
        return path;
    }

private slots:
    // A key of the wrong type, or a root that is not an object, gives the fallback; a text value
    // is returned exactly as written, spaces and all.
    void baseAddressFromInfo_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        const QString fallback = AppConfig::defaultBaseAddress();
        QTest::newRow("no key") << QByteArray("{}") << fallback;
        QTest::newRow("number") << QByteArray("{\"TolvanAPIBaseURL\": 5}") << fallback;
        QTest::newRow("flag") << QByteArray("{\"TolvanAPIBaseURL\": true}") << fallback;
        QTest::newRow("null") << QByteArray("{\"TolvanAPIBaseURL\": null}") << fallback;
        QTest::newRow("not an object") << QByteArray("[\"https://a.test/\"]") << fallback;
        // A present key holding empty text is kept, not replaced by the fallback; startup then
        // refuses it, as the empty row of startupClient shows.
        QTest::newRow("empty text kept") << QByteArray("{\"TolvanAPIBaseURL\": \"\"}") << QString();
        QTest::newRow("text unchanged")
            << QByteArray("{\"TolvanAPIBaseURL\": \" http://x \"}") << QStringLiteral(" http://x ");
    }
    void baseAddressFromInfo()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(AppConfig::baseAddressText(infoFile(json)), expected);
    }

    // A broken file is not a missing one: it would send the program quietly to the public
    // server. The address is refused (the configuration message, sign-in refused) and the
    // terminal names the file.
    void brokenInfoRefusesTheAddress_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Each row is malformed JSON, unlike the absent file in missingInfoUsesDefault, which
        // gives the default address.
        QTest::newRow("trailing comma") << QByteArray("{\"TolvanAPIBaseURL\": \"https://a.test/\",}");
        QTest::newRow("cut short") << QByteArray("{\"TolvanAPIBaseURL\": \"https://a.te");
        QTest::newRow("empty file") << QByteArray();
    }
    void brokenInfoRefusesTheAddress()
    {
        QFETCH(QByteArray, json);
        const QString path = infoFile(json);
        QString said;
        const QString address = [&] {
            // stderr into a file for the call.
            const QString log = m_dir.filePath(QStringLiteral("stderr.txt"));
            // Flushed first so output already buffered does not land in the log.
            std::fflush(stderr);
            // The original stderr descriptor is kept so it can be put back after the call.
            const int saved = ::dup(2);
            const int into = ::open(QFile::encodeName(log).constData(),
                                    O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(into, 2);
            const QString text = AppConfig::baseAddressText(path);
            // Flushed again before restoring, or the message could still sit in the buffer and be
            // written to the real terminal instead.
            std::fflush(stderr);
            ::dup2(saved, 2);
            ::close(into);
            ::close(saved);
            QFile file(log);
            if (file.open(QIODevice::ReadOnly))
                said = QString::fromLocal8Bit(file.readAll());
            return text;
        }();
        QVERIFY2(said.contains(path), qPrintable(said));
        // The version still falls back to its default from a broken file; only the address is
        // refused.
        QCOMPARE(AppConfig::versionText(path), QStringLiteral("0.5.0"));
        // The text returned from the broken file goes into startup, which must build no client and
        // give the configuration message.
        const AppConfig::Startup startup =
            AppConfig::startup(address, {QStringLiteral("tolvan-oplo")},
                               [] { return std::make_shared<ScriptedTransport>(); });
        QVERIFY(!startup.api);
        QCOMPARE(startup.configurationError.value_or(QString()),
                 QStringLiteral("The Tolvan server address is invalid. Use HTTPS, or "
                                "localhost for development."));
    }

    void missingInfoUsesDefault()
    {
        QCOMPARE(AppConfig::baseAddressText(m_dir.filePath(QStringLiteral("absent.json"))),
                 QStringLiteral("https://api.tolvan.app/"));
        QCOMPARE(AppConfig::versionText(m_dir.filePath(QStringLiteral("absent.json"))),
                 QStringLiteral("0.5.0"));
        QCOMPARE(AppConfig::versionText(infoFile("{\"CFBundleShortVersionString\": 2}")),
                 QStringLiteral("0.5.0"));
        QCOMPARE(AppConfig::versionText(infoFile("{\"CFBundleShortVersionString\": \"1.2\"}")),
                 QStringLiteral("1.2"));
    }

    void startupClient_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("client");
        QTest::newRow("default") << AppConfig::defaultBaseAddress() << true;
        QTest::newRow("https with path") << QStringLiteral("https://api.example.com/v1") << true;
        QTest::newRow("http loopback") << QStringLiteral("http://127.0.0.1:8080/api/") << true;
        QTest::newRow("http localhost") << QStringLiteral("http://localhost/api/") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("unparsable") << QStringLiteral("https://exa mple.com/") << false;
        QTest::newRow("relative") << QStringLiteral("api.example.com/") << false;
        QTest::newRow("http elsewhere") << QStringLiteral("http://example.com/") << false;
        QTest::newRow("with user") << QStringLiteral("https://me@example.com/") << false;
    }
    void startupClient()
    {
        QFETCH(QString, address);
        QFETCH(bool, client);
        const AppConfig::Startup startup =
            AppConfig::startup(address, {QStringLiteral("tolvan-oplo")},
                               [] { return std::make_shared<ScriptedTransport>(); });
        QCOMPARE(startup.api.has_value(), client);
        if (client) {
            QVERIFY(!startup.configurationError);
        } else {
            QCOMPARE(startup.configurationError.value_or(QString()),
                     QStringLiteral("The Tolvan server address is invalid. Use HTTPS, or "
                                    "localhost for development."));
        }
    }

    void previewArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("preview");
        const QString program = QStringLiteral("tolvan-oplo");
        QTest::newRow("none") << QStringList{program} << false;
        QTest::newRow("exact") << QStringList{program, QStringLiteral("--preview")} << true;
        QTest::newRow("anywhere") << QStringList{program, QStringLiteral("-x"),
                                                 QStringLiteral("--preview"), QStringLiteral("y")}
                                  << true;
        // Only the exact, case-sensitive argument counts; a value, a longer word or other letter
        // case does not.
        QTest::newRow("with value") << QStringList{program, QStringLiteral("--preview=1")} << false;
        QTest::newRow("prefix only") << QStringList{program, QStringLiteral("--previews")} << false;
        QTest::newRow("letter case") << QStringList{program, QStringLiteral("--Preview")} << false;
    }
    void previewArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, preview);
        QCOMPARE(AppConfig::previewRequested(arguments), preview);
        // The preview flag does not hide a configuration message: both are kept.
        const AppConfig::Startup startup = AppConfig::startup(
            QString(), arguments, [] { return std::make_shared<ScriptedTransport>(); });
        QCOMPARE(startup.preview, preview);
        QVERIFY(startup.configurationError.has_value());
    }

    void servicePages_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("expected");
        QTest::newRow("api folder") << "https://tolvan.test/api/"
                                    << "register"
                                    << "https://tolvan.test/register";
        QTest::newRow("nested") << "https://h.test:8443/v1/api/"
                                << "user/profile"
                                << "https://h.test:8443/v1/user/profile";
        QTest::newRow("root") << "https://h.test/"
                              << "dashboard"
                              << "https://h.test/dashboard";
    }
    void servicePages()
    {
        QFETCH(QString, base);
        QFETCH(QString, page);
        QFETCH(QString, expected);
        QCOMPARE(WebLink::servicePage(QUrl(base), page).toString(), expected);
    }

    // Only http and https are openable; open refuses a file address and reports false.
    void linksOpenOnlyWebAddresses()
    {
        QVERIFY(WebLink::isOpenable(QUrl(QStringLiteral("https://tolvan.test/x"))));
        QVERIFY(WebLink::isOpenable(QUrl(QStringLiteral("http://tolvan.test/x"))));
        QVERIFY(!WebLink::isOpenable(QUrl(QStringLiteral("file:///etc/passwd"))));
        QVERIFY(!WebLink::isOpenable(QUrl(QStringLiteral("javascript:alert(1)"))));
        QVERIFY(!WebLink::isOpenable(QUrl(QStringLiteral("mailto:a@b.test"))));
        QVERIFY(!WebLink::open(QUrl(QStringLiteral("file:///etc/passwd"))));
    }
};

// The factory main lists among its test classes, so this class can be run alone by name.
QObject *makeConfigTest()
{
    return new ConfigTest;
}

#include "test_Config.moc"
