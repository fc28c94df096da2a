// app_start: the catalogue program started as a new process on a catalogue of 100 000 entries,
// `reelkeep --database FILE --quit-when-ready`, timed from the start of the process until it has
// shown its main window, counted the entries, written the count and ended. The counter cpu_ms is
// the processor time the program used per start (user and system). The catalogue is made
// once per run of rkappbench (through the program's own schema, then filled through a local
// cursor with the entries of catalogue_data.h) in the run's temporary folder, with settings that
// say the first start is over, so the help is not opened.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "app/catalogue_schema.h"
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

}  // namespace

BENCHMARK(appStart)->Name("app_start")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
