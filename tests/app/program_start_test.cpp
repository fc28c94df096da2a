// The program started as a whole on temporary folders: where the catalogue is and what is made
// for it, the first start's help and "StartTut", the windows and their order, the start-up
// timer, the password asked for an encrypted catalogue, and closing with an entry being edited.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include "app/app_fixture.h"
#include "app/catalogue_data.h"
#include "app/database_prompts.h"
#include "app/password_dialog.h"
#include "app/program_fixture.h"
#include "app/splash_window.h"
#include "app/tips_dialog.h"
#include "components/database.h"
#include "components/table.h"
#include "support/run_program.h"

namespace rk::app {
namespace {

using test::ProgramTest;
using test::qPath;

// Starts the whole program through ProgramTest on temporary folders and checks what it creates and
// shows. This covers the catalogue file and its Details table, the settings file, the nine
// windows, the splash and start-up timer, the password and repair questions, and what happens on
// closing. The fixture's helpers read the catalogue from outside through a separate Table, build
// database files before a start, and add entries through the program's data set. The start-up
// timer is set to a day, so tests call startupTimerTick() themselves. Pairs of stop() and start()
// stand for restarting the program on the same folders.
class ProgramStartTest : public ProgramTest {
protected:
    // The header byte of a catalogue file that says whether its last commit was finished.
    static constexpr qint64 kStateOffset = 42;
    // Where the catalogue goes when no database file is given and the program folder exists.
    QString catalogueFile() const { return QDir(programFolder()).filePath("videos.rkdb"); }

    // The columns and indexes of Details in the running program's catalogue (or in the database
    // of that name).
    void expectCatalogueTable(const std::string& databaseName = "videos") {
        // The probe finds the catalogue by database name only, so a database of that name must
        // already be open: either the running program's, or the one the test opened.
        Table probe;
        probe.setDatabaseName(databaseName);
        probe.setTableName("Details");
        ASSERT_TRUE(probe.exists());
        const std::vector<data::test::Column> expected = test::catalogueColumns();
        // The column count is compared first, so the loop below never indexes past the table's
        // columns. Size is compared only for string columns.
        ASSERT_EQ(probe.fieldDefs().count(), static_cast<int>(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const data::FieldDef& field = probe.fieldDefs().at(static_cast<int>(i));
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(field.name, expected[i].name);
            EXPECT_EQ(field.dataType, expected[i].type);
            if (expected[i].type == data::FieldType::String) {
                EXPECT_EQ(field.size, expected[i].size);
            }
            EXPECT_EQ(field.required, expected[i].required);
        }
        // Index definitions are refreshed from the file before they are read.
        probe.updateIndexDefs();
        std::vector<std::pair<std::string, std::string>> indexes;
        for (const data::IndexDef& index : probe.indexDefs()) {
            indexes.emplace_back(index.name, index.fields);
        }
        // Exactly these two indexes, in this order.
        EXPECT_EQ(indexes,
                  (std::vector<std::pair<std::string, std::string>>{{"ByTitle", "Title"}, {"ByCategory", "Category"}}));
    }

    // Makes an empty database file `path` (no tables) with an optional password.
    static void createEmptyFile(const QString& path, const std::string& password = {}) {
        Database database;
        database.setDatabaseName("maker");
        database.setDatabaseFileName(path.toStdString());
        // Password and encryption are set only when a password is given, so createEmptyFile(path)
        // makes an unencrypted file.
        if (!password.empty()) {
            database.setPassword(password);
            database.setCryptoAlgorithm(4);
        }
        // The file has no tables, which lets tests check that the program adds Details itself.
        database.createDatabase();
    }

    // Adds entries with these titles to the running program's catalogue.
    void addEntries(const QStringList& titles) {
        data::DataSet& entries = program().data().dataSet();
        for (const QString& title : titles) {
            entries.append();
            entries.fieldByName("Title").setAsString(title.toStdString());
            // Each post stores one entry, so three titles give three records.
            entries.post();
        }
    }
};

TEST_F(ProgramStartTest, TheDefaultCatalogueIsMadeWithDetailsAndItsIndexesAndStartsEmpty) {
    start();
    const QString expected = QDir(programFolder()).filePath("videos.rkdb");
    EXPECT_EQ(program().databaseFile(), expected);
    EXPECT_TRUE(QFileInfo::exists(expected));
    EXPECT_TRUE(dialogs.messages.empty());
    expectCatalogueTable();
    // Part 0 of the status bar shows the entry count, and part 1 shows the program's state.
    EXPECT_EQ(window().statusText(0), "Total Entries: 0");
    EXPECT_EQ(window().statusText(1), "Ready...");
}

TEST_F(ProgramStartTest, TheProgramAndTheCommandLineToolMakeTheSameCatalogueFromTheSchemaScript) {
    // The catalogue made by rkdb from the script run.sh uses.
    const std::string byTool = file("tool.rkdb").toStdString();
    // The command-line tool builds its own file from the same schema script; both steps must exit
    // with 0.
    ASSERT_EQ(rk::test::runProgram(RKDB_PROGRAM, {"create", byTool}).exitCode, 0);
    const rk::test::ProgramResult script = rk::test::runProgram(RKDB_PROGRAM, {"sql", byTool, "-f", RK_SCHEMA_SCRIPT});
    ASSERT_EQ(script.exitCode, 0) << script.err;
    {
        Database tool;
        tool.setDatabaseName("tool");
        tool.setDatabaseFileName(byTool);
        // Opening the database under the name "tool" lets the probe find it by that name.
        tool.open();
        expectCatalogueTable("tool");
    }
    // And the one the program makes from its compiled-in copy.
    start();
    expectCatalogueTable();
}

TEST_F(ProgramStartTest, WithoutAProgramFolderTheCatalogueGoesToTheDataFolder) {
    ProgramOptions given = options();
    // A program folder that does not exist: the program neither creates it nor falls back to it,
    // and uses the generic data location instead.
    given.programFolder = file("no such folder");
    start(given);
    const QString expected =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath("reelkeep/videos.rkdb");
    EXPECT_EQ(program().databaseFile(), expected);
    EXPECT_TRUE(QFileInfo::exists(expected));
    EXPECT_FALSE(QFileInfo::exists(given.programFolder));
    expectCatalogueTable();
}

TEST_F(ProgramStartTest, TheCountOfAFilledCatalogueIsShownAtTheNextStart) {
    start();
    // The titles are added out of alphabetical order, so the first record after restart shows the
    // ordering.
    addEntries({"Heat", "Alien", "Brazil"});
    stop();
    start();
    EXPECT_EQ(window().statusText(0), "Total Entries: 3");
    // The entries come in title order.
    data::DataSet& entries = program().data().dataSet();
    entries.first();
    EXPECT_EQ(entries.fieldByName("Title").asString(), "Alien");
}

TEST_F(ProgramStartTest, AMissingDatabaseFileIsReportedOnceAndNothingIsCreated) {
    const QString missing = file("elsewhere/none.rkdb");
    // An explicit file that does not exist is not created, and the program does not fall back to
    // the default catalogue.
    start(options(missing));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Error);
    EXPECT_EQ(dialogs.messages[0].text, "dbVideos: Database file '" + missing + "' does not exist");
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(QFileInfo::exists(file("elsewhere")));
    EXPECT_FALSE(QFileInfo::exists(QDir(programFolder()).filePath("videos.rkdb")));
    // With no catalogue open, the status bar keeps its placeholder text and the data set stays
    // inactive.
    EXPECT_EQ(window().statusText(0), "Entry status...");
    EXPECT_FALSE(program().data().dataSet().active());
    // The first start's help is not opened either when the catalogue fails to open.
    EXPECT_TRUE(dialogs.urls.empty());
}

TEST_F(ProgramStartTest, AFileWithoutTheCatalogueTableGetsIt) {
    const QString path = file("other.rkdb");
    // A database without the Details table gets the table added silently, with no message.
    createEmptyFile(path);
    start(options(path));
    EXPECT_TRUE(dialogs.messages.empty());
    expectCatalogueTable();
    EXPECT_EQ(window().statusText(0), "Total Entries: 0");
}

TEST_F(ProgramStartTest, TheFirstStartOpensTheHelpAndWritesStartTutZero) {
    const QString ini = QDir(configFolder()).filePath("RKP100.ini");
    EXPECT_FALSE(QFileInfo::exists(ini));
    start();
    ASSERT_EQ(dialogs.urls.size(), 1u);
    EXPECT_EQ(dialogs.urls[0], QUrl::fromLocalFile(QStringLiteral(RK_HELP_SOURCE_DIR "/index.html")));
    // StartTut is written as "0" once the help has been opened, which is why the second start
    // below opens no second URL.
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value("Startup/StartTut").toString(), "0");
    stop();
    start();
    EXPECT_EQ(dialogs.urls.size(), 1u);
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value("Startup/StartTut").toString(), "0");
}

TEST_F(ProgramStartTest, TheFirstStartWritesTheAddressesTheTipsName) {
    start();
    const QSettings ini(QDir(configFolder()).filePath("RKP100.ini"), QSettings::IniFormat);
    const QString support = ini.value("Addresses/Support").toString();
    EXPECT_FALSE(support.isEmpty());
    EXPECT_FALSE(ini.value("Addresses/Website").toString().isEmpty());
    // The tips are built from the stored support address; the seventh tip, at index 6, contains
    // it.
    EXPECT_TRUE(window().tipsDialog().tips().at(6).contains(support));
}

TEST_F(ProgramStartTest, TheNineWindowsAreMadeInOrderWithTheirCaptionsAndSizes) {
    start();
    struct Expected {
        const char* name;
        const char* caption;
        QSize size;
    };
    // The main window's fixed height includes the menu bar: a 22-pixel bar gives 600.
    const int menu = window().menuBar()->sizeHint().height();
    const Expected expected[] = {
        {"FormMain", "Reelkeep", QSize(711, 578 + menu)},
        {"FormPrefs", "Preferences", QSize(450, 316)},
        {"FormMaster", "Reelkeep Master View", QSize(700, 608)},
        {"FormPrintPrefs", "Reelkeep Print Preferences", QSize(482, 378)},
        {"FormPrintRep", "Reelkeep Print Report", QSize()},
        {"FormPrintSimple", "Reelkeep Simple Print", QSize()},
        {"FormFind", "Find Video", QSize(506, 249)},
        {"FormInternet", "Internet Search & Video Information", QSize(409, 268)},
        {"FormAbout", "About Reelkeep v1.0", QSize()},
    };
    const QList<QWidget*> windows = program().windows();
    // Windows are listed in the order of the table above, and only the main window, at index 0, is
    // visible after start.
    ASSERT_EQ(windows.size(), 9);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(windows[i]->objectName(), expected[i].name);
        EXPECT_EQ(windows[i]->windowTitle(), expected[i].caption);
        // An invalid QSize means the size is not checked. Otherwise equal minimum and maximum
        // sizes mean the window cannot be resized.
        if (expected[i].size.isValid()) {
            EXPECT_EQ(windows[i]->minimumSize(), expected[i].size);
            EXPECT_EQ(windows[i]->maximumSize(), expected[i].size);
        }
        EXPECT_EQ(windows[i]->isVisible(), i == 0);
    }
    const Qt::WindowFlags flags = window().windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Index 6 is the Find window.
    EXPECT_TRUE(program().windows()[6]->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(QApplication::applicationDisplayName(), "Reelkeep");
}

TEST_F(ProgramStartTest, TheSplashIsFramelessOnTopCentredAndShownUntilTheTimerTicks) {
    start();
    SplashWindow* splash = program().splash();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->size(), QSize(533, 377));
    EXPECT_TRUE(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The splash is centred on the screen's available area, not on its full geometry.
    EXPECT_EQ(splash->geometry().center(), screen.center());
    EXPECT_EQ(window().startupTimer()->interval(), 24 * 3600 * 1000);
    EXPECT_TRUE(window().startupTimer()->isActive());
    // Ticking by hand hides the splash and stops the timer, so the tick happens only once.
    window().startupTimerTick();
    EXPECT_FALSE(splash->isVisible());
    EXPECT_FALSE(window().startupTimer()->isActive());
}

TEST_F(ProgramStartTest, TheTimerShowsTheTipsOnlyWhenTheirFlagIsSet) {
    for (const bool flag : {false, true}) {
        SCOPED_TRACE(flag);
        // The flag is written before start so the program reads it at start-up.
        AppSettings(configFolder()).setViewSettings([&] {
            ViewSettings view;
            view.tipsShowAtStartup = flag;
            return view;
        }());
        // The record from the previous round is cleared, so only this start's dialogs are
        // compared.
        dialogs.dialogs.clear();
        start();
        auto* showTips = find<QAction>("mnuShowTips");
        // The menu item is checked before the tick even when the flag is off; it follows the flag
        // only after the tick.
        EXPECT_TRUE(showTips->isChecked());
        window().startupTimerTick();
        // ScriptedDialogs records the dialog's object name, so "TipsDlg" means the tips were
        // shown.
        EXPECT_EQ(dialogs.dialogs, flag ? QStringList{"TipsDlg"} : QStringList{});
        EXPECT_EQ(showTips->isChecked(), flag);
        // The menu item turns the flag over, and the flag is stored when the program closes.
        showTips->trigger();
        // Triggering the menu item flips the flag in the tips dialog, and stop() saves it to the
        // settings.
        EXPECT_EQ(window().tipsDialog().showAtStartup(), !flag);
        stop();
        EXPECT_EQ(AppSettings(configFolder()).viewSettings().tipsShowAtStartup, !flag);
    }
}

TEST_F(ProgramStartTest, AWrongPasswordIsAskedAgainAndTheRightOneOpens) {
    const QString path = file("secret.rkdb");
    createEmptyFile(path, "right");
    // takeFirst() in the script gives each run of the dialog the next text: first the wrong
    // password, then the right one.
    QStringList typed{"wrong", "right"};
    dialogs.onDialog = [&](QDialog& dialog) {
        auto* password = dynamic_cast<PasswordDialog*>(&dialog);
        ASSERT_NE(password, nullptr);
        EXPECT_EQ(dialog.windowTitle(), "Database authentication");
        // The edit is empty on every run, so the second ask does not show the first attempt.
        EXPECT_TRUE(password->edit()->text().isEmpty());
        EXPECT_EQ(password->edit()->echoMode(), QLineEdit::Password);
        QTest::keyClicks(password->edit(), typed.takeFirst());
        QTest::mouseClick(dialog.findChild<QPushButton*>("butOk"), Qt::LeftButton);
    };
    start(options(path));
    // The wrong password leads to a second ask rather than an error message.
    EXPECT_EQ(dialogs.dialogs, (QStringList{"RKPassDialog", "RKPassDialog"}));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(program().data().databaseOpen());
    EXPECT_EQ(window().statusText(0), "Total Entries: 0");
    expectCatalogueTable();
    // The dialog keeps nothing of what was typed.
    EXPECT_TRUE(window().databasePrompts().passwordDialog().password().isEmpty());
}

TEST_F(ProgramStartTest, CancellingThePasswordLeavesTheCatalogueClosed) {
    const QString path = file("secret.rkdb");
    createEmptyFile(path, "right");
    dialogs.onDialog = [](QDialog& dialog) {
        // A single Cancel is not asked again; it leaves an error message and the catalogue closed.
        QTest::mouseClick(dialog.findChild<QPushButton*>("butCancel"), Qt::LeftButton);
    };
    start(options(path));
    EXPECT_EQ(dialogs.dialogs, QStringList{"RKPassDialog"});
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Error);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith("Cannot open database because incorrect password"));
    EXPECT_FALSE(program().data().databaseOpen());
    EXPECT_EQ(window().statusText(0), "Entry status...");
}

TEST_F(ProgramStartTest, ClosingPostsAPendingEdit) {
    start();
    addEntries({"Heat"});
    data::DataSet& entries = program().data().dataSet();
    entries.edit();
    entries.fieldByName("Director").setAsString("Mann");
    // The edit is left pending; closing posts it without asking any question, so it is still there
    // after the restart.
    stop();
    EXPECT_TRUE(dialogs.questions.isEmpty());
    start();
    program().data().dataSet().first();
    EXPECT_EQ(program().data().dataSet().fieldByName("Director").asString(), "Mann");
}

TEST_F(ProgramStartTest, AnEditThatCannotBePostedAsksWhetherToDiscardItOrGoBack) {
    start();
    addEntries({"Heat"});
    data::DataSet& entries = program().data().dataSet();
    // A new entry with a Director but no Title cannot be posted, and the question names the Title
    // field.
    entries.append();
    entries.fieldByName("Director").setAsString("Nobody");
    // Going back keeps the window and the new entry.
    dialogs.chooseAnswers = {1};
    // The answers are indexes into offeredChoices: 1 is "Go Back", which makes close() return
    // false and keeps the window and the insert.
    EXPECT_FALSE(window().close());
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(entries.state(), data::DataSetState::Insert);
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions[0].contains("Title")) << dialogs.questions[0].toStdString();
    EXPECT_EQ(dialogs.offeredChoices, (QStringList{"Discard Changes", "Go Back"}));
    // Discarding closes, and the entry was never stored.
    dialogs.chooseAnswers = {0};
    // Answer 0, "Discard Changes", lets the close succeed, so after the restart only "Heat" is
    // counted.
    EXPECT_TRUE(window().close());
    stop();
    start();
    EXPECT_EQ(window().statusText(0), "Total Entries: 1");
}

TEST_F(ProgramStartTest, ACatalogueThatNeedsRepairIsRepairedWhenTheUserSaysYes) {
    start();
    addEntries({"Heat", "Alien", "Brazil"});
    stop();
    // A commit cut off: the header's state byte says a commit was being written.
    const QString path = catalogueFile();
    {
        QFile catalogue(path);
        ASSERT_TRUE(catalogue.open(QIODevice::ReadWrite));
        ASSERT_TRUE(catalogue.seek(kStateOffset));
        // The byte is written with the program stopped, so the next start finds the catalogue
        // needing repair.
        ASSERT_EQ(catalogue.write("\x01", 1), 1);
    }
    // Whatever repairer another part of the process left installed, the program installs its own.
    Database::setRepairer(nullptr);
    // One scripted "yes" answers the single repair question asked on start.
    dialogs.confirmAnswers = {true};
    start();
    EXPECT_EQ(dialogs.questions,
              QStringList{"Database file was not correctly closed last time. Do you want to repair it?"});
    EXPECT_TRUE(dialogs.messagesOf(MessageKind::Error).isEmpty());
    EXPECT_TRUE(program().data().databaseOpen());
    // All three entries survive the repair.
    EXPECT_EQ(window().statusText(0), "Total Entries: 3");
    stop();
    QFile catalogue(path);
    ASSERT_TRUE(catalogue.open(QIODevice::ReadOnly));
    ASSERT_TRUE(catalogue.seek(kStateOffset));
    // After the repaired catalogue is closed normally, the state byte no longer holds the value
    // written above.
    EXPECT_EQ(catalogue.read(1), QByteArray("\x02", 1));
}

TEST_F(ProgramStartTest, ExitClosesTheProgramAndItsOtherWindows) {
    start();
    // The Master View window is shown first, to check that Exit closes the other windows too.
    program().windows()[2]->show();
    find<QAction>("Exit1")->trigger();
    EXPECT_FALSE(window().isVisible());
    EXPECT_FALSE(program().windows()[2]->isVisible());
    EXPECT_FALSE(program().splash()->isVisible());
    // Exit also closes the catalogue, not only the windows.
    EXPECT_FALSE(program().data().databaseOpen());
}

}  // namespace
}  // namespace rk::app
