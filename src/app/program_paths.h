// Where the program finds its things: the command line, the catalogue file, the help pages and
// the key of its single-instance lock.
//
// The program's folder is the folder of the executable. The catalogue is `videos.rkdb` there when
// that folder exists and is writable (a build tree, a portable copy), otherwise in
// $XDG_DATA_HOME/reelkeep/; `--database FILE` names another file. Help pages are looked up in
// the program's folder under help/, then in reelkeep/help/ of each folder of $XDG_DATA_DIRS.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace rk::app {

struct CommandLine {
    // The file named by --database; empty when none was given.
    QString databaseFile;
    bool quitWhenReady = false;
};

// Parses the arguments after the program name. Returns nothing, with the reason in `error`, for
// an unknown option, a missing file name or an option given twice.
std::optional<CommandLine> parseCommandLine(const QStringList& arguments, QString& error);

// The catalogue file of `programFolder` by the folder rule above.
QString defaultCatalogueFile(const QString& programFolder);

// The folders holding help pages, in the order they are searched: `programFolder`/help, then
// reelkeep/help of each folder of $XDG_DATA_DIRS (/usr/local/share:/usr/share when unset).
QStringList helpFolders(const QString& programFolder);

// Whether `folder` exists and the program may create files in it.
bool isWritableFolder(const QString& folder);

}  // namespace rk::app
