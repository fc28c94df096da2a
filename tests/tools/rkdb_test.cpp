#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace rk {
namespace {

using test::ProgramResult;

class RkdbTest : public ::testing::Test {
protected:
    // Runs rkdb without a password in the environment unless one is given.
    ProgramResult rkdb(const std::vector<std::string>& args, const std::string& password = "") {
        if (password.empty())
            return test::runProgram(RKDB_PROGRAM, args, {}, {"RKDB_PASSWORD"});
        return test::runProgram(RKDB_PROGRAM, args, {{"RKDB_PASSWORD", password}});
    }

    test::TempDir dir;
    std::string db = dir.file("videos.rkdb");
};

TEST_F(RkdbTest, CreateThenInfoPrintsTheHeader) {
    ASSERT_EQ(rkdb({"create", db, "--page-size", "1024", "--extent-pages", "16"}).exitCode, 0);
    const ProgramResult info = rkdb({"info", db});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(info.out,
              "Signature: VER0EDADORIRIVIR\n"
              "Version: 5.12\n"
              "PageSize: 1024\n"
              "ExtentPageCount: 16\n"
              "TotalPageCount: 0\n"
              "LastUsedPageNo: -1\n"
              "CommitCounter: 0\n"
              "State: 2 (consistent)\n"
              "Encrypted: no\n"
              "CipherAlgorithm: none\n"
              "NextObjectID: 0\n"
              "DatabaseStart: 0\n"
              "NeedsRepair: no\n"
              "PagesByType: none\n"
              "FreePages: 0\n");
}

TEST_F(RkdbTest, EncryptedFileNeedsItsPassword) {
    ASSERT_EQ(rkdb({"create", db, "--cipher", "6"}, "open sesame").exitCode, 0);
    const ProgramResult good = rkdb({"info", db}, "open sesame");
    ASSERT_EQ(good.exitCode, 0) << good.err;
    EXPECT_NE(good.out.find("Encrypted: yes\nCipherAlgorithm: 6 (Twofish_256)\n"), std::string::npos);

    for (const std::string& wrong : {std::string("open sesame!"), std::string()}) {
        const ProgramResult bad = rkdb({"info", db}, wrong);
        EXPECT_EQ(bad.exitCode, 1);
        EXPECT_EQ(bad.err, "Cannot open database because incorrect password - Native error: 30445\n");
        EXPECT_EQ(bad.out, "");
    }
}

TEST_F(RkdbTest, InfoShowsWhereAnEmbeddedDatabaseStarts) {
    ASSERT_EQ(rkdb({"create", db}).exitCode, 0);
    std::ifstream in(db, std::ios::binary);
    const std::string database((std::istreambuf_iterator<char>(in)), {});
    const std::string host = dir.file("host.bin");
    std::ofstream(host, std::ios::binary) << std::string(1000, '#') << database;
    const ProgramResult info = rkdb({"info", host});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("DatabaseStart: 1000\n"), std::string::npos);
}

TEST_F(RkdbTest, WrongUsageAndFailuresExitWithOne) {
    const std::vector<std::vector<std::string>> cases = {
        {"create"},
        {"create", db, "--password", "x"},  // passwords never come from the command line
        {"create", db, "--cipher", "8"},
        {"create", db, "--cipher", "1"},  // no password in the environment and no terminal
        {"create", db, "--page-size", "100"},
        {"info", dir.file("missing.rkdb")},
        {"info", db, "extra"},
        {"frobnicate", db},
    };
    for (const auto& args : cases) {
        const ProgramResult r = rkdb(args);
        EXPECT_EQ(r.exitCode, 1) << args[0];
        EXPECT_FALSE(r.err.empty()) << args[0];
    }
    EXPECT_NE(rkdb({"info", dir.file("missing.rkdb")}).err.find("Cannot open file:'"), std::string::npos);
}

TEST_F(RkdbTest, HelpDocumentsEverySubcommand) {
    const ProgramResult help = rkdb({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text :
         {"rkdb create FILE", "--cipher", "--page-size", "--extent-pages", "rkdb info FILE", "RKDB_PASSWORD"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace rk
