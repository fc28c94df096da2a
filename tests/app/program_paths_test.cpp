// The program's command line, its help pages by context and its single-instance lock.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include "app/help_router.h"
#include "app/program_fixture.h"
#include "app/program_paths.h"
#include "app/single_instance.h"
#include "support/temp_dir.h"

namespace rk::app {
namespace {

// Tests the start-up helpers that need no running program: parseCommandLine, HelpRouter's mapping
// of context numbers to help pages and its search through a list of folders, the order of folders
// helpFolders builds, and SingleInstance's lock file. HelpRouter reports through a
// ScriptedDialogs, so an opened page shows up as a recorded URL and a missing page as a recorded
// message rather than a real window.
TEST(CommandLineTest, OptionsAreParsedAndMistakesRefused) {
    struct Case {
        QStringList arguments;
        bool ok;
        QString databaseFile;
        bool quitWhenReady;
    };
    // Each option may appear at most once. A bare word, an unknown option, a missing or empty file
    // name, and a repeated option are all refused.
    const Case cases[] = {
        {{}, true, {}, false},
        {{"--database", "a.rkdb"}, true, "a.rkdb", false},
        {{"--quit-when-ready", "--database", "/x/b.rkdb"}, true, "/x/b.rkdb", true},
        {{"--database"}, false, {}, false},
        {{"--database", ""}, false, {}, false},
        {{"--database", "a", "--database", "b"}, false, {}, false},
        {{"--quit-when-ready", "--quit-when-ready"}, false, {}, false},
        {{"videos.rkdb"}, false, {}, false},
        {{"--verbose"}, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QString error;
        const std::optional<CommandLine> line = parseCommandLine(c.arguments, error);
        // On a failed case the error text is printed next to the assertion.
        ASSERT_EQ(line.has_value(), c.ok) << error.toStdString();
        if (line) {
            EXPECT_EQ(line->databaseFile, c.databaseFile);
            EXPECT_EQ(line->quitWhenReady, c.quitWhenReady);
        } else {
            EXPECT_FALSE(error.isEmpty());
        }
    }
}

TEST(HelpRouterTest, EachContextHasAPageWithText) {
    test::ScriptedDialogs dialogs;
    // The first folder does not exist, so every page must be found by falling through to the
    // second one.
    HelpRouter help({"/no/such/folder", QStringLiteral(RK_HELP_SOURCE_DIR)}, dialogs);
    const std::pair<int, const char*> contexts[] = {
        {50, "tutorial.html"}, {150, "internet.html"}, {180, "preferences.html"}, {200, "print_preferences.html"}};
    for (const auto& [context, page] : contexts) {
        SCOPED_TRACE(context);
        EXPECT_EQ(HelpRouter::pageOfContext(context), page);
        // Each successful context opens one URL: four here and one for the keyword below, which
        // makes the five counted afterwards.
        EXPECT_TRUE(help.showContext(context));
        QFile file(help.findPage(page));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_GT(file.size(), 500);
    }
    // The keyword "Main" opens index.html in the help folder.
    EXPECT_TRUE(help.showKeyword("Main"));
    EXPECT_EQ(dialogs.urls.back(), QUrl::fromLocalFile(QStringLiteral(RK_HELP_SOURCE_DIR "/index.html")));
    EXPECT_EQ(dialogs.urls.size(), 5u);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST(HelpRouterTest, APageFoundNowhereIsReported) {
    test::ScriptedDialogs dialogs;
    HelpRouter help({"/no/such/folder"}, dialogs);
    EXPECT_FALSE(help.showContext(50));
    // Context 77 is not in the table, yet the expected message count of two shows that it is
    // reported too; only the first message's text is checked.
    EXPECT_FALSE(help.showContext(77));
    EXPECT_TRUE(dialogs.urls.empty());
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].text, "The help page 'tutorial.html' cannot be found.");
}

TEST(HelpFoldersTest, TheProgramFolderComesBeforeTheDataFolders) {
    // Each colon-separated data folder gets the help subfolder appended, after the program
    // folder's own help.
    qputenv("XDG_DATA_DIRS", "/opt/a:/opt/b");
    EXPECT_EQ(helpFolders("/prog"), (QStringList{"/prog/help", "/opt/a/reelkeep/help", "/opt/b/reelkeep/help"}));
    qunsetenv("XDG_DATA_DIRS");
    // Without XDG_DATA_DIRS, the two standard data folders from the XDG default are used instead.
    EXPECT_EQ(helpFolders("/prog"),
              (QStringList{"/prog/help", "/usr/local/share/reelkeep/help", "/usr/share/reelkeep/help"}));
}

TEST(SingleInstanceTest, ASecondCopyIsRefusedUntilTheFirstEnds) {
    const rk::test::TempDir temp;
    const QString lock = QString::fromStdString(temp.file("reelkeep.lock"));
    // The first lock is held on the heap so that it can be released partway through the test by
    // reset().
    auto first = std::make_unique<SingleInstance>(lock);
    ASSERT_TRUE(first->tryLock());
    SingleInstance second(lock);
    EXPECT_FALSE(second.tryLock());
    // Destroying the first instance releases the lock, so the second one's next attempt succeeds.
    first.reset();
    EXPECT_TRUE(second.tryLock());
    // The lock is named after the program's path.
    EXPECT_EQ(SingleInstance::lockFileFor("/a/reelkeep"), SingleInstance::lockFileFor("/a/../a/reelkeep"));
    // Paths are normalised before the lock name is made, so "/a/../a" gives the same lock, while a
    // different folder gives a different one.
    EXPECT_NE(SingleInstance::lockFileFor("/a/reelkeep"), SingleInstance::lockFileFor("/b/reelkeep"));
}

TEST(SingleInstanceTest, ALockLeftByAProgramThatDiedIsTakenOver) {
    const rk::test::TempDir temp;
    const QString lock = QString::fromStdString(temp.file("reelkeep.lock"));
    {
        // What a copy that died leaves: its process number (no longer running), name and host.
        QFile file(lock);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The host name is this machine's, so tryLock checks the recorded process on this host,
        // finds it not running and takes the lock over.
        file.write("2147483000\nreelkeep\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    SingleInstance instance(lock);
    EXPECT_TRUE(instance.tryLock());
}

}  // namespace
}  // namespace rk::app
