/*
 * Builds the test_gear runner: it creates a QApplication, points fixtures at the source resources,
 * and hands the four gear test class factories to runTestClasses.
 */
#include "support/Fixtures.h"

#include "support/TestMain.h"

#include <QApplication>
#include <QTest>

QObject *makeGearSnapshotTest();
QObject *makeGearOperationsTest();
QObject *makePreviewGearTest();
QObject *makeGearViewsTest();

// `test_gear [TestClass] [QtTest options and functions]`.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Fixtures::useSourceResources();
    return runTestClasses(
        argc, argv,
        {makeGearSnapshotTest, makeGearOperationsTest, makePreviewGearTest, makeGearViewsTest});
}
