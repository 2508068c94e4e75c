#pragma once

// The shared body of every test executable's main(): runs the given test classes in order.
// `test_x [TestClass] [QtTest options and functions]`: with a class name first, only that
// class runs, with the rest of the arguments.

#include <QObject>
#include <QTest>

#include <cstring>
#include <initializer_list>
#include <vector>

using TestFactory = QObject *(*)();

inline int runTestClasses(int argc, char **argv, std::initializer_list<TestFactory> factories)
{
    const char *only =
        argc > 1 && std::strstr(argv[1], "Test") && argv[1][0] != '-' ? argv[1] : nullptr;
    std::vector<char *> args(argv, argv + argc);
    if (only)
        args.erase(args.begin() + 1);
    int failures = 0;
    for (TestFactory make : factories) {
        QObject *test = make();
        if (!only || std::strcmp(test->metaObject()->className(), only) == 0)
            failures += QTest::qExec(test, int(args.size()), args.data());
        delete test;
    }
    return failures == 0 ? 0 : 1;
}
