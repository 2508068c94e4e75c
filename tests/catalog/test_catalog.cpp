/*
 * Tests ResourceCatalog from several sides. It decodes the JSON catalogue into definitions,
 * fields, choices and relations, and refuses malformed input with a DecodingError that carries a
 * coding path and a description. It covers equality and hashing, and a binary tape that replays a
 * reading only for the exact bytes it was made from. It also covers the presentation helpers on
 * ResourceDefinition, from singular nouns to deletion text. Helpers in the anonymous namespace
 * build edited copies of the sample catalogue and tapes with one count enlarged. Tests of
 * bundled() mostly start the probe program in a child process with a temporary folder, since
 * bundled() hands back one shared catalogue per process and stops the program on a broken file.
 */
#include "catalog/ResourceCatalog.h"
#include "core/OploSection.h"
#include "core/ResourceFolder.h"
#include "core/TolvanRecord.h"
#include "support/Fixtures.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

// Registering these types lets them be QTest data columns fetched with QFETCH. ResourceField and
// ManagerFormSection travel inside QList columns.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(ResourceField)
Q_DECLARE_METATYPE(ManagerFormSection)

namespace {

// Each call opens and reads the sample file again. This means edits made by sampleEdited start
// from fresh bytes every time.
QByteArray sampleBytes()
{
    QFile file(QStringLiteral(CATALOG_SAMPLE));
    // qFatal ends the whole run rather than failing one test, since nearly every test depends on
    // the sample file.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing %s", CATALOG_SAMPLE);
    return file.readAll();
}

// Returns `root` with the member at the dotted `path` replaced by `value`, or removed when
// `value` is undefined. Array elements are addressed by index.
QJsonValue edited(const QJsonValue &root, QStringList path, const QJsonValue &value)
{
    // Each recursion level consumes one dotted segment, so the path must hold at least one segment
    // on entry. For example, "resources.0.fields.0.options" recurses five times.
    const QString head = path.takeFirst();
    // A numeric segment indexes the array in place. The index must already exist, because this
    // branch only replaces elements and never removes or appends them.
    if (root.isArray()) {
        QJsonArray array = root.toArray();
        const int index = head.toInt();
        array[index] = path.isEmpty() ? value : edited(array.at(index), path, value);
        return array;
    }
    // Any non-array root is handled as an object. For a missing member, toObject() gives an empty
    // object, so a path through it builds new nested objects.
    QJsonObject object = root.toObject();
    // Removal happens only at the last segment. An undefined value there deletes the member
    // instead of storing it.
    if (path.isEmpty() && value.isUndefined())
        object.remove(head);
    else
        object[head] = path.isEmpty() ? value : edited(object.value(head), path, value);
    return object;
}

QByteArray sampleEdited(const QString &path, const QJsonValue &value)
{
    // The document is parsed, edited and written back by QJsonDocument rather than patched as
    // text. Only the decoded content is meant to differ from the sample by the one member.
    const QJsonValue root = QJsonDocument::fromJson(sampleBytes()).object();
    return QJsonDocument(edited(root, path.split(u'.'), value).toObject()).toJson();
}

// A tape with one count made larger than the words after it can hold, sealed again so only the
// bound on counts can refuse it.
QList<std::pair<const char *, QByteArray>> hugeCountTapes(const QByteArray &tape)
{
    // The tape is read as 32-bit words in host byte order through memcpy. Word 7 is taken as the
    // number of answers that fill the tape's tail, so `first` is the index where those answers
    // start.
    const qsizetype words = tape.size() / 4;
    quint32 answers = 0;
    std::memcpy(&answers, tape.constData() + 7 * 4, 4);
    const qsizetype first = words - answers; // the version's two words, then the definitions'
    // Each variant copies the tape, overwrites one word and reseals it with sealedTape. The
    // checksum then matches, and the check on counts is left as the only thing that can refuse the
    // tape.
    const auto withWord = [&](qsizetype index, quint32 word) {
        QByteArray changed = tape;
        std::memcpy(changed.data() + index * 4, &word, 4);
        return ResourceCatalog::sealedTape(changed);
    };
    // The "just" row sits right at the bound. For example, with 47 words from `first`, 44 remain
    // after three words. 44 / 11 gives 4, so a count of 5 exceeds by one what eleven-word
    // definitions could fill. The other rows use counts far above any tape size.
    return {
        {"texts", withWord(6, 0xfffffff0)},
        {"definitions", withWord(first + 2, 0x7fffffff)},
        // One more definition than the words left could hold, were each the smallest.
        {"definitions, just", withWord(first + 2, quint32((words - first - 3) / 11 + 1))},
        {"title keys", withWord(first + 3 + 6, 0xffffffff)},
    };
}

// Builds a minimal definition whose endpoint equals its id, with every other member left at its
// default. The default title is used where the title does not affect the outcome.
ResourceDefinition definition(const QString &id, const QString &title = QStringLiteral("Things"))
{
    ResourceDefinition d;
    d.id = id;
    d.title = title;
    d.endpoint = id;
    return d;
}

// Fields are always of kind "text", with no options and no reference. `required` is the only flag
// a test can set.
ResourceField field(const QString &key, const QString &label = QStringLiteral("Catalogue label"),
                    bool required = false)
{
    ResourceField f;
    f.key = key;
    f.label = label;
    f.kind = QStringLiteral("text");
    f.required = required;
    return f;
}

// Parses the bytes with JSONValue and wraps the resulting object in a TolvanRecord. Each input
// here is a JSON object.
TolvanRecord record(const QByteArray &json)
{
    return TolvanRecord(JSONValue::decode(json).objectValue());
}

} // namespace

// QTest runs each slot once per row added by its `_data` slot of the same name. QFETCH then reads
// the columns by name and type.
class TestCatalog : public QObject {
    Q_OBJECT

private slots:
    // QLocale::setDefault only affects QLocale objects built afterwards. initTestCase runs before
    // every other slot, so all summaries format dates with this locale.
    void initTestCase()
    {
        // Event summaries spell weekday and month names in the user's language.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // MARK: decoding

    void decodesEveryMember()
    {
        // These counts belong to the sample file. Its third definition reuses the id "tours",
        // which the lookup test depends on.
        const ResourceCatalog catalog = ResourceCatalog::decode(sampleBytes());
        QCOMPARE(catalog.version, 3);
        QCOMPARE(catalog.resources.size(), 3);

        const ResourceDefinition tours = catalog.resources.at(0);
        QCOMPARE(tours.id, "tours");
        QCOMPARE(tours.title, "Tours");
        QCOMPARE(tours.endpoint, "tours");
        QCOMPARE(tours.symbol, "map");
        QCOMPARE(tours.module, "tours");
        QCOMPARE(tours.group, "planning");
        QCOMPARE(tours.titleKeys, QStringList{"name"});
        QCOMPARE(tours.subtitleKeys, (QStringList{"status", "starts_on"}));

        QCOMPARE(tours.fields.size(), 2);
        const ResourceField name = tours.fields.at(0);
        QCOMPARE(name.key, "name");
        QCOMPARE(name.label, "Name");
        QCOMPARE(name.kind, "text");
        QVERIFY(name.required);
        // The decoder accepts both an explicit null and a missing member for `reference`, and both
        // read as nullopt.
        QCOMPARE(name.reference, std::nullopt); // null reads as none
        QVERIFY(name.options.isEmpty());
        const ResourceField status = tours.fields.at(1);
        QVERIFY(!status.required);
        QCOMPARE(status.reference, std::nullopt); // missing reads as none
        QCOMPARE(status.options,
                 (QList<ResourceField::Choice>{{"planned", "Planned"}, {"live", "On the road"}}));
        // updateFields is decoded as its own list, separate from `fields`. Its one entry here
        // carries a reference that the creation fields lack.
        QCOMPARE(tours.updateFields.size(), 1);
        QCOMPARE(tours.updateFields.at(0).reference, QStringLiteral("users"));

        QCOMPARE(tours.relations.size(), 3);
        const ResourceRelation events = tours.relations.at(0);
        QCOMPARE(events.key, "events");
        QCOMPARE(events.label, "Events");
        QCOMPARE(events.resource, "events");
        QCOMPARE(events.foreignKey, QStringLiteral("tour_id"));
        // Relation flags keep three states. `oplo` can be false, absent or true, and an absent
        // foreignKey or special stays nullopt rather than becoming empty text.
        QVERIFY(!events.attachment);
        QCOMPARE(events.oplo, false);
        QCOMPARE(events.special, QStringLiteral("calendar"));
        const ResourceRelation crew = tours.relations.at(1);
        QVERIFY(crew.attachment);
        QCOMPARE(crew.foreignKey, std::nullopt);
        QCOMPARE(crew.oplo, std::nullopt);
        QCOMPARE(crew.special, std::nullopt);
        const ResourceRelation documents = tours.relations.at(2);
        QCOMPARE(documents.foreignKey, std::nullopt);
        QCOMPARE(documents.oplo, true);
        QCOMPARE(documents.special, std::nullopt);

        // Empty arrays decode to empty lists, not refusals. A definition only needs the arrays to
        // be present.
        const ResourceDefinition widgets = catalog.resources.at(1);
        QCOMPARE(widgets.endpoint, "crew/widgets");
        QVERIFY(widgets.titleKeys.isEmpty() && widgets.fields.isEmpty() &&
                widgets.updateFields.isEmpty() && widgets.relations.isEmpty());
    }

    void emptyCatalogueFindsNothing()
    {
        // Even on an empty list, resource() returns nullopt rather than failing, and this holds
        // for an empty id too.
        const ResourceCatalog catalog =
            ResourceCatalog::decode(QByteArray(R"({"version": 0, "resources": []})"));
        QCOMPARE(catalog.version, 0);
        QVERIFY(catalog.resources.isEmpty());
        QCOMPARE(catalog.resource(QStringLiteral("tours")), std::nullopt);
        QCOMPARE(catalog.resource(QString()), std::nullopt);
    }

    // resource() walks the list in order and returns the first definition whose id matches
    // exactly. Case and trailing spaces both count.
    void lookupIsExactAndFirstWins()
    {
        const ResourceCatalog catalog = ResourceCatalog::decode(sampleBytes());
        const auto tours = catalog.resource(QStringLiteral("tours"));
        QVERIFY(tours);
        QCOMPARE(tours->title, "Tours"); // not the later "Second Tours"
        QCOMPARE(catalog.resource(QStringLiteral("widgets"))->endpoint, "crew/widgets");
        QCOMPARE(catalog.resource(QStringLiteral("Tours")), std::nullopt);
        QCOMPARE(catalog.resource(QStringLiteral("tours ")), std::nullopt);
    }

    void refusesBrokenCatalogues_data()
    {
        // codingPath is the dotted path the error points at, written the same way as the edit
        // paths. mentions is text the description must contain.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("codingPath");
        QTest::addColumn<QString>("mentions");

        // An undefined QJsonValue tells `edited` to delete the member rather than store a value.
        const QJsonValue remove(QJsonValue::Undefined);
        const auto row = [&](const char *name, const QString &path, const QJsonValue &value,
                             const QString &codingPath, const QString &mentions) {
            QTest::newRow(name) << sampleEdited(path, value) << codingPath << mentions;
        };

        // Rows with an empty `mentions` only require that some DecodingError is thrown. Syntax
        // errors and a non-object top level are checked no further.
        QTest::newRow("not JSON") << QByteArray("{\"version\": 1,") << QString() << QString();
        QTest::newRow("top level is an array") << QByteArray("[]") << QString() << "object";
        // A missing member is reported at the path of the object that should hold it, which is
        // empty at top level, with the member name quoted. A wrong type is reported at the
        // member's own path.
        row("no version", "version", remove, "", "\"version\"");
        row("fractional version", "version", 1.5, "version", "integer");
        row("version as text", "version", "3", "version", "integer");
        row("no resources", "resources", remove, "", "\"resources\"");
        row("resources is an object", "resources", QJsonObject(), "resources", "array");
        // This edit replaces an array element, so the error path names the element itself.
        row("definition is text", "resources.1", "widgets", "resources.1", "object");
        row("definition without updateFields", "resources.1.updateFields", remove, "resources.1",
            "\"updateFields\"");
        row("definition without symbol", "resources.0.symbol", remove, "resources.0", "\"symbol\"");
        row("id is a number", "resources.0.id", 4, "resources.0.id", "text");
        // Null is refused where text is required. This differs from reference, foreignKey and
        // special, where null reads as none.
        row("title is null", "resources.1.title", QJsonValue::Null, "resources.1.title", "null");
        row("title key is a number", "resources.0.titleKeys.0", 1, "resources.0.titleKeys.0",
            "text");
        row("field without options", "resources.0.fields.0.options", remove, "resources.0.fields.0",
            "\"options\"");
        row("field without required", "resources.0.fields.1.required", remove,
            "resources.0.fields.1", "\"required\"");
        row("required as a number", "resources.0.fields.0.required", 1,
            "resources.0.fields.0.required", "boolean");
        row("reference as a number", "resources.0.updateFields.0.reference", 7,
            "resources.0.updateFields.0.reference", "text");
        row("choice without label", "resources.0.fields.1.options.1.label", remove,
            "resources.0.fields.1.options.1", "\"label\"");
        row("relation without attachment", "resources.0.relations.1.attachment", remove,
            "resources.0.relations.1", "\"attachment\"");
        row("oplo flag as text", "resources.0.relations.2.oplo", "true",
            "resources.0.relations.2.oplo", "boolean");
        row("foreign key as a number", "resources.0.relations.0.foreignKey", 3,
            "resources.0.relations.0.foreignKey", "text");
        row("special as an array", "resources.0.relations.0.special", QJsonArray(),
            "resources.0.relations.0.special", "array");
        // A broken later duplicate still spoils the whole file: no partial reading.
        row("broken duplicate", "resources.2.relations", remove, "resources.2", "\"relations\"");
    }

    // Only a DecodingError is caught. Any other exception escapes and fails the test, and reaching
    // QFAIL means decode returned normally.
    void refusesBrokenCatalogues()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, codingPath);
        QFETCH(QString, mentions);
        try {
            ResourceCatalog::decode(json);
            QFAIL("decoded a broken catalogue");
        } catch (const DecodingError &error) {
            // Both the path and the description are checked only for rows that name something to
            // look for.
            if (!mentions.isEmpty()) {
                QCOMPARE(error.codingPath(), codingPath);
                QVERIFY2(error.description().contains(mentions), qPrintable(error.description()));
            }
        }
    }

    // The messages name the expected kind first and the found kind second. A string is called
    // "text" on both sides, as the two exact strings show.
    void wrongTypeMessageNamesBothSides()
    {
        // Catalogue messages call a string "text", on either side.
        try {
            ResourceCatalog::decode(sampleEdited(QStringLiteral("resources.0.id"), 4));
            QFAIL("decoded a numeric id");
        } catch (const DecodingError &error) {
            QCOMPARE(error.description(), QStringLiteral("Expected text but found a number"));
        }
        try {
            ResourceCatalog::decode(sampleEdited(QStringLiteral("resources.0.fields.0.required"),
                                                 QStringLiteral("yes")));
            QFAIL("decoded a text flag");
        } catch (const DecodingError &error) {
            QCOMPARE(error.description(), QStringLiteral("Expected a boolean but found text"));
        }
    }

    // Copies must compare equal and hash alike. Changing any single nested member must then break
    // equality.
    void equalityCoversEveryMember()
    {
        const ResourceCatalog catalog = ResourceCatalog::decode(sampleBytes());
        const ResourceDefinition tours = catalog.resources.at(0);
        ResourceDefinition copy = tours;
        QCOMPARE(copy, tours);
        QCOMPARE(qHash(copy), qHash(tours));

        // The sample's second relation has no oplo, so setting it to false must make both the
        // relation and its definition differ.
        copy.relations[1].oplo = false; // absent and false differ
        QVERIFY(copy != tours);
        QVERIFY(copy.relations[1] != tours.relations[1]);

        ResourceRelation relation = tours.relations.at(1);
        // QString() makes the optional engaged, even though the text is empty. Equality and hash
        // must both tell it apart from nullopt.
        relation.foreignKey = QString(); // absent and empty text differ
        QVERIFY(relation != tours.relations.at(1));
        QVERIFY(qHash(relation) != qHash(tours.relations.at(1)));

        ResourceField status = tours.fields.at(1);
        status.options[1].label = QStringLiteral("Live");
        QVERIFY(status != tours.fields.at(1));

        copy = tours;
        copy.updateFields.clear();
        QVERIFY(copy != tours);

        // Three initialisers with one duplicate give two elements. This only works if equal
        // definitions hash alike.
        QSet<ResourceDefinition> set{tours, catalog.resources.at(1), tours};
        QCOMPARE(set.size(), 2);
    }

    // MARK: related list paths

    void relationPath_data()
    {
        // oplo is tri-state: absent and false give the same path here, and only true changes its
        // start.
        QTest::addColumn<std::optional<bool>>("oplo");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("path");

        QTest::newRow("plain") << std::optional<bool>() << QByteArray(R"({"id": 12})")
                               << "crew/tours/12/events";
        QTest::newRow("oplo false")
            << std::optional<bool>(false) << QByteArray(R"({"id": 12})") << "crew/tours/12/events";
        QTest::newRow("oplo") << std::optional<bool>(true) << QByteArray(R"({"id": 12})")
                              << "oplo/tours/12/events";
        QTest::newRow("no identifier")
            << std::optional<bool>() << QByteArray(R"({"name": "A"})") << "crew/tours/0/events";
        // A record without an id uses 0 in the path. A text id such as "7" is used as its digits.
        QTest::newRow("oplo, no identifier")
            << std::optional<bool>(true) << QByteArray("{}") << "oplo/tours/0/events";
        QTest::newRow("identifier as text")
            << std::optional<bool>() << QByteArray(R"({"id": "7"})") << "crew/tours/7/events";
        // 9007199254740991 is the largest integer a double holds exactly. The path must print
        // every digit, not an exponent form.
        QTest::newRow("large identifier")
            << std::optional<bool>(true) << QByteArray(R"({"id": 9007199254740991})")
            << "oplo/tours/9007199254740991/events";
    }

    // The parent's endpoint is set apart from its id. This lets the expected paths show which of
    // the two the path is built from.
    void relationPath()
    {
        QFETCH(std::optional<bool>, oplo);
        QFETCH(QByteArray, record);
        QFETCH(QString, path);
        ResourceDefinition parent = definition(QStringLiteral("tours"));
        parent.endpoint = QStringLiteral("crew/tours"); // shows which one the path starts with
        ResourceRelation relation;
        relation.key = QStringLiteral("events");
        relation.resource = QStringLiteral("events");
        relation.oplo = oplo;
        QCOMPARE(relation.path(parent, ::record(record)), path);
    }

    // Bytes are read straight from the parsed document when they are plainly well formed;
    // whatever that reading refuses goes through the value tree. Both must agree.
    void bothReadersAgree_data()
    {
        // Fixtures::useSourceResources points ResourceFolder at the source tree, so the shipped
        // catalogue is read from there.
        QTest::addColumn<QByteArray>("json");
        Fixtures::useSourceResources();
        QFile file(ResourceFolder::file(QStringLiteral("TolvanCatalog.json")));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("missing the shipped catalogue");
        QTest::newRow("shipped catalogue") << file.readAll();
        QTest::newRow("sample") << sampleBytes();
        QTest::newRow("null optionals")
            << sampleEdited(QStringLiteral("resources.0.relations.0.special"), QJsonValue::Null);
        // 2.0 must be accepted as an integer version, whereas 1.5 is refused in
        // refusesBrokenCatalogues.
        QTest::newRow("version written with a point")
            << QByteArray(R"({"version": 2.0, "resources": []})");
        // Duplicate and canonically equivalent keys are checked only for agreement between the two
        // readers. Neither outcome is fixed here.
        QTest::newRow("a key twice: the last counts")
            << QByteArray(R"({"version": 1, "resources": [], "version": 3})");
        QTest::newRow("keys equal once composed")
            << QByteArray("{\"version\": 1, \"resources\": [], \"\\u00e9\": 1, \"e\\u0301\": 2}");
        QTest::newRow("escaped and non-ASCII texts")
            << sampleEdited(QStringLiteral("resources.0.title"),
                            QStringLiteral("Tourn\u00e9es \"\u2603\" \U0001F3B8"));
    }

    void bothReadersAgree()
    {
        QFETCH(QByteArray, json);
        // Decoding the bytes directly and decoding the parsed JSONValue tree must give equal
        // catalogues. The tape made by tapeOf from the same bytes must then replay to that
        // catalogue as well.
        const ResourceCatalog direct = ResourceCatalog::decode(json);
        QCOMPARE(direct, ResourceCatalog::decode(JSONValue::decode(json)));
        // The build's record of the reading replays to the same catalogue.
        QCOMPARE(ResourceCatalog::fromTape(ResourceCatalog::tapeOf(json), json),
                 std::optional<ResourceCatalog>(direct));
    }

    // A tape answers only for the bytes it was made from, and only when whole.
    void tapeRefusesWhatItIsNotFor_data()
    {
        // Every row pairs a tape with the bytes it is offered for, and all rows must give nullopt.
        QTest::addColumn<QByteArray>("tape");
        QTest::addColumn<QByteArray>("json");
        const QByteArray json = sampleBytes();
        const QByteArray tape = ResourceCatalog::tapeOf(json);
        // Sealed again, so each row reaches the check it is about.
        const auto withWord = [&](qsizetype index, quint32 word) {
            QByteArray changed = tape;
            // A negative index counts words from the end, so -1 is the last word.
            std::memcpy(changed.data() + (index < 0 ? changed.size() / 4 + index : index) * 4,
                        &word, 4);
            return ResourceCatalog::sealedTape(changed);
        };
        // One trailing space leaves the JSON meaning unchanged, but the tape no longer answers for
        // these bytes.
        QTest::newRow("other bytes") << tape << json + ' ';
        QByteArray unsealed = tape;
        // This flips one bit of the last byte without resealing, so only the checksum can refuse
        // the tape.
        unsealed[tape.size() - 1] = char(unsealed.at(tape.size() - 1) ^ 0x10);
        QTest::newRow("an answer changed, checksum not") << unsealed << json;
        QTest::newRow("another format") << withWord(1, 1) << json;
        // Word 8 is read from the real tape and written back with its low bit flipped, then
        // resealed.
        quint32 members = 0;
        std::memcpy(&members, tape.constData() + 8 * 4, 4);
        QTest::newRow("made by a reading of other members") << withWord(8, members ^ 1) << json;
        // These cuts remove one whole word, add one zero word under a fresh seal, or drop one byte
        // so the size is no longer a multiple of four.
        QTest::newRow("cut short") << tape.chopped(4) << json;
        QTest::newRow("a word too many")
            << ResourceCatalog::sealedTape(tape + QByteArray(4, '\0')) << json;
        QTest::newRow("not whole words") << tape.chopped(1) << json;
        QTest::newRow("an answer out of range") << withWord(-1, 0xfffffff0) << json;
        QTest::newRow("more texts than words") << withWord(6, 0xffffffff) << json;
        QTest::newRow("empty") << QByteArray() << json;
    }

    void tapeRefusesWhatItIsNotFor()
    {
        QFETCH(QByteArray, tape);
        QFETCH(QByteArray, json);
        // Refusal is signalled by nullopt, not an exception. Any throw from fromTape would fail
        // the test.
        QCOMPARE(ResourceCatalog::fromTape(tape, json), std::nullopt);
    }

    // Every single bit flipped and every cut is refused; so is every count larger than the
    // words after it allow for its elements, even under a checksum made right for it.
    void tapeRefusesEveryDamage()
    {
        const QByteArray json = sampleBytes();
        const QByteArray tape = ResourceCatalog::tapeOf(json);
        // Every bit of every byte is tried, for size × 8 replays in all. `bit / 8` picks the byte
        // and `bit % 8` picks the bit within it.
        for (qsizetype bit = 0; bit < tape.size() * 8; ++bit) {
            QByteArray flipped = tape;
            flipped[bit / 8] = char(flipped.at(bit / 8) ^ (1 << bit % 8));
            if (ResourceCatalog::fromTape(flipped, json))
                QFAIL(qPrintable(QStringLiteral("accepted with bit %1 flipped").arg(bit)));
        }
        // Every proper prefix is tried, from the empty tape up to one byte short.
        for (qsizetype size = 0; size < tape.size(); ++size) {
            if (ResourceCatalog::fromTape(tape.left(size), json))
                QFAIL(qPrintable(QStringLiteral("accepted cut to %1 bytes").arg(size)));
        }
        // These tapes are resealed, so they reach the check on counts, which must refuse each one.
        for (const auto &[count, huge] : hugeCountTapes(tape)) {
            if (ResourceCatalog::fromTape(huge, json))
                QFAIL(qPrintable(QStringLiteral("accepted a huge count of %1").arg(count)));
        }
        // Far larger than any tape of these bytes: refused whatever it holds.
        QCOMPARE(ResourceCatalog::fromTape(tape + QByteArray(64 << 20, '\0'), json),
                 std::nullopt);
    }

    // MARK: the shipped catalogue

    void shippedCatalogueBacksEverySection()
    {
        // `backed` counts the sections that name a resource, and each named id must be in the
        // catalogue. Requiring a positive count stops the loop from passing with nothing checked.
        Fixtures::useSourceResources();
        QFile file(ResourceFolder::file(QStringLiteral("TolvanCatalog.json")));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        ResourceCatalog catalog;
        try {
            catalog = ResourceCatalog::decode(file.readAll());
        } catch (const DecodingError &error) {
            QFAIL(qPrintable(error.description() + QStringLiteral(" at ") + error.codingPath()));
        }
        int backed = 0;
        for (const OploSection section : OploSection::allCases()) {
            if (const auto id = section.resourceID()) {
                ++backed;
                QVERIFY2(catalog.resource(*id), qPrintable(section.title() + u' ' + *id));
            }
        }
        QVERIFY(backed > 0);

        // Two calls must return the same object. That object must equal the file read above, which
        // ties the in-process bundled catalogue to the resource folder set before its first use.
        const ResourceCatalog &bundled = ResourceCatalog::bundled();
        QCOMPARE(&ResourceCatalog::bundled(), &bundled);
        QCOMPARE(bundled, catalog);
    }

    // Every currency field offers the currencies crews are paid in, not the metals and funds
    // of ISO 4217 (scripts/check-catalog.py checks the whole list against iso-codes).
    void shippedCurrencyFieldsOfferEveryCurrency()
    {
        // Currency fields are gathered from both the creation and the update lists, and every
        // definition is checked.
        int fields = 0;
        for (const ResourceDefinition &definition : ResourceCatalog::bundled().resources) {
            for (const auto *list : {&definition.fields, &definition.updateFields}) {
                for (const ResourceField &field : *list) {
                    if (field.key != u"currency")
                        continue;
                    ++fields;
                    const QString where = definition.id + u'.' + field.key;
                    QCOMPARE(field.kind, QStringLiteral("choice"));
                    QSet<QString> offered;
                    for (const ResourceField::Choice &choice : field.options) {
                        offered.insert(choice.value);
                        // Each label must be the code, a space and at least three more characters.
                        // For "USD", a length of 7 or more is needed: "USD Dollar" passes and "USD
                        // $" does not.
                        QVERIFY2(choice.label.startsWith(choice.value + u' ') &&
                                     choice.label.size() > choice.value.size() + 3,
                                 qPrintable(where + u' ' + choice.label));
                    }
                    // These codes must be offered, and the next list must be absent.
                    for (const char *code :
                         {"USD", "EUR", "GBP", "NOK", "SEK", "DKK", "CHF", "JPY", "DOP"})
                        QVERIFY2(offered.contains(QLatin1String(code)),
                                 qPrintable(where + u' ' + QLatin1String(code)));
                    for (const char *code : {"XAU", "XDR", "XTS", "XXX", "CLF", "USN"})
                        QVERIFY2(!offered.contains(QLatin1String(code)),
                                 qPrintable(where + u' ' + QLatin1String(code)));
                    // A required field's default stays the first.
                    QCOMPARE(field.options.first().value, QStringLiteral("USD"));
                }
            }
        }
        QCOMPARE_GE(fields, 8); // finances, payrolls, payroll payments, expenses; both forms
    }

    void bundledStopsOnABrokenCatalogue_data()
    {
        QTest::addColumn<QByteArray>("contents"); // empty: no file at all
        QTest::addColumn<QString>("message");

        // Each message must appear in the probe's error output, next to the common lead-in checked
        // below.
        QTest::newRow("missing") << QByteArray() << "TolvanCatalog.json not found";
        QTest::newRow("not JSON") << QByteArray("{") << "TolvanCatalog.json";
        QTest::newRow("field without options")
            << sampleEdited(QStringLiteral("resources.0.fields.0.options"), QJsonValue::Undefined)
            << "Missing required member \"options\" at resources.0.fields.0";
    }

    void bundledStopsOnABrokenCatalogue()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, message);
        // QTemporaryDir deletes the folder when the test ends. With empty contents the folder
        // holds no catalogue at all.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        if (!contents.isEmpty()) {
            QFile file(folder.filePath(QStringLiteral("TolvanCatalog.json")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        // The probe reads the catalogue in a fresh process, since bundled() cannot be retried once
        // this process has read it. It is given 30 seconds.
        QProcess probe;
        probe.start(QStringLiteral(CATALOG_PROBE), {folder.path()});
        QVERIFY(probe.waitForFinished(30000));
        // A normal exit with a non-zero code means the program stopped deliberately, not by
        // crashing. Empty standard output shows nothing was printed before it stopped.
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QVERIFY(probe.exitCode() != 0);
        const QString error = QString::fromUtf8(probe.readAllStandardError());
        QVERIFY2(error.contains(QStringLiteral("cannot use the resource catalogue")),
                 qPrintable(error));
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY(probe.readAllStandardOutput().isEmpty());
    }

    // The file is read from its mapping when its last page leaves the parser room to read past
    // the end, else from a copy; either way with the same result.
    void bundledReadsAGoodCatalogue_data()
    {
        // Trailing spaces pad the file while leaving it valid JSON, so the decoded catalogue is
        // the same in every row.
        QTest::addColumn<int>("shortOfPageEnd"); // -1: as written
        QTest::newRow("as written") << -1;
        QTest::newRow("ending at a page's end") << 0;
        QTest::newRow("ending just short of a page's end") << 10;
        QTest::newRow("ending well short of a page's end") << 200;
    }

    void bundledReadsAGoodCatalogue()
    {
        QFETCH(int, shortOfPageEnd);
        QByteArray contents = sampleBytes();
        if (shortOfPageEnd >= 0) {
            const qsizetype page = 4096;
            // The file is padded to end `shortOfPageEnd` bytes before a 4096-byte boundary. For
            // example, 5000 bytes and 10 short give (5010 / 4096) + 1 = 2 pages. Adding 8192 − 10
            // − 5000 = 3182 spaces then ends the file at 8182.
            const qsizetype pages = (contents.size() + shortOfPageEnd) / page + 1;
            contents.append(pages * page - shortOfPageEnd - contents.size(), ' ');
        }
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("TolvanCatalog.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        QProcess probe;
        probe.start(QStringLiteral(CATALOG_PROBE), {folder.path()});
        QVERIFY(probe.waitForFinished(30000));
        // Only the first output line is compared, because the hash line depends on the catalogue's
        // contents.
        QCOMPARE(probe.exitCode(), 0);
        QCOMPARE(probe.readAllStandardOutput().split('\n').first(),
                 QByteArray("3 definitions, version 3"));
    }

    // The program replays the tape beside the catalogue when it names these very bytes, and
    // reads the JSON itself when the tape is for other bytes or damaged.
    void bundledReplaysItsTapeOnlyForItsBytes_data()
    {
        // `shown` is the probe's first line. `grownTo` extends the tape file with zeros to the
        // given size.
        QTest::addColumn<QByteArray>("tape");
        QTest::addColumn<qint64>("grownTo"); // 0: as it is
        QTest::addColumn<QByteArray>("shown");
        const QByteArray json = sampleBytes();
        // Only this edited copy has version 9, so a 9 in the output can only come from replaying a
        // tape.
        const QByteArray other = sampleEdited(QStringLiteral("version"), 9);
        const QByteArray fromJson("3 definitions, version 3");
        // The tape of other bytes under a header naming these: only a replay can show 9.
        const QByteArray tape = ResourceCatalog::tapeOf(json);
        // The first 24 bytes, six words, of the other bytes' tape are overwritten with this
        // tape's, and the result is resealed.
        const QByteArray forged =
            ResourceCatalog::sealedTape(ResourceCatalog::tapeOf(other).replace(0, 24, tape.left(24)));
        QTest::newRow("naming these bytes") << forged << 0LL << QByteArray("3 definitions, version 9");
        QTest::newRow("of other bytes") << ResourceCatalog::tapeOf(other) << 0LL << fromJson;
        // Removing the last two words must send the probe back to reading the JSON.
        QTest::newRow("damaged") << forged.chopped(8) << 0LL << fromJson;
        QByteArray flipped = tape;
        // This flips one bit of the middle byte without resealing.
        flipped[flipped.size() / 2] = char(flipped.at(flipped.size() / 2) ^ 0x04);
        QTest::newRow("a bit flipped") << flipped << 0LL << fromJson;
        QTest::newRow("cut short") << tape.chopped(4) << 0LL << fromJson;
        for (const auto &[count, huge] : hugeCountTapes(tape))
            QTest::addRow("a huge count of %s", count) << huge << 0LL << fromJson;
        // Sparse: only its size is large.
        QTest::newRow("grown to 64 MB") << tape << qint64(64 << 20) << fromJson;
    }

    // Whatever the tape, the catalogue is the JSON's unless the tape is whole and for its bytes.
    void bundledReplaysItsTapeOnlyForItsBytes()
    {
        QFETCH(QByteArray, tape);
        QFETCH(qint64, grownTo);
        QFETCH(QByteArray, shown);
        QTemporaryDir folder;
        // The sample JSON and the given tape are written side by side into one folder. For the
        // large row, only the tape file is resized, to 64 << 20 bytes.
        for (const auto &[name, contents] :
             {std::pair(QStringLiteral("TolvanCatalog.json"), sampleBytes()),
              std::pair(QStringLiteral("TolvanCatalog.tape"), tape)}) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
            if (grownTo > 0 && name.endsWith(u"tape"))
                QVERIFY(file.resize(grownTo));
        }
        QProcess probe;
        probe.start(QStringLiteral(CATALOG_PROBE), {folder.path()});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitCode(), 0);
        // trimmed() drops the final newline, so exactly two lines remain: counts with version, and
        // hash.
        const QList<QByteArray> lines = probe.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first(), shown);
        // The hash is checked whenever the JSON was read, and is computed here exactly as the
        // probe prints it: qHashRange over the definitions, seeded with the version. The forged
        // replay is skipped, since its catalogue differs from the sample.
        if (!shown.endsWith('9')) {
            const ResourceCatalog json = ResourceCatalog::decode(sampleBytes());
            const size_t hash = qHashRange(json.resources.cbegin(), json.resources.cend(),
                                           size_t(json.version));
            QCOMPARE(lines.last(), QByteArray("hash ") + QByteArray::number(quint64(hash)));
        }
    }

    // MARK: presentation

    void singular_data()
    {
        // Known ids map to fixed nouns whatever the title says. Other ids lower-case the title.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("singular");
        const QList<std::pair<const char *, const char *>> nouns = {
            {"events", "event"},
            {"tours", "tour"},
            {"venues", "venue"},
            {"schedules", "schedule entry"},
            {"event-tasks", "task"},
            {"event-cues", "show cue"},
            {"flights", "journey"},
            {"hotels", "hotel"},
            {"room-lists", "room assignment"},
            {"items", "equipment item"},
            {"item-packs", "case"},
            {"item-categories", "gear category"},
            {"item-check-in-outs", "gear movement"},
            {"event-item-lines", "equipment assignment"},
            {"files", "document"},
            {"tracks", "song"},
            {"music-sheets", "chart"},
            {"set-lists", "set list"},
            {"finances", "finance entry"},
            {"payrolls", "payroll"},
            {"messages", "message"},
            {"notifications", "notice"},
            {"emails", "email template"},
            {"tags", "tag"},
            {"users", "user"},
            {"expenses", "expense"},
            {"tour-legs", "tour leg"},
            {"flight-connections", "connection"},
            {"payroll-lines", "pay line"},
            {"payroll-payments", "payment"},
            {"set-list-notes", "running order note"},
            {"roles", "role"},
            {"permissions", "permission"},
        };
        // Every known id gets the same placeholder title, which the expected noun never contains.
        for (const auto &[id, noun] : nouns)
            QTest::newRow(id) << QString::fromUtf8(id) << "Catalogue Title" << noun;
        QTest::newRow("other kind") << "widgets"
                                    << "Widgets"
                                    << "widgets";
        // Matching on ids is case-sensitive, so "Tours" falls back to the lower-cased title.
        // Lower-casing also covers non-ASCII letters, and an empty title stays empty.
        QTest::newRow("ids compare case-sensitively") << "Tours"
                                                      << "Big Tours"
                                                      << "big tours";
        QTest::newRow("non-ASCII title") << "places"
                                         << "ÉTAPES"
                                         << "étapes";
        QTest::newRow("empty title") << "blank"
                                     << ""
                                     << "";
    }

    void singular()
    {
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, singular);
        QCOMPARE(definition(id, title).singular(), singular);
    }

    void guide_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("guide");
        QTest::newRow("events")
            << "events"
            << "Choose an event to view its details, edit it, or manage its schedule and crew.";
        QTest::newRow("tours") << "tours"
                               << "Keep the dates, people and equipment for each tour together.";
        QTest::newRow("items")
            << "items"
            << "Manage individual equipment items and quantities. Cases live in Cases & Packs.";
        QTest::newRow("item-packs")
            << "item-packs"
            << "Name each case, then add a description and its scannable code.";
        // Any id not given its own text shares this generic guide.
        QTest::newRow("other")
            << "venues"
            << "Choose an entry to view or edit it. Use Create to add a new one.";
    }

    void guide()
    {
        QFETCH(QString, id);
        QFETCH(QString, guide);
        QCOMPARE(definition(id).guide(), guide);
    }

    void formSections_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QList<ResourceField>>("fields");
        QTest::addColumn<QList<ManagerFormSection>>("sections");
        using S = ManagerFormSection;

        // Fixed layouts ignore the catalogue's fields entirely.
        const QList<ResourceField> some = {field("zeta", "Z", true), field("name")};
        // These ids get fixed sections even though `some` offers a required "zeta" field, which
        // none of them list.
        QTest::newRow("events") << "events" << some
                                << QList<S>{{"Event", {"name", "type", "tour_id", "is_active"}},
                                            {"When and where",
                                             {"event_start", "event_end", "timezone", "venue_id",
                                              "location", "address_address"}},
                                            {"Notes", {"description"}}};
        QTest::newRow("tours") << "tours" << some
                               << QList<S>{{"Tour", {"name", "status", "description"}}};
        QTest::newRow("venues")
            << "venues" << some
            << QList<S>{{"Venue", {"name", "address", "timezone", "type", "phone", "website"}}};
        QTest::newRow("schedules")
            << "schedules" << some
            << QList<S>{{"Schedule entry",
                         {"event_id", "name", "date_time", "description", "check_in"}}};
        QTest::newRow("flights") << "flights" << some
                                 << QList<S>{{"Journey",
                                              {"mode", "event_id", "airline", "flight_number",
                                               "departure_airport", "arrival_airport"}},
                                             {"Times and people",
                                              {"departure_time", "arrival_time", "users_id"}},
                                             {"Booking", {"booking_reference", "notes"}}};
        QTest::newRow("hotels") << "hotels" << some
                                << QList<S>{
                                       {"Hotel", {"hotel", "event_id", "city", "address", "phone"}},
                                       {"Stay", {"check_in", "check_out", "notes"}}};
        QTest::newRow("item-packs")
            << "item-packs" << some << QList<S>{{"Case", {"name", "notes", "code", "kind"}}};
        QTest::newRow("items") << "items" << some
                               << QList<S>{{"Equipment",
                                            {"name", "description", "code", "item_category_id",
                                             "quantity", "unit", "is_active"}}};

        // Other kinds get a single "Details" section, keeping in field order each field that is
        // required or has one of the well-known keys. Here "bpm" and "duration" are left out, and
        // "key_sig" stays only because it is required.
        QTest::newRow("other kind: required and well-known keys in field order")
            << "tracks" << QList<ResourceField>{field("bpm"),       field("key_sig", "Key", true),
                                                field("notes"),     field("title"),
                                                field("text"),      field("event_id"),
                                                field("date_time"), field("description"),
                                                field("name"),      field("duration")}
            << QList<S>{{"Details",
                         {"key_sig", "notes", "title", "text", "event_id", "date_time",
                          "description", "name"}}};
        // The "Details" section is present even when nothing qualifies. Key matching is exact, so
        // "Name" does not count as "name".
        QTest::newRow("other kind: nothing qualifies")
            << "tags" << QList<ResourceField>{field("colour"), field("Name")}
            << QList<S>{{"Details", {}}};
        QTest::newRow("other kind: no fields")
            << "tags" << QList<ResourceField>{} << QList<S>{{"Details", {}}};
        QTest::newRow("ids compare case-sensitively")
            << "Events" << QList<ResourceField>{field("name")} << QList<S>{{"Details", {"name"}}};
    }

    void formSections()
    {
        QFETCH(QString, id);
        QFETCH(QList<ResourceField>, fields);
        QFETCH(QList<ManagerFormSection>, sections);
        ResourceDefinition d = definition(id);
        d.fields = fields;
        // The required "title" field in updateFields appears in no expected section, so only
        // `fields` feed the layout.
        d.updateFields = {field("title", "T", true)}; // only the creation form counts
        QCOMPARE(d.formSections(), sections);
    }

    void fieldTitle_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");

        // For known kinds, "name" is titled with the capitalised singular. Other kinds keep the
        // title as written, as in "Widgets name".
        QTest::newRow("event name") << "events"
                                    << "Events"
                                    << "name"
                                    << "Name"
                                    << "Event name";
        QTest::newRow("journey name") << "flights"
                                      << "Travel"
                                      << "name"
                                      << "Name"
                                      << "Journey name";
        QTest::newRow("case name") << "item-packs"
                                   << "Cases"
                                   << "name"
                                   << "Label"
                                   << "Case name";
        QTest::newRow("schedule name") << "schedules"
                                       << "Schedule"
                                       << "name"
                                       << "Name"
                                       << "Schedule entry name";
        QTest::newRow("other kind name") << "widgets"
                                         << "Widgets"
                                         << "name"
                                         << "Name"
                                         << "Widgets name";
        QTest::newRow("non-ASCII kind name") << "places"
                                             << "Étapes"
                                             << "name"
                                             << "Name"
                                             << "Étapes name";
        // Well-known keys get fixed titles, and some of them depend on the kind, as is_active
        // shows. Any other key falls back to the catalogue label.
        QTest::newRow("event visibility") << "events"
                                          << "Events"
                                          << "is_active"
                                          << "Active?"
                                          << "Visible to the crew";
        QTest::newRow("tour active") << "tours"
                                     << "Tours"
                                     << "is_active"
                                     << "Visible"
                                     << "Active";
        QTest::newRow("time zone, tours") << "tours"
                                          << "Tours"
                                          << "timezone"
                                          << "TZ"
                                          << "Time zone";
        QTest::newRow("time zone, events") << "events"
                                           << "Events"
                                           << "timezone"
                                           << "Zone"
                                           << "Time zone";
        QTest::newRow("starts") << "events"
                                << "Events"
                                << "event_start"
                                << "Start"
                                << "Starts";
        QTest::newRow("ends") << "events"
                              << "Events"
                              << "event_end"
                              << "End"
                              << "Ends";
        QTest::newRow("notes") << "hotels"
                               << "Hotels"
                               << "notes"
                               << "Notes"
                               << "Description / notes";
        QTest::newRow("tour leg") << "events"
                                  << "Events"
                                  << "tour_leg_id"
                                  << "Leg"
                                  << "Part of tour";
        QTest::newRow("hero image") << "tours"
                                    << "Tours"
                                    << "hero_image"
                                    << "Hero"
                                    << "Banner image link";
        QTest::newRow("thumbnail") << "tours"
                                   << "Tours"
                                   << "thumbnail"
                                   << "Thumb"
                                   << "Thumbnail";
        QTest::newRow("metadata") << "tours"
                                  << "Tours"
                                  << "metadata"
                                  << "Meta"
                                  << "Additional stored details";
        QTest::newRow("multi city") << "flights"
                                    << "Travel"
                                    << "multi_city"
                                    << "Multi"
                                    << "Multiple stops";
        QTest::newRow("event url") << "events"
                                   << "Events"
                                   << "event_url"
                                   << "URL"
                                   << "Event website";
        QTest::newRow("purchase url") << "events"
                                      << "Events"
                                      << "purchase_url"
                                      << "Buy"
                                      << "Ticket link";
        QTest::newRow("catalogue label") << "events"
                                         << "Events"
                                         << "location"
                                         << "Where exactly"
                                         << "Where exactly";
        QTest::newRow("keys compare exactly") << "events"
                                              << "Events"
                                              << "Name"
                                              << "Full name"
                                              << "Full name";
    }

    void fieldTitle()
    {
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, key);
        QFETCH(QString, label);
        QFETCH(QString, expected);
        QCOMPARE(definition(id, title).fieldTitle(field(key, label)), expected);
    }

    void fieldHelp_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("key");
        QTest::addColumn<std::optional<QString>>("help");
        // Help is optional. The code help reads the same for every kind, while notes and timezone
        // help exist only for the kinds listed.
        const auto none = std::optional<QString>();
        const auto text = [](const char *t) {
            return std::optional<QString>(QString::fromUtf8(t));
        };

        QTest::newRow("event visibility")
            << "events"
            << "is_active"
            << text("Off means draft. Turn this on when the event is ready for your crew to see.");
        QTest::newRow("event time zone")
            << "events"
            << "timezone"
            << text("Use the venue’s time zone. All times on this form belong to that location.");
        QTest::newRow("event tour")
            << "events"
            << "tour_id" << text("Optional. An event can also stand on its own.");
        QTest::newRow("event venue")
            << "events"
            << "venue_id"
            << text("Choosing a saved venue fills in its name, address and time zone.");
        QTest::newRow("case name")
            << "item-packs"
            << "name" << text("Use the short label on the case, such as A1 or LX-1.");
        QTest::newRow("case notes")
            << "item-packs"
            << "notes" << text("Describe what’s inside, such as RF or Consola.");
        const auto code = text("The code you type or scan to find this item.");
        QTest::newRow("code, cases") << "item-packs"
                                     << "code" << code;
        QTest::newRow("code, items") << "items"
                                     << "code" << code;
        QTest::newRow("code, events") << "events"
                                      << "code" << code;
        QTest::newRow("code, other") << "widgets"
                                     << "code" << code;
        QTest::newRow("notes outside cases") << "events"
                                             << "notes" << none;
        QTest::newRow("notes, items") << "items"
                                      << "notes" << none;
        QTest::newRow("time zone outside events") << "venues"
                                                  << "timezone" << none;
        QTest::newRow("event name") << "events"
                                    << "name" << none;
        QTest::newRow("other") << "widgets"
                               << "colour" << none;
    }

    void fieldHelp()
    {
        QFETCH(QString, id);
        QFETCH(QString, key);
        QFETCH(std::optional<QString>, help);
        QCOMPARE(definition(id).fieldHelp(key), help);
    }

    void recordTitle_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("titleKeys");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("title");

        // Values are joined with " · " in titleKeys order, not record order. Empty text is
        // dropped, whole numbers lose their ".0", and blank text is kept.
        const QStringList nameCode = {"name", "code"};
        QTest::newRow("one member")
            << "items" << nameCode << QByteArray(R"({"name": "Mixer"})") << "Mixer";
        QTest::newRow("joined in key order")
            << "items" << nameCode << QByteArray(R"({"code": "A1", "name": "Mixer"})")
            << "Mixer · A1";
        QTest::newRow("empty text dropped")
            << "items" << nameCode << QByteArray(R"({"name": "", "code": "A1"})") << "A1";
        QTest::newRow("number gives its digits")
            << "items" << nameCode << QByteArray(R"({"name": 12, "code": 3.0})") << "12 · 3";
        QTest::newRow("fraction") << "items" << nameCode << QByteArray(R"({"name": 2.5})") << "2.5";
        QTest::newRow("bool, null, object and array give nothing")
            << "items" << QStringList{"a", "b", "c", "d", "e"}
            << QByteArray(R"({"a": true, "b": null, "c": {"name": "x"}, "d": ["x"], "e": "E"})")
            << "E";
        // When no value qualifies, the title falls back to "Unnamed " followed by the kind's
        // singular noun.
        QTest::newRow("only a bool")
            << "items" << nameCode << QByteArray(R"({"name": true})") << "Unnamed equipment item";
        QTest::newRow("blank text stays")
            << "items" << nameCode << QByteArray(R"({"name": " "})") << " ";
        QTest::newRow("other kind unnamed")
            << "widgets" << nameCode << QByteArray("{}") << "Unnamed widgets";

        const QStringList flightKeys = {"title"};
        // A flight whose title keys give nothing uses its airports, joined with an arrow when both
        // are non-empty text. Other kinds never use the route.
        QTest::newRow("flight with a title")
            << "flights" << flightKeys
            << QByteArray(R"({"title": "Home", "departure_airport": "OSL"})") << "Home";
        QTest::newRow("flight route")
            << "flights" << flightKeys
            << QByteArray(R"({"title": "", "departure_airport": "OSL", "arrival_airport": "JFK"})")
            << "OSL → JFK";
        QTest::newRow("flight arrival only")
            << "flights" << flightKeys << QByteArray(R"({"arrival_airport": "JFK"})") << "JFK";
        QTest::newRow("flight departure only")
            << "flights" << flightKeys
            << QByteArray(R"({"departure_airport": "OSL", "arrival_airport": ""})") << "OSL";
        QTest::newRow("flight without airports")
            << "flights" << flightKeys << QByteArray(R"({"departure_airport": false})")
            << "Unnamed journey";
        QTest::newRow("route only for flights")
            << "hotels" << flightKeys
            << QByteArray(R"({"departure_airport": "OSL", "arrival_airport": "JFK"})")
            << "Unnamed hotel";
        QTest::newRow("no title keys")
            << "tours" << QStringList{} << QByteArray(R"({"name": "Spring"})") << "Unnamed tour";
    }

    void recordTitle()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, titleKeys);
        QFETCH(QByteArray, record);
        QFETCH(QString, title);
        // The title "Widgets" gives the unknown-kind fallback "Unnamed widgets". Known kinds use
        // their own nouns instead.
        ResourceDefinition d = definition(id, QStringLiteral("Widgets"));
        d.titleKeys = titleKeys;
        QCOMPARE(d.titleOf(::record(record)), title);
    }

    // For other kinds the summary equals the subtitle. For events it joins the type, start date
    // and time, location and visibility.
    void subtitleAndSummary_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("summary");

        QTest::newRow("members joined")
            << "venues" << QByteArray(R"({"city": "Oslo", "country": "Norway"})") << "Oslo · Norway"
            << "Oslo · Norway";
        QTest::newRow("empty and non-text dropped")
            << "venues" << QByteArray(R"({"city": "", "country": 47, "capacity": true})") << "47"
            << "47";
        QTest::newRow("nothing left") << "venues" << QByteArray("{}") << ""
                                      << "";

        // is_active counts as visible whether it is true, 1 or "1", and the type is shown
        // capitalised.
        QTest::newRow("event, every part")
            << "events" << QByteArray(R"({"type": "event", "event_start": "2026-06-05 20:00:00",
                              "timezone": "Europe/Paris", "location": "Olympia",
                              "is_active": true, "city": "Paris"})")
            << "Paris"
            << "Show · Fri, 5 Jun 2026 · 8:00 PM · Olympia · Visible to crew";
        QTest::newRow("event without type and location")
            << "events"
            << QByteArray(R"({"event_start": "2026-06-05 09:30:00", "timezone": "Europe/Paris",
                              "location": "", "is_active": 1})")
            << ""
            << "Fri, 5 Jun 2026 · 9:30 AM · Visible to crew";
        QTest::newRow("event draft in the record's zone")
            << "events" << QByteArray(R"({"type": "rehersal", "event_start": "2026-06-05T23:15:00Z",
                              "timezone": "Asia/Tokyo", "is_active": false})")
            << ""
            << "Rehearsal · Fri, 5 Jun 2026 · 11:15 PM · Draft";
        QTest::newRow("event other type capitalised")
            << "events" << QByteArray(R"({"type": "day off", "event_start": "2026-01-01 00:00:00",
                              "timezone": "UTC", "is_active": "1"})")
            << ""
            << "Day Off · Thu, 1 Jan 2026 · 12:00 AM · Visible to crew";
        // The far-future stand-in of an unreadable start is not shown as a date.
        QTest::newRow("event without start")
            << "events" << QByteArray(R"({"type": "travel", "location": "Ferry"})") << ""
            << "Travel · Ferry · Draft";
        QTest::newRow("event with an unreadable start")
            << "events" << QByteArray(R"({"event_start": "soon"})") << ""
            << "Draft";
    }

    void subtitleAndSummary()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, record);
        QFETCH(QString, subtitle);
        QFETCH(QString, summary);
        ResourceDefinition d = definition(id);
        // Events take only the city for their subtitle, so the event rows show how the summary
        // differs from it.
        d.subtitleKeys =
            id == u"events" ? QStringList{"city"} : QStringList{"city", "country", "capacity"};
        const TolvanRecord r = ::record(record);
        QCOMPARE(d.subtitleOf(r), subtitle);
        QCOMPARE(d.summaryOf(r), summary);
    }

    // Tours and events have their own effect text. Other kinds use "This <singular> will be
    // removed", with the lower-cased title for unknown ids.
    void deletionEffect_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("effect");
        QTest::newRow("tours") << "tours"
                               << "Tours"
                               << "The tour will be removed. Its events stay in Events and will "
                                  "no longer belong to this tour.";
        QTest::newRow("events")
            << "events"
            << "Events"
            << "The event and its uploaded attachment will be removed from your crew’s workspace.";
        QTest::newRow("kind with a singular")
            << "item-packs"
            << "Cases & Packs"
            << "This case will be removed from your crew’s shared workspace.";
        QTest::newRow("other kind") << "widgets"
                                    << "Widgets"
                                    << "This widgets will be removed from your crew’s shared "
                                       "workspace.";
    }

    void deletionEffect()
    {
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, effect);
        QCOMPARE(definition(id, title).deletionEffect(), effect);
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication without a GUI. The .moc include is needed because
// this Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestCatalog)
#include "test_catalog.moc"
