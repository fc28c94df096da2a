// reelkeep: the catalogue program. Starts the application object first, keeps a second copy from
// running, then builds the program (splash, windows, catalogue) and runs the event loop.
//
//   reelkeep [--database FILE] [--quit-when-ready]
//
// --quit-when-ready prints the first status panel ("Total Entries: N") and closes the program as
// soon as the main window is shown and the entries are counted (how the start-up benchmark
// measures a start).
#include <cstdio>

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include "app/app_messages.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/program_paths.h"
#include "app/single_instance.h"
#include "app/user_dialogs.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("reelkeep"));

    QString error;
    const std::optional<rk::app::CommandLine> line = rk::app::parseCommandLine(application.arguments().mid(1), error);
    if (!line) {
        std::fprintf(stderr, "reelkeep: %s\n%s", qPrintable(error), qPrintable(rk::app::text::kUsage));
        return 2;
    }

    rk::app::QtUserDialogs dialogs;
    const QString executable = QCoreApplication::applicationFilePath();
    rk::app::SingleInstance instance(rk::app::SingleInstance::lockFileFor(executable));
    if (!instance.tryLock()) {
        dialogs.message(nullptr, rk::app::MessageKind::Information, rk::app::text::kProgramTitle,
                        rk::app::text::kAlreadyRunning);
        return 1;
    }

    rk::app::ProgramOptions options;
    options.programFolder = QFileInfo(executable).absolutePath();
    if (!line->databaseFile.isEmpty()) {
        options.databaseFile = QFileInfo(line->databaseFile).absoluteFilePath();
    }
    rk::app::Program program(options, dialogs);
    program.start();
    if (line->quitWhenReady) {
        rk::app::MainWindow& window = program.mainWindow();
        // The count goes to the standard output, then the program closes as the user would.
        const auto quit = [&window] {
            std::printf("%s\n", qPrintable(window.statusText(0)));
            std::fflush(stdout);
            QTimer::singleShot(0, &window, [&window] { window.close(); });
        };
        if (window.shownOnce()) {
            quit();
        } else {
            QObject::connect(&window, &rk::app::MainWindow::ready, &window, quit);
        }
    }
    return QApplication::exec();
}
