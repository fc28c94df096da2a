// The category list and the preferences dialog: adding a category from the popup (sorted in by the
// user's locale ignoring case, kept over a restart; cancelled, blank and overlong names refused),
// the empty stored list, the category combo box, and the dialog's pages, buttons, lists, captions,
// fonts and tips flag with their stored state.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>

#include "app/catalogue_data.h"
#include "app/preferences_dialog.h"
#include "app/program_fixture.h"
#include "app/tips_dialog.h"
#include "app/widgets/data_combo_box.h"
#include "app/widgets/data_grid.h"
#include "query/query.h"

namespace rk::app {
namespace {

using test::ProgramTest;

class CategoriesTest : public ProgramTest {
protected:
    void SetUp() override { start(); }

    static QStringList itemsOf(const QListWidget* list) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i) {
            items << list->item(i)->text();
        }
        return items;
    }
    QStringList categories() { return itemsOf(find<QListWidget>("lbCats")); }
    PreferencesDialog& prefs() { return *dynamic_cast<PreferencesDialog*>(program().windows()[1]); }
    // Opens the preferences dialog from the Special menu; `script` works in it while it is up.
    void inPreferences(const std::function<void(PreferencesDialog&)>& script) {
        dialogs.onDialog = [&](QDialog& dialog) {
            if (auto* shown = dynamic_cast<PreferencesDialog*>(&dialog)) {
                script(*shown);
            }
        };
        find<QAction>("Preferences1")->trigger();
        dialogs.onDialog = nullptr;
    }
    static void press(QDialog& dialog, const char* button) {
        QTest::mouseClick(dialog.findChild<QPushButton*>(button), Qt::LeftButton);
    }
    void addFromPopup(const std::optional<QString>& answer) {
        dialogs.inputAnswers = {answer};
        window().categoriesPopup()->actions().at(0)->trigger();
    }
};

// Three names go in through the popup's add item. "adventure" lands between "Action-Adventure" and
// "Comedy", and "western" lands after "Science Fiction", so the order ignores case. A second
// "Comedy" is kept next to the first rather than refused.
TEST_F(CategoriesTest, ANameAddedFromThePopupSortsInIgnoringCaseAndSurvivesARestart) {
    addFromPopup(QStringLiteral("western"));
    addFromPopup(QStringLiteral("adventure"));
    addFromPopup(QStringLiteral("Comedy"));
    // Each add asks exactly one question, and all three ask the same text.
    EXPECT_EQ(dialogs.questions, (QStringList(3, "Enter the new Category name")));
    const QStringList expected{"Action", "Action-Adventure", "adventure",       "Comedy", "Comedy",
                               "Drama",  "Fiction",          "Science Fiction", "western"};
    EXPECT_EQ(categories(), expected);
    EXPECT_TRUE(dialogs.messages.empty());
    // Stopping and starting again makes the list come back from what was stored, not from the
    // running window.
    stop();
    start();
    EXPECT_EQ(categories(), expected);
}

// Each refusal shows exactly one message and leaves the main list as it was. Empty text and text
// of only spaces count as a cancel, like closing the prompt.
TEST_F(CategoriesTest, CancelledBlankAndOverlongNamesAddNothing) {
    const QStringList before = categories();
    struct Case {
        std::optional<QString> answer;
        MessageKind kind;
        QString message;
    };
    // The limit is 30 bytes and U+00E9 takes two bytes, so 16 of them are one character too many
    // while 15 fit exactly.
    const QString overlong = QString(16, QChar(0xE9));  // 32 bytes in UTF-8
    // Cancel, empty and spaces-only answers give an Information message. The overlong name gives a
    // Warning that quotes the name and the 30-byte limit.
    const Case cases[] = {
        {std::nullopt, MessageKind::Information, "New Category creation cancelled..."},
        {QString(), MessageKind::Information, "New Category creation cancelled..."},
        {QStringLiteral("   "), MessageKind::Information, "New Category creation cancelled..."},
        {overlong, MessageKind::Warning,
         "The Category name '" + overlong + "' is too long: an entry's Category holds at most 30 bytes."},
    };
    for (const Case& c : cases) {
        // The message list is cleared on each pass, so each case sees only its own single message.
        dialogs.messages.clear();
        addFromPopup(c.answer);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].kind, c.kind);
        EXPECT_EQ(dialogs.messages[0].text, c.message);
        EXPECT_EQ(categories(), before);
    }
    // Thirty bytes fit.
    addFromPopup(QString(15, QChar(0xE9)));
    // Fifteen two-byte characters make exactly 30 bytes, the largest accepted size, so one name is
    // added.
    EXPECT_EQ(categories().size(), before.size() + 1);
}

TEST_F(CategoriesTest, AnEmptyStoredListStaysEmptyAndTheComboTakesTheListAtEachDropDown) {
    // The stored view settings are read, their category list is emptied, and they are written back
    // between stop and start, so the next start reads an empty list.
    ViewSettings view = AppSettings(configFolder()).viewSettings();
    view.categories.clear();
    stop();
    AppSettings(configFolder()).setViewSettings(view);
    start();
    // An empty stored list stays empty instead of being filled with the usual categories.
    EXPECT_TRUE(categories().isEmpty());
    auto* combo = find<DataComboBox>("comboCats");
    // "Noir" is added before "anime", yet the combo lists "anime" first, because the list is
    // sorted ignoring case ("a" before "n").
    window().addCategory("Noir");
    window().addCategory("anime");
    // The combo takes its items when aboutToDropDown is emitted. Emitting the signal by hand fills
    // it without opening the popup.
    emit combo->aboutToDropDown();
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    EXPECT_EQ(items, (QStringList{"anime", "Noir"}));
}

// Checks the dialog's title, stay-on-top flag, three tab captions, label texts, check box
// captions, button captions and the box states on a first start. The texts must match character
// for character, including their spelling.
TEST_F(CategoriesTest, ThePreferencesDialogShowsItsPagesAndTexts) {
    inPreferences([&](PreferencesDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Preferences");
        EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        auto* pages = dialog.findChild<QTabWidget*>();
        ASSERT_NE(pages, nullptr);
        EXPECT_EQ(pages->count(), 3);
        EXPECT_EQ(pages->tabText(0), "Categories");
        EXPECT_EQ(pages->tabText(1), "Custom Fields");
        EXPECT_EQ(pages->tabText(2), "Other Settings");
        QStringList texts;
        // Label order is not checked; each expected text only has to appear among the dialog's
        // labels.
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            texts << label->text();
        }
        for (const char* expected :
             {"Adding and Removing Categories",
              "To add a Category, simply click the Add button and enter a Category title.",
              "To Remove a Category, select it in the List and click the Delete button.",
              "What would you like to call these Fields?",
              "These are the Fields that are displayed in the 'Common' and 'Details' Tabs.",
              "Custom 1:", "Custom 2:", "Custom 3:", "Custom 4:", "Other Application-wide preference settings",
              "These settings are mosly self-explanitory. Details of each are covered in the Help system."}) {
            // A missing text is streamed into the failure message, so the report names which one.
            EXPECT_TRUE(texts.contains(expected)) << expected;
        }
        const std::pair<const char*, const char*> boxes[] = {{"cbShowTips", "Show Tooltips"},
                                                             {"cbTipOfDay", "Show Tip-of-the-Day on Startup"},
                                                             {"cbBoldCat", "Bold Font in Category List box"},
                                                             {"cbBoldList", "Bold Font in Titles List box"}};
        for (const auto& [name, caption] : boxes) {
            auto* box = dialog.findChild<QCheckBox*>(name);
            ASSERT_NE(box, nullptr) << name;
            EXPECT_EQ(box->text(), caption);
        }
        EXPECT_EQ(dialog.findChild<QPushButton*>("butOk")->text(), "Ok");
        EXPECT_EQ(dialog.findChild<QPushButton*>("butCancel")->text(), "Cancel");
        // The dialog's design state on a first start.
        EXPECT_TRUE(dialog.findChild<QCheckBox*>("cbShowTips")->isChecked());
        EXPECT_TRUE(dialog.findChild<QCheckBox*>("cbBoldCat")->isChecked());
        EXPECT_FALSE(dialog.findChild<QCheckBox*>("cbBoldList")->isChecked());
        // Help records a URL rather than showing another dialog, and Cancel then closes the
        // dialog.
        press(dialog, "butHelp");
        press(dialog, "butCancel");
    });
    // Only the preferences dialog was shown, so Help opened no dialog of its own.
    EXPECT_EQ(dialogs.dialogs, QStringList{"FormPrefs"});
    ASSERT_EQ(dialogs.urls.size(), 2u);  // the first start's help, then the dialog's page
    EXPECT_TRUE(dialogs.urls[1].toString().endsWith("preferences.html"));
}

// Deleting and adding in the dialog change the main window's list at once. Cancel does not undo
// either change, and entries keep a deleted category.
TEST_F(CategoriesTest, DeletingInTheDialogRemovesFromBothListsAtOnceEvenWithCancel) {
    // An entry of that category.
    data::DataSet& details = program().data().dataSet();
    // An entry with category "Comedy" is stored first, so the test can later show that deleting
    // the category does not touch it.
    details.append();
    details.fieldByName("Title").setAsString("Airplane!");
    details.fieldByName("Category").setAsString("Comedy");
    details.post();
    inPreferences([&](PreferencesDialog& dialog) {
        QListWidget* list = dialog.categoryList();
        EXPECT_EQ(itemsOf(list), categories());
        // Nothing selected.
        press(dialog, "butDeleteCat");
        // Delete with no row selected refuses with exactly one message and asks no question.
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text,
                  "No Category currently selected. Select the one you wish to remove and try again.");
        // No to the question keeps it.
        list->setCurrentRow(2);
        // The first confirmation is answered No and the second Yes, so the first Delete keeps the
        // category and the second removes it.
        dialogs.confirmAnswers = {false, true};
        press(dialog, "butDeleteCat");
        EXPECT_TRUE(categories().contains("Comedy"));
        press(dialog, "butDeleteCat");
        EXPECT_EQ(dialogs.questions,
                  QStringList(2,
                              "Delete the Comedy Category? This will not remove any entries, only the category "
                              "itself."));
        EXPECT_EQ(dialogs.messages.back().text, "Comedy has been removed.");
        EXPECT_FALSE(itemsOf(list).contains("Comedy"));
        EXPECT_FALSE(categories().contains("Comedy"));
        // Adding from the dialog goes to both lists.
        dialogs.inputAnswers = {QStringLiteral("Horror")};
        // The dialog's own add prompt is worded differently from the popup's ("New Category Name"
        // against "new Category name").
        press(dialog, "butAddCat");
        EXPECT_EQ(dialogs.questions.back(), "Enter the New Category Name");
        EXPECT_TRUE(itemsOf(list).contains("Horror"));
        EXPECT_EQ(itemsOf(list), categories());
        press(dialog, "butCancel");
    });
    // After Cancel the list still lacks "Comedy" and holds "Horror" in sorted place.
    EXPECT_EQ(categories(),
              (QStringList{"Action", "Action-Adventure", "Drama", "Fiction", "Horror", "Science Fiction"}));
    // The entry keeps its category.
    program().data().openView(MainWindow::kCategorySql, QStringLiteral("Comedy"));
    EXPECT_EQ(program().data().recordCount(), 1);
}

// Ok copies the dialog's caption edits to the main window's labCust labels, and they are stored
// across a restart. Cancel resets the edits to the captions in force.
TEST_F(CategoriesTest, CaptionsAreTheOnesInForceAndSurviveARestartAndOk) {
    inPreferences([&](PreferencesDialog& dialog) {
        // On a first start the edit holds the design caption "Custom-1".
        EXPECT_EQ(dialog.customEdit(0)->text(), "Custom-1");
        dialog.customEdit(0)->setText("Location");
        dialog.customEdit(3)->setText("Owner");
        press(dialog, "butOk");
    });
    EXPECT_EQ(find<QLabel>("labCust1")->text(), "Location");
    EXPECT_EQ(find<QLabel>("labCust4")->text(), "Owner");
    stop();
    start();
    EXPECT_EQ(find<QLabel>("labCust1")->text(), "Location");
    inPreferences([&](PreferencesDialog& dialog) {
        // The captions in force, not the design texts.
        EXPECT_EQ(dialog.customEdit(0)->text(), "Location");
        EXPECT_EQ(dialog.customEdit(1)->text(), "Custom-2");
        EXPECT_EQ(dialog.customEdit(3)->text(), "Owner");
        press(dialog, "butOk");
    });
    // The captions stay a list of four in field order: edited ones replaced, the others left at
    // their design texts.
    EXPECT_EQ(window().customCaptions(), (QStringList{"Location", "Custom-2", "Custom-3", "Owner"}));
    // Cancel puts the edits back and leaves the captions.
    inPreferences([&](PreferencesDialog& dialog) {
        dialog.customEdit(1)->setText("Shelf");
        press(dialog, "butCancel");
        // The check runs inside the script, after Cancel, and sees the edit reset to "Custom-2".
        EXPECT_EQ(dialog.customEdit(1)->text(), "Custom-2");
    });
    EXPECT_EQ(find<QLabel>("labCust2")->text(), "Custom-2");
}

// The Tip-of-the-Day box changes the tips dialog as soon as it is clicked and is not undone by
// Cancel. The two font boxes change the main window's fonts only on Ok.
TEST_F(CategoriesTest, TheTipBoxActsAtOnceAndTheFontBoxesOnOkAndTheBoxesAreStored) {
    // Setting show-at-startup first makes the tip box start checked, so one click turns it off.
    window().tipsDialog().setShowAtStartup(true);
    inPreferences([&](PreferencesDialog& dialog) {
        auto* tipOfDay = dialog.findChild<QCheckBox*>("cbTipOfDay");
        EXPECT_TRUE(tipOfDay->isChecked());
        QTest::mouseClick(tipOfDay, Qt::LeftButton);
        EXPECT_FALSE(window().tipsDialog().showAtStartup());
        QTest::mouseClick(dialog.findChild<QCheckBox*>("cbBoldList"), Qt::LeftButton);
        press(dialog, "butCancel");
    });
    // Cancel did not undo the tip box; the font box waits for Ok.
    EXPECT_FALSE(window().tipsDialog().showAtStartup());
    // DBGrid2 is the font the "Titles List" box controls. lbCats stays bold from the default
    // checked "Category List" box.
    EXPECT_FALSE(find<DataGrid>("DBGrid2")->font().bold());
    EXPECT_TRUE(find<QListWidget>("lbCats")->font().bold());
    // The boxes were stored at the close and are read at the next showing.
    const QSettings stored(QDir(configFolder()).filePath("RKP10"), QSettings::IniFormat);
    EXPECT_EQ(stored.value("CustomFields/Check4").toString(), "true");
    inPreferences([&](PreferencesDialog& dialog) {
        EXPECT_TRUE(dialog.findChild<QCheckBox*>("cbBoldList")->isChecked());
        // The clicks turn off bold for the category list and turn the tip of the day back on. Ok
        // applies both.
        QTest::mouseClick(dialog.findChild<QCheckBox*>("cbBoldCat"), Qt::LeftButton);
        QTest::mouseClick(dialog.findChild<QCheckBox*>("cbTipOfDay"), Qt::LeftButton);
        press(dialog, "butOk");
    });
    EXPECT_TRUE(find<DataGrid>("DBGrid2")->font().bold());
    EXPECT_FALSE(find<QListWidget>("lbCats")->font().bold());
    EXPECT_TRUE(window().tipsDialog().showAtStartup());
    // The Show Tips menu item follows the tips dialog's startup flag.
    EXPECT_TRUE(find<QAction>("mnuShowTips")->isChecked());
}

TEST_F(CategoriesTest, TheMenusOpenTheDialogAndTheEditMenuAddsNoCategoryItself) {
    // Each of the three menu items opens the preferences dialog and nothing else.
    for (const char* item : {"AddNewCategory1", "ModifyCategories1", "Preferences1"}) {
        dialogs.dialogs.clear();
        find<QAction>(item)->trigger();
        EXPECT_EQ(dialogs.dialogs, QStringList{"FormPrefs"}) << item;
    }
    dialogs.dialogs.clear();
    // The popup's second action opens the preferences dialog as well, and it asks no question,
    // unlike the first action, which prompts for a name.
    window().categoriesPopup()->actions().at(1)->trigger();
    EXPECT_EQ(dialogs.dialogs, QStringList{"FormPrefs"});
    EXPECT_TRUE(dialogs.questions.isEmpty());
}

}  // namespace
}  // namespace rk::app
