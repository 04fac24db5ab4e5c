#include "platform/language.h"

#include <QByteArray>
#include <QLocale>

#include <clocale>

void useChineseLocale()
{
    // glibc names it either way; where no Chinese locale is installed the
    // characters stay UTF-8 at least.
    const char *name = "zh_CN.UTF-8";
    if (!std::setlocale(LC_ALL, name) && !std::setlocale(LC_ALL, "zh_CN.utf8"))
        std::setlocale(LC_ALL, "C.UTF-8");
    // What the application object and Qt's system locale read; a locale
    // that cannot be set leaves the one set above in force.
    qputenv("LC_ALL", name);
    qputenv("LANG", name);
    qunsetenv("LANGUAGE");
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

const char *processLocaleName()
{
    const char *n = std::setlocale(LC_CTYPE, nullptr);
    return n ? n : "";
}
