// The token vault against a real Secret Service (run inside scripts/with-secret-service), and
// without any (its own ctest entry, with no session bus).

#include "support/AwaitSync.h"
#include "api/TokenVault.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Keyring tests run in three setups: the write/read and per-address tests need a private bus and
// skip otherwise; the no-bus test skips whenever a bus exists; the account-name and in-memory
// tests run anywhere. HOME and the XDG directories are pointed at m_home in initTestCase, so
// filesUnder(m_home) catches any plain-text fallback the vault might write.
class TokenVaultTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // The trailing slash matters: accountNames hashes this exact string, so changing the URL also
    // changes the expected account.
    const QUrl m_server{QStringLiteral("https://tolvan.test/api/")};

    // Only the exact value "1" counts; any other value, or an unset variable, reads as false.
    static bool inPrivateKeyring() { return qEnvironmentVariable("OPLO_IN_PRIVATE_BUS") == "1"; }

    // Never touch the keyring of the person running the tests. (A QSKIP only leaves the
    // function it is in, so the tests skip themselves on this answer.)
    static bool havePrivateKeyring()
    {
        // Both the flag and a session bus address are needed, so a set flag with no bus still
        // skips.
        return inPrivateKeyring() && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
    }

    // How many items the Secret Service holds for this service and account.
    static int storedItems(const QUrl &server)
    {
        // secret-tool is optional; -1 tells callers to skip the item-count checks rather than
        // fail.
        const QString tool = QStandardPaths::findExecutable("secret-tool");
        if (tool.isEmpty())
            return -1;
        QProcess process;
        // Items are matched on two attributes: server holds the vault's service name and user
        // holds the hashed account for this URL.
        process.start(tool, {"search", "--all", "server", TokenVault::service(), "user",
                             TokenVault::account(server)});
        // The result of the 5-second wait is not checked, so a slow or failed run just yields less
        // output to count.
        process.waitForFinished(5000);
        // One item is counted per "secret = " found in stderr and stdout together.
        return int(
            QString::fromUtf8(process.readAllStandardError() + process.readAllStandardOutput())
                .count(QStringLiteral("secret = ")));
    }

    static QStringList filesUnder(const QString &root)
    {
        QStringList files;
        // Hidden and system files are included and subdirectories are searched, so a dotfile deep
        // under HOME is found; directories themselves are not listed, so an empty config folder
        // does not count.
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        return files;
    }

private slots:
    void initTestCase()
    {
        // If the temporary directory could not be made, the tests stop here instead of pointing
        // HOME at a bad path.
        QVERIFY(m_home.isValid());
        // Anything written to a file (a plain-text fallback) would land here.
        qputenv("HOME", m_home.path().toUtf8());
        // The XDG paths are set to subfolders of the same temporary home; the folders need not
        // exist.
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
    }

    void accountNames()
    {
        // The account is the lowercase hex SHA-256 of the full URL text, so the scheme, host and
        // path all feed into it.
        const QString account = TokenVault::account(m_server);
        QCOMPARE(account, QString::fromLatin1(QCryptographicHash::hash("https://tolvan.test/api/",
                                                                       QCryptographicHash::Sha256)
                                                  .toHex()));
        // 32 hash bytes give 64 hex characters.
        QCOMPARE(account.size(), 64);
        QCOMPARE(account, account.toLower());
        QVERIFY(account != TokenVault::account(QUrl("https://tolvan.test/api/v2/")));
        QVERIFY(account != TokenVault::account(QUrl("http://tolvan.test/api/")));
        QCOMPARE(TokenVault::service(), QStringLiteral(OPLO_APP_ID));
    }

    void writeReadUpdateDelete()
    {
        if (!havePrivateKeyring())
            QSKIP("needs scripts/with-secret-service (a private, unlocked Secret Service)");
        TokenVault vault(m_server);
        // Starts empty because the private keyring holds no item for m_server; the test removes
        // its own item at the end.
        QCOMPARE(awaitSync(vault.read(), 10000), std::optional<QString>());
        awaitSync(vault.write("first-token"), 10000);
        QCOMPARE(awaitSync(vault.read(), 10000), std::optional<QString>("first-token"));
        awaitSync(vault.write("second-tökén"), 10000);
        QCOMPARE(awaitSync(vault.read(), 10000), std::optional<QString>("second-tökén"));
        const int items = storedItems(m_server);
        if (items >= 0)
            QCOMPARE(items, 1); // updated in place, not a second item
        awaitSync(vault.remove(), 10000);
        QCOMPARE(awaitSync(vault.read(), 10000), std::optional<QString>());
        awaitSync(vault.remove(), 10000); // deleting twice succeeds
        if (items >= 0)
            QCOMPARE(storedItems(m_server), 0);
        // A keyring write must leave no file under the temporary HOME.
        QVERIFY(filesUnder(m_home.path()).isEmpty());
    }

    void eachAddressHasItsOwnToken()
    {
        if (!havePrivateKeyring())
            QSKIP("needs scripts/with-secret-service (a private, unlocked Secret Service)");
        TokenVault a(QUrl("https://tolvan.test/api/"));
        TokenVault b(QUrl("https://tolvan.test/api/v2/"));
        TokenVault c(QUrl("http://localhost/api/"));
        // Only a and b are written; c differs in both scheme and host, so reading it must find
        // nothing.
        awaitSync(a.write("A"), 10000);
        awaitSync(b.write("B"), 10000);
        QCOMPARE(awaitSync(a.read(), 10000), std::optional<QString>("A"));
        QCOMPARE(awaitSync(b.read(), 10000), std::optional<QString>("B"));
        QCOMPARE(awaitSync(c.read(), 10000), std::optional<QString>());
        awaitSync(a.remove(), 10000);
        // Removing a leaves b's item in place.
        QCOMPARE(awaitSync(b.read(), 10000), std::optional<QString>("B"));
        awaitSync(b.remove(), 10000);
    }

    // Its own ctest entry runs this with no session bus at all.
    void noSecretServiceFailsWithVaultError()
    {
        // With a bus present this test cannot show the failure path, so it steps aside.
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("runs without a session bus (the keyring_unavailable test)");
        TokenVault vault(m_server);
        // Every one of write, read and remove must fail with VaultError; none may fall back to
        // another store.
        QVERIFY_THROWS_EXCEPTION(VaultError, awaitSync(vault.write("token"), 10000));
        QVERIFY_THROWS_EXCEPTION(VaultError, awaitSync(vault.read(), 10000));
        QVERIFY_THROWS_EXCEPTION(VaultError, awaitSync(vault.remove(), 10000));
        // On failure the message lists the files that were found.
        QVERIFY2(filesUnder(m_home.path()).isEmpty(),
                 qPrintable(filesUnder(m_home.path()).join(", ")));
        try {
            awaitSync(vault.write("token"), 10000);
        } catch (const VaultError &error) {
            QCOMPARE(
                error.errorDescription(),
                QStringLiteral(
                    "Couldn\u2019t access the system keyring. Unlock your keyring and try again."));
            // what() must return the same text in UTF-8, so the curly apostrophe survives the
            // round trip.
            QCOMPARE(QString::fromUtf8(error.what()), error.errorDescription());
        }
    }

    void inMemoryVault()
    {
        InMemoryVault vault;
        QCOMPARE(awaitSync(vault.read()), std::optional<QString>());
        awaitSync(vault.write("t"));
        QCOMPARE(awaitSync(vault.read()), std::optional<QString>("t"));
        awaitSync(vault.remove());
        awaitSync(vault.remove());
        QCOMPARE(vault.token, std::optional<QString>());
        vault.failWrites = true;
        QVERIFY_THROWS_EXCEPTION(VaultError, awaitSync(vault.write("x")));
        // writes is 2: the successful "t" and the failed "x" both count, while the two removes do
        // not.
        QCOMPARE(vault.writes, 2);
    }
};

QTEST_GUILESS_MAIN(TokenVaultTest)

#include "test_TokenVault.moc"
