/*
 * Runs the four money test classes one after another under a US English default locale with the
 * source resources; deleting each test after its run. The exit code is 1 if any test failed, else
 * 0.
 */
#include "support/Fixtures.h"

#include <QApplication>
#include <QLocale>
#include <QTest>

QObject *makePaySheetTest();
QObject *makeExpensesTest();
QObject *makePerDiemTest();
QObject *makeSignatureTest();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Fixtures::useSourceResources();

    int failures = 0;
    for (auto make : {makePaySheetTest, makeExpensesTest, makePerDiemTest, makeSignatureTest}) {
        QObject *test = make();
        failures += QTest::qExec(test, argc, argv);
        delete test;
    }
    return failures == 0 ? 0 : 1;
}
