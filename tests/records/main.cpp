/*
 * Builds the QApplication, points fixtures at the source resources, and passes the six test-class
 * factories with the command-line arguments to runTestClasses.
 */
#include "support/Fixtures.h"

#include "support/TestMain.h"

#include <QApplication>
#include <QTest>

QObject *makeListModelTest();
QObject *makeRecordRowsTest();
QObject *makeRecordRulesTest();
QObject *makeRelatedTest();
QObject *makeSavingInPlaceTest();
QObject *makeWorkspaceTest();

// `test_records [TestClass] [QtTest options and functions]`.
int main(int argc, char **argv)
{
    // Widget-based tests need this application before any test object is made.
    QApplication app(argc, argv);
    Fixtures::useSourceResources();
    return runTestClasses(argc, argv,
                          {makeListModelTest, makeRecordRowsTest, makeRecordRulesTest,
                           makeRelatedTest, makeSavingInPlaceTest, makeWorkspaceTest});
}
