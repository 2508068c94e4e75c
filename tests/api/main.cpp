/*
 * Runs each test object in turn through QTest with the same arguments, deleting it after its run,
 * and exits with 1 if any run reported a failure, else 0.
 */
#include <QCoreApplication>
#include <QTest>

QObject *makeAsyncTest();
QObject *makeTolvanAPITest();
QObject *makeTransfersTest();
QObject *makeSessionTransportTest();
QObject *makeFileTransfersTest();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    for (auto make : {makeAsyncTest, makeTolvanAPITest, makeTransfersTest, makeSessionTransportTest,
                      makeFileTransfersTest}) {
        QObject *test = make();
        failures += QTest::qExec(test, argc, argv);
        delete test;
    }
    return failures == 0 ? 0 : 1;
}
