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
QObject *makeWindowsTest();
QObject *makePageMessagesTest();

// `test_app [TestClass] [QtTest options and functions]`: with a class name first, only that
// class runs, with the rest of the arguments.
int main(int argc, char **argv)
{
    // Two screens side by side: 1440 x 900 (the first, where windows open) and the smallest
    // the program is made for, 980 x 660, for the windows' fit to their screen.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM",
                "offscreen:configfile=" OPLO_SOURCE_DIR "/tests/app/screens.json");
    QApplication app(argc, argv);
    AppStyle::install(); // the program's look, for the gallery's pictures
    Fixtures::useSourceResources();
    // The remembered window flag goes to a throw-away place, never the user's settings.
    QTemporaryDir settings;
    useTemporarySettings(settings);
    return runTestClasses(argc, argv,
                          {makeConfigTest, makeSignInTest, makeSidebarTest, makeRouterTest,
                           makeShellTest, makeGalleryTest, makeHostileTextTest, makeOutsideTextTest,
                           makeGuiThreadFillsTest, makeWindowsTest, makePageMessagesTest});
}
