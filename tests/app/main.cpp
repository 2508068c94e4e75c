#include "AppFixture.h"
#include "support/Fixtures.h"

#include "support/TestMain.h"
#include "ui/AppStyle.h"

#include <QApplication>
#include <QTest>

QObject *makeConfigTest();
QObject *makeSignInTest();
QObject *makeSidebarTest();
QObject *makeRouterTest();
QObject *makeShellTest();
QObject *makeGalleryTest();
QObject *makeHostileTextTest();
QObject *makeOutsideTextTest();
QObject *makeGuiThreadFillsTest();

// `test_app [TestClass] [QtTest options and functions]`: with a class name first, only that
// class runs, with the rest of the arguments.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppStyle::install(); // the program's look, for the gallery's pictures
    Fixtures::useSourceResources();
    // The remembered window flag goes to a throw-away place, never the user's settings.
    QTemporaryDir settings;
    useTemporarySettings(settings);
    return runTestClasses(argc, argv,
                          {makeConfigTest, makeSignInTest, makeSidebarTest, makeRouterTest,
                           makeShellTest, makeGalleryTest, makeHostileTextTest,
                           makeOutsideTextTest, makeGuiThreadFillsTest});
}
