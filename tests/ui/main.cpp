/*
 * Runs each UI test class in turn in one QApplication, with the whole command line, and exits 1 if
 * any failed; the time zone and locale are fixed first so results do not depend on the machine.
 */
#include <QApplication>
#include <QLocale>
#include <QTest>

#include <ctime>

QObject *makePagePiecesTest();
QObject *makeSharedWidgetsTest();
QObject *makeValueTreeTest();
QObject *makeWorkflowViewsTest();
QObject *makeOverviewTest();
QObject *makeKitPiecesTest();
QObject *makeSymbolTableTest();
QObject *makePlainLabelsTest();
QObject *makePlaceKeepingTest();

int main(int argc, char **argv)
{
    // Event dates must be read in the event's own zone, never the machine's.
    qputenv("TZ", "Pacific/Auckland");
    // Makes the C library's time functions take the zone set just above.
    tzset();
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    int failures = 0;
    for (auto make : {makePagePiecesTest, makeSharedWidgetsTest, makeValueTreeTest,
                      makeWorkflowViewsTest, makeOverviewTest, makeKitPiecesTest,
                      makeSymbolTableTest, makePlainLabelsTest, makePlaceKeepingTest}) {
        QObject *test = make();
        // qExec returns the number of failed test functions, so the sum counts failures across all
        // classes.
        failures += QTest::qExec(test, argc, argv);
        delete test;
    }
    return failures == 0 ? 0 : 1;
}
