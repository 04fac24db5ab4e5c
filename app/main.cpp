/*
 * Starts the program: sets the locale and reads the time zone. With --setup-server it runs the
 * server set-up as a windowless command; otherwise it creates the start-up windows and runs the
 * message loop.
 */
#include "app/server_setup.h"
#include "app/startup.h"
#include "platform/language.h"
#include "platform/local_time.h"

#include <QApplication>
#include <QCoreApplication>

int main(int argc, char *argv[])
{
    useChineseLocale();
    readLocalTimeZoneOnce();
    // The server's set-up runs without windows.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--setup-server") == 0) {
            // Only a QCoreApplication is made, and its result code is returned before any
            // QApplication exists.
            QCoreApplication tool(argc, argv);
            return runServerSetupCommand(QCoreApplication::arguments());
        }
    QApplication app(argc, argv);
    createStartupWindows(app);
    const int code = runMessageLoop(app);
    // Destroyed after the loop returns and before app goes out of scope.
    destroyStartupWindows();
    return code;
}
