#include "../app/AppFixture.h"
#include "support/Fixtures.h"

#include "support/TestMain.h"
#include "ui/AppStyle.h"

#include <QApplication>
#include <QTest>

QObject *makeKeyboardTest();

// The keyboard alone through the whole program: its walks take a run of their own.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppStyle::install();
    Fixtures::useSourceResources();
    QTemporaryDir settings;
    useTemporarySettings(settings);
    return runTestClasses(argc, argv, {makeKeyboardTest});
}
