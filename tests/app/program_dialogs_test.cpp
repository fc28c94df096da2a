// The program's own dialogs: the tips of the day, the About box and its credits, the
// "Please Wait..." progress of a repair, and the answers the program gives the database
// component's questions.
#include <gtest/gtest.h>

#include <set>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/about_box.h"
#include "app/app_settings.h"
#include "app/credits_panel.h"
#include "app/database_prompts.h"
#include "app/password_dialog.h"
#include "app/program_fixture.h"
#include "app/tips_dialog.h"
#include "app/wait_dialog.h"
#include "components/database.h"
#include "support/temp_dir.h"

namespace rk::app {
namespace {

using test::ScriptedDialogs;

// Checks the program's small dialogs, and the adapter that answers the database component's
// callbacks, by building each one directly without starting the whole program. TipsDialog is
// driven by seeding, shuffling and clicking its next button. The credits of the AboutBox are moved
// by calling step() by hand. WaitDialog is driven by calling showIfSlow() where a real run would
// wait for its timer. DatabasePrompts is built on a Database, a ScriptedDialogs and a parent
// widget; the tests then call the database's callback members directly and read back what
// ScriptedDialogs recorded, so no real message box or dialog is shown.
TEST(TipsDialogTest, EachShowingWalksTheNineTipsInARandomOrder) {
    const rk::test::TempDir temp;
    AppSettings settings(QString::fromStdString(temp.path()));
    // The second argument is written into the seventh tip, as the expected list below shows.
    TipsDialog tips(settings, "help@example.net");
    EXPECT_EQ(tips.windowTitle(), "RKP100 Tips");
    const QStringList expected{
        "You can add a new Category by Right-clicking the Categories list box.",
        "You can use the built-in Internet Search feature to locate anything you want to know about a movie, "
        "actor, TV show, etc..",
        "Use the Master View option for a large overview of your entire database.",
        "Marking and Unmarking entries comes in handy for viewing or printing only what you've marked.",
        "Reelkeep is the fastest Personal Video Database available!",
        "Have a question? Press the F1 key on your keyboard to call up the Help file or visit the Reelkeep "
        "website for FAQ's.",
        "Have an idea for a new feature? Send your suggestions to help@example.net and help shape the next "
        "Reelkeep.",
        "Reelkeep has a self-repairing database engine!",
        "Removing a Category will not remove the entries that are in that Category. However, you will need to "
        "view them under the View All tab.",
    };
    // tips() gives the list in this fixed order; the random order is only seen through
    // currentTip() below.
    EXPECT_EQ(tips.tips(), expected);

    // Two showings with different seeds: each a permutation of all nine, in different orders, the
    // second not starting where the first left off.
    std::vector<QStringList> orders;
    // Seeds 1 and 2 must give different orders, or the EXPECT_NE after the loop fails.
    for (const unsigned seed : {1u, 2u}) {
        // The seed is set before shuffle() so that each showing's order can be repeated from its
        // seed.
        tips.seed(seed);
        tips.shuffle();
        QStringList order{tips.currentTip()};
        // Eight clicks after the first tip visit the remaining eight, nine tips in all.
        for (int i = 1; i < 9; ++i) {
            QTest::mouseClick(tips.findChild<QPushButton*>("butNextTip"), Qt::LeftButton);
            order << tips.currentTip();
        }
        // A ninth click wraps back to this order's first tip, so the cycle is exactly nine steps
        // long.
        QTest::mouseClick(tips.findChild<QPushButton*>("butNextTip"), Qt::LeftButton);
        EXPECT_EQ(tips.currentTip(), order.front());
        // Sorting both lists turns the comparison into "every tip exactly once", whatever the
        // order.
        QStringList sorted = order;
        sorted.sort();
        QStringList all = expected;
        all.sort();
        EXPECT_EQ(sorted, all);
        orders.push_back(order);
        // The settings keep the index, in the fixed list, of the tip this order starts with; for
        // example, an order starting with the Master View tip stores 2.
        EXPECT_EQ(settings.lastTip(), expected.indexOf(order.front()));
    }
    EXPECT_NE(orders[0], orders[1]);

    // The spy is made before the click so that the single emission is counted.
    QSignalSpy changed(&tips, &TipsDialog::showAtStartupChanged);
    // The settings folder is new, so the check box starts cleared.
    EXPECT_FALSE(tips.showAtStartup());
    QTest::mouseClick(tips.findChild<QCheckBox*>("cbShowAtStartup"), Qt::LeftButton);
    EXPECT_TRUE(tips.showAtStartup());
    ASSERT_EQ(changed.count(), 1);
}

TEST(AboutBoxTest, CreditsScrollWhiteOnBlackOnlyWhileShown) {
    AboutBox about;
    EXPECT_EQ(about.windowTitle(), "About Reelkeep v1.0");
    EXPECT_TRUE(about.windowFlags().testFlag(Qt::FramelessWindowHint));
    CreditsPanel& credits = about.credits();
    EXPECT_TRUE(credits.lines().front().contains("(v1.0)"));
    EXPECT_TRUE(credits.lines().back().startsWith("Thank you"));
    EXPECT_EQ(credits.palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(credits.palette().color(QPalette::WindowText), QColor(Qt::white));
    // Until the box is shown, the panel does not scroll, so nothing moves the credits while they
    // are hidden.
    EXPECT_FALSE(credits.scrolling());

    about.show();
    EXPECT_TRUE(credits.scrolling());
    // The credits come up from below: after half the panel's height the first lines show, and
    // each step moves the picture.
    const QImage empty = credits.grab().toImage();
    // The snapshot before this loop is taken at offset 0. step() is called by hand, and each call
    // adds one to the offset: a panel 200 pixels high reaches offset 100 after 100 steps.
    for (int i = 0; i < credits.height() / 2; ++i) {
        credits.step();
    }
    EXPECT_EQ(credits.offset(), credits.height() / 2);
    const QImage before = credits.grab().toImage();
    EXPECT_NE(before, empty);
    credits.step();
    // One more step must change the picture, so each step really redraws.
    EXPECT_NE(credits.grab().toImage(), before);

    // OK accepts and hides the box, and hiding it stops the scrolling.
    QTest::mouseClick(about.findChild<QPushButton*>("butOk"), Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_FALSE(credits.scrolling());
    about.show();
    // Showing the box again restarts the credits from offset 0, below the panel, not from where
    // they stopped.
    EXPECT_EQ(credits.offset(), 0);
    EXPECT_TRUE(credits.scrolling());
    about.hide();
}

TEST(WaitDialogTest, ShowsOnlyWhenTheWorkIsNotHalfDoneWhenItsTimerFires) {
    struct Case {
        int progress;
        bool finishedFirst;
        bool shown;
    };
    // Each case gives the progress, whether finish() comes before the timer fires, and whether the
    // dialog should appear. Exactly half (50) still shows the dialog, 51 does not, and finished
    // work never shows it.
    const Case cases[] = {{0, false, true}, {50, false, true}, {51, false, false}, {10, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        WaitDialog wait;
        EXPECT_EQ(wait.windowTitle(), "Please Wait...");
        EXPECT_EQ(wait.size(), QSize(312, 118));
        EXPECT_TRUE(wait.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(wait.windowModality(), Qt::ApplicationModal);
        // start() sets the message and arms a 500 ms timer, but does not show the dialog yet.
        wait.start("Repairing Database...");
        EXPECT_EQ(wait.findChild<QLabel*>("labMessage")->text(), "Repairing Database...");
        EXPECT_FALSE(wait.isVisible());
        EXPECT_TRUE(wait.showTimer()->isActive());
        EXPECT_EQ(wait.showTimer()->interval(), 500);
        wait.setProgress(c.progress);
        if (c.finishedFirst) {
            wait.finish();
        }
        // Called directly in place of waiting for the timer's interval.
        wait.showIfSlow();
        EXPECT_EQ(wait.isVisible(), c.shown);
        // finish() hides the dialog in every case, including a second call after it had already
        // finished.
        wait.finish();
        EXPECT_FALSE(wait.isVisible());
    }
}

TEST(WaitDialogTest, AbortIsAnsweredAtTheNextStepAndBackgroundModeComesBackOnRestore) {
    QWidget mainWindow;
    mainWindow.show();
    // The main window is the parent because the background button minimizes it.
    WaitDialog wait(&mainWindow);
    wait.start("Repairing Database...");
    wait.showIfSlow();
    ASSERT_TRUE(wait.isVisible());

    QTest::mouseClick(wait.findChild<QPushButton*>("butBackground"), Qt::LeftButton);
    EXPECT_TRUE(wait.inBackground());
    EXPECT_FALSE(wait.isVisible());
    EXPECT_TRUE(mainWindow.isMinimized());
    // Restoring the main window takes the dialog out of background mode and rearms its timer with
    // the same message. The dialog then appears again only through showIfSlow().
    mainWindow.showNormal();
    EXPECT_FALSE(wait.inBackground());
    EXPECT_TRUE(wait.showTimer()->isActive());
    EXPECT_EQ(wait.message(), "Repairing Database...");
    wait.showIfSlow();
    EXPECT_TRUE(wait.isVisible());

    EXPECT_FALSE(wait.aborted());
    QTest::mouseClick(wait.findChild<QPushButton*>("butAbort"), Qt::LeftButton);
    // Abort only sets the flag here; the repair sees it at its next progress report, as the
    // DatabasePrompts test below shows.
    EXPECT_TRUE(wait.aborted());
    wait.finish();
    EXPECT_FALSE(wait.isVisible());
}

// Each test makes its DatabasePrompts on the stack after these members exist, so the prompts are
// destroyed first and can remove their callbacks from a database that is still alive.
class DatabasePromptsTest : public ::testing::Test {
protected:
    Database database;
    ScriptedDialogs dialogs;
    QWidget parent;
};

TEST_F(DatabasePromptsTest, TheRepairQuestionAndTheNoticesGoToMessageBoxes) {
    // Constructing the prompts installs its answers into the database's callback members.
    DatabasePrompts prompts(database, dialogs, &parent);
    for (const bool answer : {true, false}) {
        // One scripted answer per call, so each round answers the repair question with the value
        // under test.
        dialogs.confirmAnswers = {answer};
        EXPECT_EQ(database.onNeedRepair(database), answer);
    }
    EXPECT_EQ(dialogs.questions,
              QStringList(2, "Database file was not correctly closed last time. Do you want to repair it?"));
    // Each notice kind becomes the message kind of the same name, and the text is passed on
    // unchanged.
    database.onNotice(database, NoticeKind::Information, "converted");
    database.onNotice(database, NoticeKind::Warning, "2 records could not be copied");
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Information);
    EXPECT_EQ(dialogs.messages[1].kind, MessageKind::Warning);
    EXPECT_EQ(dialogs.messages[1].text, "2 records could not be copied");
}

TEST_F(DatabasePromptsTest, TheRepairProgressRunsTheWaitDialogAndAbortStopsIt) {
    DatabasePrompts prompts(database, dialogs, &parent);
    // beforeRepair creates the wait dialog, which exists only between this call and afterRepair.
    database.beforeRepair(database);
    WaitDialog* wait = prompts.waitDialog();
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->message(), "Repairing Database...");
    EXPECT_EQ(wait->progress(), 0);
    // The progress callback returns true, meaning "carry on", while the dialog has not been
    // aborted, and copies the percentage into the dialog.
    EXPECT_TRUE(database.onRepairProgress(database, 30));
    EXPECT_EQ(wait->progress(), 30);
    QTest::mouseClick(wait->findChild<QPushButton*>("butAbort"), Qt::LeftButton);
    // After Abort, the next report returns false, which is the answer that stops the repair.
    EXPECT_FALSE(database.onRepairProgress(database, 40));
    database.afterRepair(database);
    // afterRepair deletes the wait dialog, so no stale pointer is left.
    EXPECT_EQ(prompts.waitDialog(), nullptr);
}

TEST_F(DatabasePromptsTest, ThePasswordIsTakenOnlyFromOk) {
    DatabasePrompts prompts(database, dialogs, &parent);
    // Cancel comes first, to show that typed text is thrown away, and then OK, to show that it is
    // taken.
    for (const char* button : {"butCancel", "butOk"}) {
        dialogs.onDialog = [button](QDialog& dialog) {
            auto& password = dynamic_cast<PasswordDialog&>(dialog);
            QTest::keyClicks(password.edit(), "open sesame");
            QTest::mouseClick(dialog.findChild<QPushButton*>(button), Qt::LeftButton);
        };
        // The password is reset before each round, so the Cancel round can be checked against this
        // value.
        database.setPassword("before");
        const bool ok = database.onPassword(database);
        EXPECT_EQ(ok, std::string(button) == "butOk");
        EXPECT_EQ(database.password(), ok ? "open sesame" : "before");
    }
    // The password dialog outlives the runs and can still be reached through the prompts.
    EXPECT_EQ(prompts.passwordDialog().findChild<QLabel*>("labPassword")->text(), "Password:");
}

TEST_F(DatabasePromptsTest, CallbacksAreRemovedWithThePrompts) {
    { DatabasePrompts prompts(database, dialogs, &parent); }
    // Destroying the prompts empties all six callbacks, so the database never calls back into a
    // deleted object.
    EXPECT_FALSE(database.onPassword);
    EXPECT_FALSE(database.onNeedRepair);
    EXPECT_FALSE(database.onNotice);
    EXPECT_FALSE(database.beforeRepair);
    EXPECT_FALSE(database.onRepairProgress);
    EXPECT_FALSE(database.afterRepair);
}

}  // namespace
}  // namespace rk::app
