/*
 * Works out the command line and the program's file locations. parseCommandLine reads the
 * arguments once and stops at the first problem, with the reason written to error. The path
 * functions only build paths; apart from the writability test, nothing here checks whether the
 * paths exist or creates them.
 */
#include "app/program_paths.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/app_messages.h"

namespace rk::app {

std::optional<CommandLine> parseCommandLine(const QStringList& arguments, QString& error) {
    CommandLine line;
    bool databaseGiven = false;
    // The index also moves inside the loop when --database consumes the following argument as its
    // file name.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--database")) {
            if (databaseGiven) {
                error = QStringLiteral("--database is given twice");
                return std::nullopt;
            }
            // A missing or empty next argument is an error; any other next argument is taken as
            // the file name.
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
                error = QStringLiteral("--database needs a file name");
                return std::nullopt;
            }
            line.databaseFile = arguments[++i];
            databaseGiven = true;
        } else if (argument == QLatin1String("--quit-when-ready")) {
            if (line.quitWhenReady) {
                error = QStringLiteral("--quit-when-ready is given twice");
                return std::nullopt;
            }
            line.quitWhenReady = true;
        } else {
            error = QStringLiteral("unknown argument '%1'").arg(argument);
            return std::nullopt;
        }
    }
    return line;
}

bool isWritableFolder(const QString& folder) {
    const QFileInfo info(folder);
    // On a folder, X permission is needed as well as W to create files in it; encodeName converts
    // the path to the local 8-bit encoding that access expects.
    return info.isDir() && ::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK | X_OK) == 0;
}

QString defaultCatalogueFile(const QString& programFolder) {
    if (!programFolder.isEmpty() && isWritableFolder(programFolder)) {
        return QDir(programFolder).absoluteFilePath(text::kCatalogueFileName);
    }
    // GenericDataLocation is usually ~/.local/share on Linux, which gives, for example,
    // ~/.local/share/reelkeep/ followed by the catalogue name; the folder is not created here.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(QDir(data).filePath(QStringLiteral("reelkeep"))).absoluteFilePath(text::kCatalogueFileName);
}

QStringList helpFolders(const QString& programFolder) {
    QStringList folders;
    if (!programFolder.isEmpty()) {
        folders << QDir(programFolder).filePath(QStringLiteral("help"));
    }
    // An empty variable falls back just as an unset one does. SkipEmptyParts drops the gaps, so
    // "/opt/share::/usr/share" gives two folders.
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) {
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    }
    for (const QString& folder : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        folders << QDir(folder).filePath(QStringLiteral("reelkeep/help"));
    }
    return folders;
}

}  // namespace rk::app
