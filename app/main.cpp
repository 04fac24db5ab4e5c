#include "app/startup.h"
#include "platform/language.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    useChineseLocale();
    QApplication app(argc, argv);
    createStartupWindows(app);
    const int code = runMessageLoop(app);
    destroyStartupWindows();
    return code;
}
