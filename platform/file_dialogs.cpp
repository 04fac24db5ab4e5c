/*
 * Keeps one shared start folder for the file dialogs in option.ini. It opens them there and, after
 * a file is chosen, stores that file's folder.
 */
#include "platform/file_dialogs.h"

#include "platform/paths.h"
#include "platform/profile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace filedialog {

namespace {
// option.ini of the data folder: beside the program, or the user's own
QString settingsFile() { return dataFolder() + QStringLiteral("option.ini"); }
const QString section = QStringLiteral("file_dialog");
const QString key = QStringLiteral("folder");

QString documentsFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Where the documents location is missing or not a folder, the home folder is used.
    return QFileInfo(docs).isDir() ? docs : QDir::homePath();
}
}

QString startFolder()
{
    const QString kept = readProfileString(settingsFile(), section, key, QString());
    // A kept folder that has since been removed falls back to the documents folder.
    if (!kept.isEmpty() && QFileInfo(kept).isDir())
        return QDir::cleanPath(kept);
    return QDir::cleanPath(documentsFolder());
}

void rememberFolder(const QString &chosenFile)
{
    if (chosenFile.isEmpty())
        return;
    const QString folder = QFileInfo(chosenFile).absolutePath();
    // Writes only when the folder changed, so choosing again in the same folder leaves option.ini
    // untouched.
    if (folder != readProfileString(settingsFile(), section, key, QString()))
        writeProfileString(settingsFile(), section, key, folder);
}

QString saveFileName(QWidget *owner, const QString &caption, const QString &fileName, const QString &filters,
                     QString *selectedFilter)
{
    // A bare name is placed in the start folder, e.g. "report.pdf" becomes
    // startFolder()/report.pdf; an absolute path is offered as it is.
    const QString offered = QFileInfo(fileName).isAbsolute() ? fileName : QDir(startFolder()).filePath(fileName);
    const QString chosen = QFileDialog::getSaveFileName(owner, caption, offered, filters, selectedFilter);
    rememberFolder(chosen);
    return chosen;
}

QString openFileName(QWidget *owner, const QString &caption, const QString &filters, QString *selectedFilter)
{
    const QString chosen = QFileDialog::getOpenFileName(owner, caption, startFolder(), filters, selectedFilter);
    rememberFolder(chosen);
    return chosen;
}

}
