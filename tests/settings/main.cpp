#include "support/Fixtures.h"

#include <QApplication>
#include <QTest>

QObject *makeCrewSettingsTest();
QObject *makeAccountTest();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Fixtures::useSourceResources();
    int failures = 0;
    for (auto make : {makeCrewSettingsTest, makeAccountTest}) {
        QObject *test = make();
        failures += QTest::qExec(test, argc, argv);
        delete test;
    }
    return failures == 0 ? 0 : 1;
}
