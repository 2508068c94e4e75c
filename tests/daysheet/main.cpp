/*
 * Runs the four day-sheet test classes one after another under one QApplication, with an English
 * (United States) default locale, and exits 1 if any of them failed.
 */
#include <QApplication>
#include <QLocale>
#include <QTest>

QObject *makeDaySheetModelTest();
QObject *makeDaySheetViewTest();
QObject *makeDaySheetEditorsTest();
QObject *makeDaySheetCallsTest();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    int failures = 0;
    for (auto make : {makeDaySheetModelTest, makeDaySheetViewTest, makeDaySheetEditorsTest,
                      makeDaySheetCallsTest}) {
        QObject *test = make();
        failures += QTest::qExec(test, argc, argv);
        delete test;
    }
    return failures == 0 ? 0 : 1;
}
