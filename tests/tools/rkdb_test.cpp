/*
 * Runs the rkdb command-line program as a child process against files in a per-test temporary
 * directory, then checks its exit code, standard output and standard error for create, info,
 * check, tables, schema and --help. Some tests first build or damage a database directly through
 * DiskPageManager and SystemFiles, then let rkdb describe the result. One test keeps session slots
 * held by child processes while rkdb info counts them. The fixture gives each test a fresh
 * directory and database path, and its rkdb helper decides whether RKDB_PASSWORD reaches the
 * child.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/storage/disk_page_manager.h"
#include "engine/storage/system_files.h"
#include "support/child_process.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace rk {
namespace {

using test::ProgramResult;

class RkdbTest : public ::testing::Test {
protected:
    // Runs rkdb without a password in the environment unless one is given.
    ProgramResult rkdb(const std::vector<std::string>& args, const std::string& password = "") {
        // An empty password means none: RKDB_PASSWORD is named in the last argument instead of
        // being given a value, so an empty string is never passed as a password.
        if (password.empty())
            return test::runProgram(RKDB_PROGRAM, args, {}, {"RKDB_PASSWORD"});
        return test::runProgram(RKDB_PROGRAM, args, {{"RKDB_PASSWORD", password}});
    }

    // Reads the whole file as raw bytes, so refused create commands can be shown to leave existing
    // content untouched.
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // db is built from dir, so dir must stay declared above it, because members are initialised in
    // declaration order.
    test::TempDir dir;
    std::string db = dir.file("videos.rkdb");
};

// A new file has its system files: the directory at page 2, the sessions file and the table list.
TEST_F(RkdbTest, CreateThenInfoPrintsTheHeaderAndTheSystemFiles) {
    // The expected counts follow from the layout: one EAM, one PFS and one directory page, two
    // session pages for 1500 connections, and one table list page make TotalPageCount 6. Pages are
    // numbered from 0, so LastUsedPageNo is 5 and the system files sit at pages 2, 3 and 5.
    ASSERT_EQ(rkdb({"create", db, "--page-size", "1024", "--extent-pages", "16", "--max-connections", "1500"}).exitCode,
              0);
    const ProgramResult info = rkdb({"info", db});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(info.out,
              "Signature: VER0EDADORIRIVIR\n"
              "Version: 5.12\n"
              "PageSize: 1024\n"
              "ExtentPageCount: 16\n"
              "TotalPageCount: 6\n"
              "LastUsedPageNo: 5\n"
              "CommitCounter: 1\n"
              "State: 2 (consistent)\n"
              "Encrypted: no\n"
              "CipherAlgorithm: none\n"
              "NextObjectID: 0\n"
              "DatabaseStart: 0\n"
              "NeedsRepair: no\n"
              "PagesByType: EAM Page 1, PFS Page 1, FileSystemDirectory Page 1, ActiveSessionList Page 2, "
              "TableList Page 1\n"
              "FreePages: 0\n"
              "ActiveSessions: 0\n"
              "MaxConnections: 1500\n"
              "SystemFiles: ok\n"
              "InternalFile: SystemDirectory start 2 pages 1 size 10\n"
              "InternalFile: ActiveSessions start 3 pages 2 size 1500\n"
              "InternalFile: TableList start 5 pages 1 size 0\n");
    // A freshly created file must pass check with no problems.
    const ProgramResult check = rkdb({"check", db});
    EXPECT_EQ(check.exitCode, 0) << check.out;
}

// A file made before databases had system files is described, not refused.
TEST_F(RkdbTest, InfoOfAFileWithoutSystemFilesSaysSo) {
    {
        // The file is built with the page manager alone and gets only a table record page, so it
        // has no system directory for info to find.
        DiskPageManager pm;
        pm.createDatabaseFile(db, {}, 8, 512);
        // The page is marked dirty so that applyChanges has something to write before the file is
        // closed.
        pm.addPage(0, PageType::TableRecord)->setDirty(true);
        pm.applyChanges(0);
        pm.closeDatabaseFile();
    }
    const ProgramResult info = rkdb({"info", db});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("\nActiveSessions: none\n"
                            "MaxConnections: none\n"
                            "SystemFiles: none (no system directory at page 2: the file was made by an older rkdb)\n"),
              std::string::npos)
        << info.out;
    // With no directory there is nothing to list, so not even one InternalFile line may appear.
    EXPECT_EQ(info.out.find("InternalFile:"), std::string::npos);
    // check also accepts the older layout instead of reporting it as damage.
    EXPECT_EQ(rkdb({"check", db}).exitCode, 0);
}

// Damaged system files: info says so and still prints the rest; check lists the damage.
TEST_F(RkdbTest, DamagedSystemFilesAreDescribedAndReported) {
    ASSERT_EQ(rkdb({"create", db}).exitCode, 0);
    {
        DiskPageManager pm;
        Password password;
        OpenOptions options;
        bool needsRepair = false;
        // The database is opened only to reach its raw page store.
        pm.openDatabaseFile(db, password, options, needsRepair);
        const uint16_t record = static_cast<uint16_t>(PageType::TableRecord);
        // Writes the two bytes of the TableRecord value over the page-type field of page 3, the
        // first page of the sessions file, so that file no longer starts with a sessions page.
        pm.fileStore().writePageBytes(&record, 3, 2, page_header::kPageType);
        pm.closeDatabaseFile();
    }
    const ProgramResult info = rkdb({"info", db});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    // Default create options give a single sessions page, so the table list starts at page 4 here,
    // not at page 5 as in the 1500-connection file. The damaged file is shown with 0 pages and an
    // unknown size.
    EXPECT_NE(info.out.find("\nActiveSessions: unknown\n"
                            "MaxConnections: unknown\n"
                            "SystemFiles: damaged (rkdb check lists the problems)\n"
                            "InternalFile: SystemDirectory start 2 pages 1 size 10\n"
                            "InternalFile: ActiveSessions start 3 pages 0 size unknown damaged\n"
                            "InternalFile: TableList start 4 pages 1 size 0\n"),
              std::string::npos)
        << info.out;
    const ProgramResult check = rkdb({"check", db});
    // check exits with 1 once it finds any problem and ends with a count of the problems.
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.out,
              "Active sessions file at page 3: starts at page 3 of type TableRecord Page, not ActiveSessionList Page\n"
              "1 problem found\n");
}

// ActiveSessions counts the session slots other programs hold, one by one (two sessions of one
// program hold two slots of one page).
TEST_F(RkdbTest, InfoCountsTheSessionSlotsOtherProgramsHold) {
    // A small limit of 20 makes the MaxConnections line easy to tell apart from ActiveSessions.
    ASSERT_EQ(rkdb({"create", db, "--max-connections", "20"}).exitCode, 0);
    // files is initialised from manager, so manager must stay declared first.
    struct Holder {
        DiskPageManager manager;
        SystemFiles files{manager};
    };
    Holder first, second;  // each child's copy holds the file and its session slots
    // Builds the closure a child runs: it opens the file for several users, opens its system files
    // and connects the given number of sessions.
    const auto connecting = [&](Holder& holder, int sessions) {
        return [&holder, sessions, this] {
            Password password;
            OpenOptions options{.multiUser = true};
            bool needsRepair = false;
            holder.manager.openDatabaseFile(db, password, options, needsRepair);
            holder.files.open();
            for (int i = 0; i < sessions; ++i)
                holder.files.sessions().connectSession();
            return options.multiUser;
        };
    };
    // The child must report ready before info runs, so its one slot is already held when it is
    // counted.
    test::HeldByChild one(connecting(first, 1));
    ASSERT_TRUE(one.ready());
    ProgramResult info = rkdb({"info", db});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("\nActiveSessions: 1\nMaxConnections: 20\n"), std::string::npos) << info.out;

    // The first child still holds its slot, so two more sessions make 1 + 2 = 3.
    test::HeldByChild more(connecting(second, 2));
    ASSERT_TRUE(more.ready());
    info = rkdb({"info", db});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("\nActiveSessions: 3\nMaxConnections: 20\n"), std::string::npos) << info.out;
}

TEST_F(RkdbTest, EncryptedFileNeedsItsPassword) {
    // The password reaches create only through the environment, never on the command line.
    ASSERT_EQ(rkdb({"create", db, "--cipher", "6"}, "open sesame").exitCode, 0);
    const ProgramResult good = rkdb({"info", db}, "open sesame");
    ASSERT_EQ(good.exitCode, 0) << good.err;
    EXPECT_NE(good.out.find("Encrypted: yes\nCipherAlgorithm: 6 (Twofish_256)\n"), std::string::npos);

    // A password that differs by one character is refused with exit code 1 and an empty standard
    // output.
    const ProgramResult wrong = rkdb({"info", db}, "open sesame!");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.err, "Cannot open database because incorrect password - Native error: 30445\n");
    EXPECT_EQ(wrong.out, "");
    // No password at all (none in the environment, no terminal to ask on) is not a wrong one.
    const ProgramResult missing = rkdb({"info", db});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "rkdb info: a password is needed: set RKDB_PASSWORD or run from a terminal\n");
    EXPECT_EQ(missing.out, "");

    // The commands that open the database as a whole answer its password request the same way.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"tables", db}, {"schema", db, "Films"}}) {
        SCOPED_TRACE(args[0]);
        const ProgramResult opened = rkdb(args, "open sesame");
        // With the right password, tables succeeds on the empty database and prints nothing, while
        // schema fails because the database has no table Films.
        EXPECT_EQ(opened.exitCode, args[0] == "tables" ? 0 : 1) << opened.err;
        EXPECT_EQ(opened.out, "");
        EXPECT_EQ(rkdb(args, "open sesame!").err,
                  "Cannot open database because incorrect password - Native error: 30445\n");
        EXPECT_EQ(rkdb(args).err,
                  "rkdb " + args[0] + ": a password is needed: set RKDB_PASSWORD or run from a terminal\n");
    }
    EXPECT_EQ(rkdb({"schema", db, "Films"}, "open sesame").err, "rkdb schema: no table 'Films' in " + db + "\n");
}

// Whatever is at the path is kept unless --force is given, and even then only a writable regular
// file is replaced; nothing has its permissions changed.
TEST_F(RkdbTest, CreateReplacesOnlyWhatItIsAllowedTo) {
    // Sets up one path of each kind that create must refuse: a plain text file, a read-only file,
    // a FIFO, a directory and a symbolic link.
    const std::string text = dir.file("notes.txt"), readOnly = dir.file("locked.rkdb"), fifo = dir.file("fifo"),
                      folder = dir.file("folder"), link = dir.file("link");
    std::ofstream(text) << "my notes\n";
    std::ofstream(readOnly) << "keep me\n";
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::filesystem::create_directory(folder);
    std::filesystem::create_symlink(text, link);

    struct Case {
        std::string path;
        std::vector<std::string> extra;
        std::string message;
    };
    // Without --force even a writable text file is kept. With --force, the read-only file, FIFO,
    // directory and link are each refused with their own message. The link counts as not a regular
    // file even though it points at one.
    const std::vector<Case> refused = {
        {text, {}, "rkdb create: '" + text + "' already exists; give --force to replace it\n"},
        {readOnly, {}, "rkdb create: '" + readOnly + "' already exists; give --force to replace it\n"},
        {readOnly, {"--force"}, "rkdb create: '" + readOnly + "' is read-only; it is not replaced\n"},
        {fifo, {"--force"}, "rkdb create: '" + fifo + "' is not a regular file; only a regular file is replaced\n"},
        {folder, {"--force"}, "rkdb create: '" + folder + "' is not a regular file; only a regular file is replaced\n"},
        {link, {"--force"}, "rkdb create: '" + link + "' is not a regular file; only a regular file is replaced\n"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = {"create", c.path};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ProgramResult r = rkdb(args);
        EXPECT_EQ(r.exitCode, 1) << c.path;
        EXPECT_EQ(r.err, c.message);
    }
    // Afterwards every path must be exactly as before: same content, the 0444 mode, the FIFO
    // itself (lstat does not follow links) and the link still a link.
    EXPECT_EQ(contents(text), "my notes\n");
    EXPECT_EQ(contents(readOnly), "keep me\n");
    struct stat st;
    ASSERT_EQ(::stat(readOnly.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    // Only a writable regular file with --force is replaced, and the result must be a database
    // that info can open.
    const ProgramResult forced = rkdb({"create", text, "--force"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(rkdb({"info", text}).exitCode, 0);
}

// A failure leaves nothing of the report on standard output, wherever it happens: here the
// object-id counter behind a whole header is cut off.
TEST_F(RkdbTest, FailingInfoPrintsNothing) {
    ASSERT_EQ(rkdb({"create", db}).exitCode, 0);
    // Both commands must fail with a native error and leave standard output empty, even though
    // part of the file can still be read.
    std::filesystem::resize_file(db, std::filesystem::file_size(db) - 4);
    for (const char* command : {"info", "check"}) {
        const ProgramResult r = rkdb({command, db});
        EXPECT_EQ(r.exitCode, 1) << command;
        EXPECT_EQ(r.out, "") << command;
        EXPECT_NE(r.err.find("Native error"), std::string::npos) << command << ": " << r.err;
    }
}

// Puts the database after 1000 bytes of filler; info must find it and report that offset as
// DatabaseStart.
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
    // Each case must exit with 1 and write an explanation on standard error, whether the fault
    // lies in the usage or in the file.
    const std::vector<std::vector<std::string>> cases = {
        {"create"},
        {"create", db, "--password", "x"},  // passwords never come from the command line
        {"create", db, "--cipher", "8"},
        {"create", db, "--cipher", "1"},  // no password in the environment and no terminal
        {"create", db, "--page-size", "100"},
        {"create", db, "--page-size", "1024", "--page-size", "2048"},  // an option given twice
        {"create", db, "--force", "--force"},
        {"create", db, "--max-connections", "0"},
        {"create", db, "--max-connections", "4097"},
        {"check", db, "--wait", "1", "--wait", "2"},
        {"check", db, "--wait", "-1"},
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
    // find returns the length of the "rkdb create: " prefix (13), so the message about the
    // repeated option must come right after it.
    EXPECT_EQ(
        rkdb({"create", db, "--extent-pages", "8", "--extent-pages", "8"}).err.find("--extent-pages is given twice"),
        std::string("rkdb create: ").size());
    // All the failed create cases name db, and none of them may leave a file there.
    EXPECT_FALSE(std::filesystem::exists(db));
}

// The help text must mention each subcommand, option, info line format and the RKDB_PASSWORD
// variable.
TEST_F(RkdbTest, HelpDocumentsEverySubcommand) {
    const ProgramResult help = rkdb({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text : {"rkdb create FILE", "--cipher", "--page-size", "--extent-pages", "--max-connections",
                             "--force", "rkdb info FILE", "ActiveSessions: N", "MaxConnections: N",
                             "InternalFile: KIND start PAGE pages COUNT size BYTES", "--wait", "RKDB_PASSWORD"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace rk
