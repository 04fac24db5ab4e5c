#pragma once
// The file dialogs of the exports, the imports and the print-outs. They all
// open in one folder: the last one a file was chosen in, kept in option.ini
// beside the executable so that the next run opens there too, or the user's
// documents folder before any was chosen (or when that one is gone).
#include <QString>

class QWidget;

namespace filedialog {
// The folder the next file dialog opens in.
QString startFolder();
// Keeps the folder of `chosenFile` for the next file dialog.
void rememberFolder(const QString &chosenFile);

// A save dialog offering `fileName` (a name, placed in startFolder(), or a
// whole path) and an open dialog in startFolder(). The chosen file's folder
// is remembered; empty when the user cancels.
QString saveFileName(QWidget *owner, const QString &caption, const QString &fileName, const QString &filters,
                     QString *selectedFilter = nullptr);
QString openFileName(QWidget *owner, const QString &caption, const QString &filters,
                     QString *selectedFilter = nullptr);
}
