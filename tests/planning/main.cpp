#include "PlanningTests.h"
#include "support/Fixtures.h"

#include <QApplication>
#include <QLocale>

#include <cstring>
#include <ctime>
#include <vector>

int main(int argc, char **argv)
{
    // Far from every sample zone, so a day read in the wrong zone shows up.
    qputenv("TZ", "Pacific/Kiritimati");
    tzset();
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Fixtures::useSourceResources();

    // `test_planning [TestClass] [QtTest options and functions]`: with a class name first,
    // only that class runs, with the rest of the arguments.
    const char *only =
        argc > 1 && std::strstr(argv[1], "Test") && argv[1][0] != '-' ? argv[1] : nullptr;
    std::vector<char *> args(argv, argv + argc);
    if (only)
        args.erase(args.begin() + 1);
    int failures = 0;
    for (PlanningTests::Maker make : PlanningTests::all()) {
        QObject *test = make();
        if (!only || std::strcmp(test->metaObject()->className(), only) == 0)
            failures += QTest::qExec(test, int(args.size()), args.data());
        delete test;
    }
    return failures == 0 ? 0 : 1;
}
