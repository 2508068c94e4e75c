/*
 * Tests TourDate's three conversions against named IANA zones. parse reads wall-clock text in a
 * given zone into a moment. encode writes a moment back as wall-clock text in a zone. display
 * formats a moment with a date pattern in a zone and the current default locale. Parse rows give
 * the expected UTC instant, or an empty string when the text must be rejected; the round-trip test
 * ties encode to parse, and every display test starts from a moment made by parse.
 */
#include "core/TolvanRecord.h"

#include <QTest>

namespace {
// Builds a zone from an IANA id, so the tests can name zones as plain C strings.
QTimeZone zone(const char *id)
{
    return QTimeZone(QByteArray(id));
}
} // namespace

// Each private slot is a test function, and each _data slot feeds the slot of the same name row by
// row.
class TourDateTest : public QObject {
    Q_OBJECT

private slots:
    // Pacific/Auckland appears in no other row, so a parse or display that fell back to the system
    // zone would give a visibly wrong answer rather than a lucky right one.
    void machineZoneIsElsewhere()
    {
        // The other tests mean something only if the machine's zone is none of theirs.
        QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("Pacific/Auckland"));
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("zoneId");
        QTest::addColumn<QString>("expectedUtc"); // empty: no date
        // Nine characters, one short of a full yyyy-MM-dd date, is rejected.
        QTest::newRow("9 characters") << "2025-03-0" << QByteArray("Europe/Paris") << "";
        // A bare date means midnight in the zone: 2025-03-07 00:00 in Paris, then at UTC+1, is
        // 2025-03-06 23:00 UTC.
        QTest::newRow("date only")
            << "2025-03-07" << QByteArray("Europe/Paris") << "2025-03-06T23:00:00Z";
        // A time without seconds is not read as a time; only the date counts, giving the same
        // midnight as the row above.
        QTest::newRow("hours and minutes only")
            << "2025-03-07 19:30" << QByteArray("Europe/Paris") << "2025-03-06T23:00:00Z";
        // 19:30:15 in Paris at UTC+1 is 18:30:15 UTC.
        QTest::newRow("date and time")
            << "2025-03-07 19:30:15" << QByteArray("Europe/Paris") << "2025-03-07T18:30:15Z";
        // The fraction is dropped and the Z is not honoured: the wall clock is still read as Paris
        // time, so the result matches the row above.
        QTest::newRow("ISO with fraction and Z")
            << "2025-03-07T19:30:15.123456Z" << QByteArray("Europe/Paris")
            << "2025-03-07T18:30:15Z";
        // The +02:00 suffix is ignored too: 20:00 in New York on 4 July, on daylight time at
        // UTC-4, is 00:00 UTC on 5 July.
        QTest::newRow("offset ignored") << "2025-07-04 20:00:00+02:00"
                                        << QByteArray("America/New_York") << "2025-07-05T00:00:00Z";
        QTest::newRow("UTC zone") << "2025-01-01 00:00:00" << QByteArray("UTC")
                                  << "2025-01-01T00:00:00Z";
        // 02:30 on 9 March 2025 does not exist in New York, where clocks jump from 02:00 to 03:00;
        // it is read at the standard offset UTC-5, giving 07:30 UTC.
        QTest::newRow("daylight-saving gap")
            << "2025-03-09 02:30:00" << QByteArray("America/New_York") << "2025-03-09T07:30:00Z";
        // Impossible dates and times, other separators and a single-digit month are all rejected;
        // the single-digit month row is still ten characters long because of its trailing space.
        QTest::newRow("30 February") << "2025-02-30" << QByteArray("UTC") << "";
        QTest::newRow("month 13") << "2025-13-01 10:00:00" << QByteArray("UTC") << "";
        QTest::newRow("hour 25") << "2025-03-07 25:00:00" << QByteArray("UTC") << "";
        QTest::newRow("letters") << "abcd-ef-gh" << QByteArray("UTC") << "";
        QTest::newRow("slashes") << "2025/03/07" << QByteArray("UTC") << "";
        QTest::newRow("bad time separators") << "2025-03-07 19-30-15" << QByteArray("UTC") << "";
        QTest::newRow("single-digit month") << "2025-3-07 " << QByteArray("UTC") << "";
        QTest::newRow("empty") << "" << QByteArray("UTC") << "";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, zoneId);
        QFETCH(QString, expectedUtc);
        const auto parsed = TourDate::parse(text, QTimeZone(zoneId));
        if (expectedUtc.isEmpty()) {
            // On an unexpected success the parsed value is printed, so the failure shows what was
            // read.
            QVERIFY2(!parsed, qPrintable(parsed ? parsed->toString(Qt::ISODate) : QString()));
            return;
        }
        QVERIFY(parsed);
        // Compared as UTC ISO text, so the zone the result carries does not matter.
        QCOMPARE(parsed->toUTC().toString(Qt::ISODate), expectedUtc);
    }

    void encodeAndParseRoundTrip()
    {
        // Santo Domingo keeps one offset all year and Kolkata sits on a half-hour offset,
        // alongside Paris with daylight time and UTC itself.
        for (const char *id : {"Europe/Paris", "America/Santo_Domingo", "Asia/Kolkata", "UTC"}) {
            const QTimeZone z = zone(id);
            // 2024-02-29 checks a leap day, and 2025-10-26 02:30 is a Paris wall-clock time that
            // happens twice as summer time ends, yet it must still encode back to the text it was
            // parsed from.
            for (const char *text : {"2025-03-07 19:30:15", "2024-02-29 00:00:00",
                                     "1999-12-31 23:59:59", "2025-10-26 02:30:00"}) {
                const auto parsed = TourDate::parse(QString::fromLatin1(text), z);
                QVERIFY(parsed);
                QCOMPARE(TourDate::encode(*parsed, z), QString::fromLatin1(text));
            }
            // Truncated to whole seconds because the text form holds no milliseconds; with them,
            // the round trip could not compare equal.
            const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
            QCOMPARE(TourDate::parse(TourDate::encode(now, z), z), now);
        }
        // The wall-clock time in the zone asked for, never the machine's.
        const QDateTime moment(QDate(2025, 7, 5), QTime(0, 0), QTimeZone::utc());
        // 00:00 UTC on 5 July is 20:00 on 4 July at New York's daylight offset, UTC-4.
        QCOMPARE(TourDate::encode(moment, zone("America/New_York")),
                 QStringLiteral("2025-07-04 20:00:00"));
    }

    // As the rows show, EEE and EEEE give short and long day names, MMM and MMMM month names, h a
    // 12-hour and H a 24-hour clock, a gives AM or PM, xxx the offset and z the zone abbreviation;
    // quoted text is literal.
    void display_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        // 2025-03-07 19:05:09 in Paris, a Friday.
        QTest::newRow("event line") << QStringLiteral("EEE, d MMM yyyy \u00b7 h:mm a")
                                    << QStringLiteral("Fri, 7 Mar 2025 \u00b7 7:05 PM");
        QTest::newRow("date value") << QStringLiteral("EEE, MMM d \u00b7 h:mm a")
                                    << QStringLiteral("Fri, Mar 7 \u00b7 7:05 PM");
        QTest::newRow("detail line") << "EEE, d MMM yyyy"
                                     << "Fri, 7 Mar 2025";
        QTest::newRow("gear time") << "MMM d, HH:mm"
                                   << "Mar 7, 19:05";
        QTest::newRow("day key") << "yyyy-MM-dd"
                                 << "2025-03-07";
        QTest::newRow("wire") << "yyyy-MM-dd HH:mm:ss"
                              << "2025-03-07 19:05:09";
        QTest::newRow("badge month") << "MMM"
                                     << "Mar";
        QTest::newRow("badge day") << "d"
                                   << "7";
        QTest::newRow("clock") << "h:mm a"
                               << "7:05 PM";
        QTest::newRow("24 hours") << "HH:mm"
                                  << "19:05";
        QTest::newRow("long names") << "EEEE d MMMM yy"
                                    << "Friday 7 March 25";
        QTest::newRow("padded") << "dd/MM hh:mm:ss"
                                << "07/03 07:05:09";
        QTest::newRow("quoted") << "'Time' HH:mm"
                                << "Time 19:05";
        // Inside quotes, a doubled quote is one literal quote, so 'o''clock' gives o'clock.
        QTest::newRow("quote inside") << "'o''clock' h"
                                      << "o'clock 7";
        // Outside quotes, a doubled quote is also one quote character.
        QTest::newRow("lone quote pair") << "h''mm"
                                         << "7'05";
        // Paris is on CET, UTC+1, on 7 March, before summer time begins.
        QTest::newRow("offset") << "xxx"
                                << "+01:00";
        QTest::newRow("zone abbreviation") << "z"
                                           << "CET";
    }
    void display()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        const QTimeZone paris = zone("Europe/Paris");
        // Dereferenced without a check, because this text is a valid Paris time and parse must
        // succeed.
        const QDateTime moment = *TourDate::parse(QStringLiteral("2025-03-07 19:05:09"), paris);
        QCOMPARE(TourDate::display(moment, paris, pattern), expected);
    }

    void displayEdgesOfTheDay()
    {
        const QTimeZone tokyo = zone("Asia/Tokyo");
        // Quarter past midnight shows each hour letter's reading of midnight: 12 on the 12-hour
        // clock, 0 for H and 24 for k. Tokyo is UTC+9 and London is on GMT in March, so this
        // moment is 15:15 on 6 March in London.
        const QDateTime midnight = *TourDate::parse(QStringLiteral("2025-03-07 00:15:00"), tokyo);
        QCOMPARE(TourDate::display(midnight, tokyo, "h:mm a"), QStringLiteral("12:15 AM"));
        QCOMPARE(TourDate::display(midnight, tokyo, "H:mm"), QStringLiteral("0:15"));
        QCOMPARE(TourDate::display(midnight, tokyo, "k:mm"), QStringLiteral("24:15"));
        // The same moment in another zone is another day.
        QCOMPARE(TourDate::display(midnight, zone("Europe/London"), "yyyy-MM-dd HH:mm"),
                 QStringLiteral("2025-03-06 15:15"));
    }

    void displayUsesTheUserLocale()
    {
        // The saved default is restored before the first comparison, because a failing QCOMPARE
        // returns at once and would otherwise leave German as the default for every later test.
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QTimeZone paris = zone("Europe/Paris");
        const QDateTime moment = *TourDate::parse(QStringLiteral("2025-03-07 19:05:09"), paris);
        const QLocale german(QLocale::German, QLocale::Germany);
        const QString text = TourDate::display(moment, paris, "EEEE d MMMM yyyy");
        QLocale::setDefault(saved);
        // Qt numbers days from Monday, so day 5 is Friday and month 3 is March; the expected names
        // come from QLocale itself rather than fixed German words.
        QCOMPARE(text, german.dayName(5, QLocale::LongFormat) + " 7 " +
                           german.monthName(3, QLocale::LongFormat) + " 2025");
        // Names read for one locale are not reused for the next.
        QCOMPARE(TourDate::display(moment, paris, "EEEE d MMMM yyyy"),
                 saved.dayName(5, QLocale::LongFormat) + " 7 " +
                     saved.monthName(3, QLocale::LongFormat) + " 2025");
    }
};

// The caller owns the returned object.
QObject *makeTourDateTest()
{
    return new TourDateTest;
}

#include "test_TourDate.moc"
