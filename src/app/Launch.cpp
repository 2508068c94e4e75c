/*
 * Starts the program once the QApplication exists: it sets the application's names and style,
 * builds the one store from the startup configuration, shows the main window on that store, writes
 * a start line to syslog and then runs the event loop until it ends.
 */
#include "app/Launch.h"

#include "app/AppConfig.h"
#include "app/MainWindow.h"
#include "api/SessionTransport.h"
#include "store/OploStore.h"
#include "ui/AppStyle.h"

#include <QApplication>

#include <syslog.h>

int Launch::run(QApplication &app)
{
    QApplication::setOrganizationName(QStringLiteral("Tolvan"));
    QApplication::setApplicationName(QStringLiteral("Tolvan Oplo"));
    QApplication::setApplicationVersion(QStringLiteral(OPLO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(OPLO_APP_ID));
    AppStyle::install();

    AppConfig::Startup startup =
        AppConfig::startup(AppConfig::baseAddressText(), QApplication::arguments(),
                           [] { return std::make_shared<SessionTransport>(); });

    // One store for the life of the program.
    OploStore::Options options;
    options.api = std::move(startup.api);
    options.preview = startup.preview;
    options.configurationError = startup.configurationError;
    // The store is declared before the window, so the window is destroyed first and never outlives
    // the store it points to.
    OploStore store(std::move(options));

    MainWindow window(&store);
    window.show();

    openlog(OPLO_APP_ID, 0, LOG_USER);
    syslog(LOG_INFO, "Application started");
    closelog();

    // Raising and activating after show() brings the new window to the front with keyboard focus.
    window.raise();
    window.activateWindow();
    return app.exec();
}
