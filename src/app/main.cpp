/*
 * Builds the application and returns Launch::run's result as the exit code.
 */
#include "app/Launch.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return Launch::run(app);
}
