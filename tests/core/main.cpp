/*
 * Runs each core test object in turn under one fixed time zone and English (US) locale, adding up
 * their failure counts; the process exits 1 if any test failed and 0 otherwise.
 */
#include <QCoreApplication>
#include <QLocale>
#include <QTest>

#include <ctime>

QObject *makeJSONValueTest();
QObject *makeTolvanRecordTest();
QObject *makeTourDateTest();
QObject *makeOploSectionTest();
QObject *makeResourceEditingTest();
QObject *makeHostileJSONTest();
QObject *makeDecoderParityTest();

int main(int argc, char **argv)
{
    // Also when run by hand: the machine's zone must play no part in reading record dates.
    qputenv("TZ", "Pacific/Auckland");
    // tzset makes the C runtime reread TZ now, so later time conversions use the zone just set.
    tzset();
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    int failures = 0;
    for (auto make : {makeJSONValueTest, makeTolvanRecordTest, makeTourDateTest,
                      makeOploSectionTest, makeResourceEditingTest,
                      makeHostileJSONTest, makeDecoderParityTest}) {
        QObject *test = make();
        failures += QTest::qExec(test, argc, argv);
        // Each test object is deleted right after its run, before the next one is made.
        delete test;
    }
    return failures == 0 ? 0 : 1;
}
