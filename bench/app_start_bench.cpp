// app_start: the catalogue program started as a new process on a catalogue of 100 000 entries,
// `reelkeep --database FILE --quit-when-ready`, timed from the start of the process until it has
// shown its main window, counted the entries, written the count and ended. The counter cpu_ms is
// the processor time the program used per start (user and system). The catalogue is made
// once per run of rkappbench (through the program's own schema, then filled through a local
// cursor with the entries of catalogue_data.h) in the run's temporary folder, with settings that
// say the first start is over, so the help is not opened.
//
// app_view/N and app_quicksearch run the program inside this process on the same catalogue: a
// view (0 a category click, 1 View All, 2 the Marked menu item) until its grid has painted the
// first screen, and one key typed into the quick title search of the View All page.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "app/catalogue_data.h"
#include "app/catalogue_schema.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/user_dialogs.h"
#include "app/widgets/data_grid.h"
#include "bench_support.h"
#include "catalogue_data.h"
#include "catalogue_engines.h"
#include "components/database.h"

namespace {

// User and system time of the finished child processes so far, in seconds.
double childrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct StartCatalogue {
    QString file;
    QString configHome;
};

const StartCatalogue& startCatalogue() {
    static const StartCatalogue catalogue = [] {
        StartCatalogue made;
        const std::string path = rk::bench::freshPath("app_start.rkdb");
        {
            rk::Database database;
            database.setDatabaseName("appstart");
            database.setDatabaseFileName(path);
            database.createDatabase();
            database.open();
            rk::app::createCatalogueSchema(database);
            database.close();
        }
        {
            rk::bench::OurCatalogue entries(path);
            entries.begin();
            for (int n = 0; n < rk::bench::kCatalogueEntries; ++n) {
                entries.insert(rk::bench::catalogueEntry(n));
            }
            entries.commit();
        }
        made.file = QString::fromStdString(path);
        made.configHome = QString::fromStdString((rk::bench::benchDir() / "app_start_config").string());
        QDir().mkpath(made.configHome + "/reelkeep");
        QFile ini(made.configHome + "/reelkeep/RKP100.ini");
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw std::runtime_error("cannot write the settings of the start benchmark");
        }
        ini.write("[Startup]\nStartTut=0\n");
        return made;
    }();
    return catalogue;
}

void appStart(benchmark::State& state) {
    rk::bench::guarded(state, [&] {
        const StartCatalogue& catalogue = startCatalogue();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", catalogue.configHome);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        const QString expected = QStringLiteral("Total Entries: %1").arg(rk::bench::kCatalogueEntries);
        const double cpuBefore = childrenCpuSeconds();
        for (auto _ : state) {
            QProcess program;
            program.setProcessEnvironment(environment);
            const auto start = std::chrono::steady_clock::now();
            program.start(QStringLiteral(RK_REELKEEP_PROGRAM), {"--database", catalogue.file, "--quit-when-ready"});
            const bool finished = program.waitForFinished(60000);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.SetIterationTime(seconds);
            const QString output = QString::fromLocal8Bit(program.readAllStandardOutput()).trimmed();
            if (!finished || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0 ||
                output != expected) {
                throw std::runtime_error("reelkeep did not start and count its entries: exit code " +
                                         std::to_string(program.exitCode()) + ", output '" + output.toStdString() +
                                         "', errors '" + program.readAllStandardError().toStdString() + "'");
            }
        }
        state.counters["entries"] = rk::bench::kCatalogueEntries;
        // The program's own processor time per start, apart from waiting for a busy machine.
        state.counters["cpu_ms"] =
            (childrenCpuSeconds() - cpuBefore) * 1000.0 / static_cast<double>(state.iterations());
    });
}

// Answers nothing and records nothing: the views measured never ask.
class SilentDialogs final : public rk::app::UserDialogs {
public:
    void message(QWidget*, rk::app::MessageKind, const QString&, const QString& text) override {
        throw std::runtime_error("the program reported: " + text.toStdString());
    }
    bool confirm(QWidget*, const QString&, const QString&) override { return false; }
    int choose(QWidget*, const QString&, const QString&, const QStringList&) override { return -1; }
    std::optional<QString> inputText(QWidget*, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    int runDialog(QDialog&) override { return 0; }
    bool openUrl(const QUrl&) override { return true; }
};

// The program running in this process on the start catalogue, its main window shown.
struct RunningProgram {
    QTemporaryDir folder;
    SilentDialogs dialogs;
    std::unique_ptr<rk::app::Program> program;

    RunningProgram() {
        rk::app::ProgramOptions options;
        options.programFolder = folder.path();
        options.databaseFile = startCatalogue().file;
        options.configFolder = startCatalogue().configHome + "/reelkeep";
        options.helpFolders = {folder.path()};
        options.startupDelayMs = 24 * 3600 * 1000;
        program = std::make_unique<rk::app::Program>(options, dialogs);
        program->start();
        QApplication::processEvents();
    }
    ~RunningProgram() { program->mainWindow().close(); }
    rk::app::MainWindow& window() const { return program->mainWindow(); }
    // Paints the visible grid, as the first screen of a view.
    void paint(const char* grid) const { window().findChild<rk::app::DataGrid*>(grid)->viewport()->repaint(); }
};

// app_view/N: one view on the start catalogue until its grid shows the first screen: 0 a
// category click (on "Drama"), 1 View All, 2 the Marked menu item.
void appView(benchmark::State& state) {
    rk::bench::guarded(state, [&] {
        RunningProgram running;
        rk::app::MainWindow& window = running.window();
        auto* lbCats = window.findChild<QListWidget*>("lbCats");
        const QList<QListWidgetItem*> drama = lbCats->findItems("Drama", Qt::MatchExactly);
        if (drama.isEmpty()) {
            throw std::runtime_error("no category Drama");
        }
        const auto kind = state.range(0);
        for (auto _ : state) {
            if (kind == 0) {
                lbCats->setCurrentItem(drama.front());
                window.lbCatsMouseUp(Qt::LeftButton);
                running.paint("DBGrid2");
            } else if (kind == 1) {
                window.viewAllClick();
                running.paint("DBGrid3");
            } else {
                window.viewMarkedClick();
                running.paint("DBGrid4");
            }
        }
        state.counters["rows"] = static_cast<double>(running.program->data().recordCount());
    });
}

// app_quicksearch: one key typed in editFind1 on the View All page of the start catalogue (the
// search moves to the first title beginning with the text, ignoring case, and the banners follow).
// The texts typed alternate so that each key moves the entry.
void appQuickSearch(benchmark::State& state) {
    rk::bench::guarded(state, [&] {
        RunningProgram running;
        rk::app::MainWindow& window = running.window();
        window.viewAllClick();
        auto* edit = window.findChild<QLineEdit*>("editFind1");
        const QStringList texts{"t", "th", "the", "m", "mo", "z"};
        int next = 0;
        for (auto _ : state) {
            edit->setText(texts[next]);
            next = (next + 1) % static_cast<int>(texts.size());
            running.paint("DBGrid3");
        }
    });
}

}  // namespace

BENCHMARK(appView)->Name("app_view")->Arg(0)->Arg(1)->Arg(2)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(appQuickSearch)->Name("app_quicksearch")->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(appStart)->Name("app_start")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
