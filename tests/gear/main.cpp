#include "support/Fixtures.h"

#include <QApplication>
#include <QTest>

#include <cstring>
#include <vector>

QObject *makeGearSnapshotTest();
QObject *makeGearOperationsTest();
QObject *makePreviewGearTest();
QObject *makeGearViewsTest();

// `test_gear [TestClass] [QtTest options and functions]`.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Fixtures::useSourceResources();
    const char *only =
        argc > 1 && std::strstr(argv[1], "Test") && argv[1][0] != '-' ? argv[1] : nullptr;
    std::vector<char *> args(argv, argv + argc);
    if (only)
        args.erase(args.begin() + 1);
    int failures = 0;
    for (auto make :
         {makeGearSnapshotTest, makeGearOperationsTest, makePreviewGearTest, makeGearViewsTest}) {
        QObject *test = make();
        if (!only || std::strcmp(test->metaObject()->className(), only) == 0)
            failures += QTest::qExec(test, int(args.size()), args.data());
        delete test;
    }
    return failures == 0 ? 0 : 1;
}
