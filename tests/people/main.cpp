/*
 * Runs the three people test classes one after another under a single QApplication with a United
 * States English default locale, adds up their failures, and exits with 1 if any test failed.
 */
#include <QApplication>
#include <QLocale>
#include <QTest>

QObject *makeCrewDirectoryTest();
QObject *makeMemberWorkspaceTest();
QObject *makeCrewMessagesTest();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    int failures = 0;
    for (auto make : {makeCrewDirectoryTest, makeMemberWorkspaceTest, makeCrewMessagesTest}) {
        QObject *test = make();
        failures += QTest::qExec(test, argc, argv);
        delete test;
    }
    return failures == 0 ? 0 : 1;
}
