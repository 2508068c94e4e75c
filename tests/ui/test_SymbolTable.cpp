/*
 * Scans the program's sources for every symbol name handed to the icon lookup and checks that
 * knowsSymbol accepts each, along with every section symbol and bundled resource symbol, and
 * checks that no source file contains an emoji pictograph. symbolsInSources runs three
 * regular-expression scans over each .cpp and .h file (call arguments, symbol fields,
 * planning-line buttons), cuts each hit to an expression, and literalsIn keeps only the
 * symbol-shaped string literals in it. firstArgument supplies the expression for the call scan by
 * matching parentheses.
 */
#include "catalog/ResourceCatalog.h"
#include "catalog/SectionSymbol.h"
#include "core/OploSection.h"
#include "ui/SymbolIcon.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {
const QRegularExpression &literal()
{
    // A QStringLiteral whose text has no quote or backslash; group 1 is that text.
    static const QRegularExpression re(QStringLiteral("QStringLiteral\\(\"([^\"\\\\]*)\"\\)"));
    return re;
}

const QRegularExpression &symbolShape()
{
    // Lowercase start, then dot-separated lowercase or digit parts: "chevron.up" and "sun.max"
    // match, "Chevron" and "a..b" do not.
    static const QRegularExpression re(QStringLiteral("^[a-z][a-z0-9]*(\\.[a-z0-9]+)*$"));
    return re;
}

// The symbol-shaped literals of `expression`; of a choice ("a ? b : c") only the results, and
// no argument of a call inside it (a key read with `text("symbol")`).
QStringList literalsIn(QString expression)
{
    // Everything up to the first '?' is dropped, so literals in a choice's condition are never
    // counted.
    if (const qsizetype question = expression.indexOf(QLatin1Char('?')); question >= 0)
        expression = expression.mid(question + 1);
    QStringList out;
    for (auto it = literal().globalMatch(expression); it.hasNext();) {
        const auto match = it.next();
        const QString before = expression.left(match.capturedStart()).trimmed();
        // A literal right after '(' is an inner call's argument, found by checking the trimmed
        // text before it, and is skipped.
        if (before.endsWith(QLatin1Char('(')))
            continue;
        if (symbolShape().match(match.captured(1)).hasMatch())
            out << match.captured(1);
    }
    return out;
}

// The first argument of a call whose "(" is at `open`.
QString firstArgument(const QString &source, qsizetype open)
{
    // Counts nesting from the opening paren: a comma ends the argument only at depth 1, the
    // matching ')' ends it at depth 0. For "f(a(b,c), d)" it returns "a(b,c)"; unbalanced text
    // returns an empty string.
    int depth = 0;
    for (qsizetype i = open; i < source.size(); ++i) {
        const QChar ch = source.at(i);
        if (ch == u'(') {
            ++depth;
        } else if (ch == u')') {
            if (--depth == 0)
                return source.mid(open + 1, i - open - 1);
        } else if (ch == u',' && depth == 1) {
            return source.mid(open + 1, i - open - 1);
        }
    }
    return {};
}

// Every symbol name the sources hand to the icon lookup: the first argument of the calls that
// take one, values given to a `symbol` field, and the symbol of a planning line's button
// ({title, symbol, ...}).
QMap<QString, QString> symbolsInSources(const QString &root)
{
    static const QRegularExpression call(
        QStringLiteral("\\b(symbolIcon|symbolPixmap|symbolLabel|symbolButton|setSymbol|EmptyState)\\s*\\("));
    // The first character may not be ';' or '=', so comparisons such as "symbol == x" are not
    // taken for assignments.
    static const QRegularExpression field(QStringLiteral("\\bsymbol\\s*=([^;=][^;]*);"));
    static const QRegularExpression buttons(QStringLiteral("\\bbuttons\\s*=\\s*\\{(.*?)\\};"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // Captures the second element of a brace entry, the button's symbol literal after its title.
    static const QRegularExpression button(QStringLiteral(
        "\\{\\s*QStringLiteral\\(\"[^\"]*\"\\)\\s*,\\s*(QStringLiteral\\(\"[^\"]*\"\\))\\s*,"));
    QMap<QString, QString> found; // name -> the file that asks for it
    QDirIterator files(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // The lookup's own source is skipped, so its table entries are not counted as requests.
        if (path.endsWith(QLatin1String("ui/SymbolIcon.cpp")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(file.readAll());
        QStringList names;
        for (auto it = call.globalMatch(source); it.hasNext();) {
            const auto match = it.next();
            // capturedEnd() - 1 is the position of the call's '(' that firstArgument starts from.
            names << literalsIn(firstArgument(source, match.capturedEnd() - 1));
        }
        for (auto it = field.globalMatch(source); it.hasNext();)
            names << literalsIn(it.next().captured(1));
        for (auto list = buttons.globalMatch(source); list.hasNext();) {
            const QString entries = list.next().captured(1);
            for (auto it = button.globalMatch(entries); it.hasNext();)
                names << literalsIn(it.next().captured(1));
        }
        for (const QString &name : names)
            found.insert(name, path.mid(root.size() + 1));
    }
    return found;
}
} // namespace

class SymbolTableTest : public QObject {
    Q_OBJECT
private slots:
    void everySymbolAskedForHasAnEntry()
    {
        const QMap<QString, QString> used =
            symbolsInSources(QStringLiteral(OPLO_SOURCE_DIR "/src"));
        // The scan must see the calls it is meant to check.
        QVERIFY(used.contains(QStringLiteral("trash")));
        QVERIFY(used.contains(QStringLiteral("chevron.up")));
        QVERIFY(used.contains(QStringLiteral("sun.max")));
        QVERIFY(used.contains(QStringLiteral("chevron.down"))); // a planning line's button
        // The failure message names the symbol and the file that asks for it.
        for (auto it = used.cbegin(); it != used.cend(); ++it)
            QVERIFY2(knowsSymbol(it.key()),
                     qPrintable(it.key() + QStringLiteral(" in ") + it.value()));
        for (OploSection section : OploSection::allCases())
            QVERIFY2(knowsSymbol(sectionSymbol(section)), qPrintable(sectionSymbol(section)));
        for (const ResourceDefinition &definition : ResourceCatalog::bundled().resources)
            QVERIFY2(knowsSymbol(definition.symbol), qPrintable(definition.symbol));
        // Guards against a knowsSymbol that would accept any name.
        QVERIFY(!knowsSymbol(QStringLiteral("no.such.symbol")));
    }

    void noEmojiStandsInForASymbol()
    {
        // Pictographs render as empty boxes without a colour emoji font.
        static const QRegularExpression pictograph(
            QStringLiteral("[\\x{1F300}-\\x{1FAFF}\\x{2600}-\\x{26FF}]"));
        // Only .cpp files are scanned for pictographs; headers are not.
        QDirIterator files(QStringLiteral(OPLO_SOURCE_DIR "/src"), {QStringLiteral("*.cpp")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString source = QString::fromUtf8(file.readAll());
            const auto match = pictograph.match(source);
            QVERIFY2(!match.hasMatch(),
                     qPrintable(file.fileName() + QLatin1Char(' ') + match.captured(0)));
        }
    }
};

QObject *makeSymbolTableTest()
{
    return new SymbolTableTest;
}

#include "test_SymbolTable.moc"
