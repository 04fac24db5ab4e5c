#pragma once
// Where the program keeps what it writes: the folders data/ and db_bak/ and
// the settings file option.ini.
//
// Run from a folder of its own that it may write to (a build, a copy on a
// stick), the program keeps them beside the executable. Installed for the
// whole system (the folder is not writable, or carries the installation
// mark the package puts there, so that not even root writes into it), each
// user keeps them in his own data folder, made on the first start from the
// empty databases shipped beside the executable.
#include <QString>

// The file beside the executable that marks a system-wide installation.
QString installationMarkName();

// The user's own data folder for the program (~/.local/share/velmoria, as
// the desktop's standard locations say), with its trailing separator.
QString userDataFolder();

// The folder that holds data/, db_bak/ and option.ini, with its trailing
// separator: `programFolder` when it is writable and carries no installation
// mark, `userFolder` otherwise.
QString chooseDataFolder(const QString &programFolder, const QString &userFolder);

// The folder every path of data/, db_bak/ and option.ini starts from, with
// its trailing separator: chooseDataFolder() of executableFolder() and
// userDataFolder().
QString dataFolder();

// True when dataFolder() is the user's data folder, not the program's own.
bool dataInUserFolder();

// Makes `userFolder` on the first start (when it has no data/ yet): data/
// with copies of the shipped databases from `shippedData`, and an empty
// db_bak/, readable by the user alone. Nothing is made half: the databases
// are copied into a fresh folder that becomes data/ only when every copy is
// done. A folder that already has data/ is left exactly as it is. Returns an
// empty text, or what went wrong.
QString makeUserDataFolder(const QString &userFolder, const QString &shippedData);

// Makes dataFolder() ready: where it is the user's folder, makes that on the
// first start from the databases shipped beside the executable. Returns an
// empty text, or what went wrong in the words of the program's error box.
QString prepareDataFolder();
