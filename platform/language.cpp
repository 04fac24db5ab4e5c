#include "platform/language.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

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

namespace {
// Qt 6 asks for a file's kind ("Folder", "Drive", "Unknown") under the
// context QAbstractFileIconProvider, which its Chinese translation still
// files under the file dialog's: such a text is looked up there too.
class QtTexts : public QTranslator {
public:
    QString translate(const char *context, const char *source, const char *disambiguation, int n) const override
    {
        QString t = QTranslator::translate(context, source, disambiguation, n);
        if (t.isEmpty() && qstrcmp(context, "QAbstractFileIconProvider") == 0) {
            t = QTranslator::translate("QFileDialog", source, disambiguation, n);
            if (t.isEmpty())
                t = QTranslator::translate("QFileDialog", source, nullptr, n);
        }
        return t;
    }
};
}

bool installQtTranslations()
{
    static QtTexts texts;
    if (!texts.isEmpty())
        return true;
    if (!texts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(&texts);
    return true;
}

const char *processLocaleName()
{
    const char *n = std::setlocale(LC_CTYPE, nullptr);
    return n ? n : "";
}
