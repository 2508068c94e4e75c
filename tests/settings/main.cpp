/*
 * Runs the crew-settings and account test classes under one QApplication, after pointing fixtures
 * at the source-tree resources.
 */
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QTest>

QObject *makeCrewSettingsTest();
QObject *makeAccountTest();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Fixtures::useSourceResources();
    return runTestClasses(argc, argv, {makeCrewSettingsTest, makeAccountTest});
}
