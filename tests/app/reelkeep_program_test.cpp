// The program reelkeep run as a process: a start with --quit-when-ready on a catalogue file
// prints the count of the first status panel and ends cleanly, and a wrong command line is
// refused with the usage before any window opens.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "components/database.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace rk::app {
namespace {

TEST(ReelkeepProgramTest, QuitWhenReadyPrintsTheCountAndEnds) {
    const rk::test::TempDir temp;
    const std::string file = temp.file("films.rkdb");
    {
        Database maker;
        maker.setDatabaseName("maker");
        maker.setDatabaseFileName(file);
        maker.createDatabase();
    }
    // The first start is over, so no help is opened.
    QDir().mkpath(QString::fromStdString(temp.file("config/reelkeep")));
    QFile ini(QString::fromStdString(temp.file("config/reelkeep/RKP100.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Startup]\nStartTut=0\n");
    ini.close();
    const rk::test::ProgramResult result =
        rk::test::runProgram(RK_REELKEEP_PROGRAM, {"--database", file, "--quit-when-ready"},
                             {{"XDG_CONFIG_HOME", temp.file("config")},
                              {"XDG_DATA_HOME", temp.file("data")},
                              {"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Total Entries: 0\n");
    // The stored properties were written when the window closed.
    EXPECT_TRUE(QFile(QString::fromStdString(temp.file("config/reelkeep/RKP100.ini"))).size() > 30);
}

TEST(ReelkeepProgramTest, AWrongCommandLineIsRefusedWithTheUsage) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--database"}, std::vector<std::string>{"--colour"}}) {
        const rk::test::ProgramResult result =
            rk::test::runProgram(RK_REELKEEP_PROGRAM, arguments, {{"QT_QPA_PLATFORM", "offscreen"}});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.out.empty());
        EXPECT_NE(result.err.find("usage: reelkeep [--database FILE] [--quit-when-ready]"), std::string::npos)
            << result.err;
    }
}

}  // namespace
}  // namespace rk::app
