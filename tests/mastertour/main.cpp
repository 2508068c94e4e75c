/*
 * Runs the model and view test objects in turn under one application with a fixed English US
 * locale, exiting 1 if any failed.
 */
#include <QApplication>
#include <QLocale>
#include <QTest>

QObject *makeMasterTourModelTest();
QObject *makeMasterTourViewTest();

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    int failures = 0;
    for (auto make : {makeMasterTourModelTest, makeMasterTourViewTest}) {
        QObject *test = make();
        failures += QTest::qExec(test, argc, argv);
        delete test;
    }
    return failures == 0 ? 0 : 1;
}
