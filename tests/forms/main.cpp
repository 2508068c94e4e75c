#include "support/Fixtures.h"

#include "support/TestMain.h"

#include <QApplication>
#include <QTest>

QObject *makeFormModelTest();
QObject *makeFormSheetTest();
QObject *makeRecordEditorTest();

// `test_forms [TestClass] [QtTest options and functions]`: with a class name first, only that
// class runs.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Fixtures::useSourceResources();
    return runTestClasses(argc, argv, {makeFormModelTest, makeFormSheetTest, makeRecordEditorTest});
}
