// The main window's commands and controls as the user finds them: the toolbar and the menus
// (captions, hints, shortcuts, names), the View menu's groups, the browsing and entry pages with
// their bound controls and value lists, the Help menu's commands, and the stored properties kept
// over two runs.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>

#include "app/program_fixture.h"
#include "app/widgets/data_check_box.h"
#include "app/widgets/data_combo_box.h"
#include "app/widgets/data_edit.h"
#include "app/widgets/data_grid.h"
#include "app/widgets/data_memo.h"
#include "app/widgets/data_radio_group.h"
#include "app/widgets/dataset_table_model.h"
#include "app/widgets/field_binder.h"

namespace rk::app {
namespace {

using test::ProgramTest;

// SetUp starts the program before each test, so each test begins from the window's initial state.
// StoredPropertiesAreKeptOverTwoRuns stops and starts it again itself.
class MainWindowTest : public ProgramTest {
protected:
    void SetUp() override { start(); }

    // The page of PageControles1 holding the widget.
    QString entryPageOf(QWidget* widget) {
        for (QWidget* parent = widget; parent != nullptr; parent = parent->parentWidget()) {
            if (parent->objectName().startsWith("tbSheetes")) {
                return parent->objectName();
            }
        }
        return {};
    }
    // The text of the label whose buddy is `control`.
    QString labelOf(QWidget* control) {
        // Returns the text of the first label, in findChildren order, whose buddy is the control.
        // It returns an empty string when no label points at the control.
        for (QLabel* label : window().findChildren<QLabel*>()) {
            if (label->buddy() == control) {
                return label->text();
            }
        }
        return {};
    }
};

// Each toolbar button is found by object name and checked for its caption, tooltip and an icon.
// The table's order must also be the buttons' left-to-right order.
TEST_F(MainWindowTest, ToolbarButtonsHaveTheirCaptionsAndHints) {
    struct Button {
        const char* name;
        const char* caption;
        const char* hint;
    };
    const Button buttons[] = {
        {"butSave", "Save Database", "Save the current Entry"},
        {"butNew", "New Video", "Insert a New Entry"},
        {"butTrash", "Trash Video", "Delete the selected Entry"},
        {"butMark", "Mark Video", "Mark and UnMark the selected Entry"},
        {"butFind", "Find Video", "Find an Entry"},
        {"butSearchNet", "Search the Net", "Opens the Online Internet Movie Database search dialog box."},
        {"butMaster", "Master View", "Simple Master view of all Entries"},
        {"butPrint", "Print", "Opens the Print Dialog box"},
    };
    // Starts below any valid x, so a button at x 0 still passes the strictly-greater check.
    int left = -1;
    for (const Button& expected : buttons) {
        SCOPED_TRACE(expected.name);
        auto* button = find<QToolButton>(expected.name);
        // A missing button ends the test here, before it is dereferenced.
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), expected.caption);
        EXPECT_EQ(button->toolTip(), expected.hint);
        EXPECT_FALSE(button->icon().isNull());
        // Left to right in this order.
        EXPECT_GT(button->x(), left);
        left = button->x();
    }
}

// Each entry gives the menu title, the action's object name, its text and its shortcut. An empty
// QKeySequence means the action must have no shortcut. Captions are compared raw, so "E&xit" keeps
// its mnemonic ampersand.
TEST_F(MainWindowTest, MenusHoldEveryCommandWithItsCaptionAndShortcut) {
    struct Item {
        const char* menu;
        const char* name;
        const char* caption;
        QKeySequence shortcut;
    };
    const Item items[] = {
        {"File", "Save1", "Save Entry", QKeySequence("Ctrl+S")},
        {"File", "PrintReport1", "Print...", QKeySequence("Ctrl+P")},
        {"File", "Exit1", "E&xit", QKeySequence("Ctrl+Q")},
        {"Edit", "Cut1", "Cut", QKeySequence("Ctrl+X")},
        {"Edit", "Copy1", "Copy", QKeySequence("Ctrl+C")},
        {"Edit", "Paste1", "Paste", QKeySequence("Ctrl+V")},
        {"Edit", "AddNewEntry1", "Add New Entry", {}},
        {"Edit", "DeleteCurrentEntry1", "Delete Current Entry", {}},
        {"Edit", "MarkorUnMarkCurrentEntry1", "Mark or UnMark Current Entry", QKeySequence("Ctrl+M")},
        {"Edit", "AddNewCategory1", "Add New Category...", {}},
        {"Edit", "ModifyCategories1", "Modify Categories...", {}},
        {"Edit", "Find1", "Find...", QKeySequence("Ctrl+F")},
        {"View", "ViewCat", "By Category", {}},
        {"View", "ViewAll", "All Entries", {}},
        {"View", "ViewMarked", "Marked Entries", {}},
        {"View", "ViewCommon", "Common", {}},
        {"View", "ViewDetails", "Details", {}},
        {"View", "ViewAV", "AV (Audio/Video)", {}},
        {"View", "ViewStars", "Stars", {}},
        {"View", "MasterView1", "Master View...", {}},
        {"Special", "SearchtheNet1", "Search the Net...", {}},
        {"Special", "Preferences1", "Preferences...", {}},
        {"Help", "QuickTutorial1", "Quick Tutorial...", {}},
        {"Help", "UsingReelkeep1", "Help using Reelkeep", QKeySequence("F1")},
        {"Help", "mnuShowTips", "Show 'Tip of the Day' at Startup", {}},
        {"Help", "ShowTipoftheDay1", "Show 'Tip of the Day' now...", {}},
        {"Help", "ReelkeepWebsite1", "Reelkeep Website...", {}},
        {"Help", "About1", "About Reelkeep...", {}},
    };
    QStringList menus;
    for (QAction* action : window().menuBar()->actions()) {
        menus << action->text();
    }
    // Top-level menus must appear in exactly this order.
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "View", "Special", "Help"}));
    for (const Item& expected : items) {
        SCOPED_TRACE(expected.name);
        auto* action = find<QAction>(expected.name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), expected.caption);
        EXPECT_EQ(action->shortcut(), expected.shortcut);
        bool inMenu = false;
        // findChildren searches recursively, so the action counts as placed when any menu under
        // the menu bar has that title and contains it.
        for (QMenu* menu : window().menuBar()->findChildren<QMenu*>()) {
            if (menu->title() == expected.menu && menu->actions().contains(action)) {
                inMenu = true;
            }
        }
        EXPECT_TRUE(inMenu) << expected.menu;
    }
}

// Each list is one exclusive action group whose first member starts checked. Triggering the last
// member must leave only it checked. The tips-at-startup option starts checked.
TEST_F(MainWindowTest, ViewGroupsAreExclusiveAndStartOnCategoryAndCommon) {
    const QStringList groups[] = {{"ViewCat", "ViewAll", "ViewMarked"},
                                  {"ViewCommon", "ViewDetails", "ViewAV", "ViewStars"}};
    for (const QStringList& names : groups) {
        SCOPED_TRACE(names.join(",").toStdString());
        QList<QAction*> actions;
        for (const QString& name : names) {
            actions << find<QAction>(name);
        }
        // The group is dereferenced just below, so a missing group must stop this loop pass.
        ASSERT_NE(actions[0]->actionGroup(), nullptr);
        EXPECT_TRUE(actions[0]->actionGroup()->isExclusive());
        for (QAction* action : actions) {
            EXPECT_EQ(action->actionGroup(), actions[0]->actionGroup());
            EXPECT_EQ(action->isChecked(), action == actions[0]);
        }
        // In an exclusive group, triggering a checkable action checks it and unchecks the others.
        actions.last()->trigger();
        for (QAction* action : actions) {
            EXPECT_EQ(action->isChecked(), action == actions.last());
        }
    }
    EXPECT_TRUE(find<QAction>("mnuShowTips")->isChecked());
}

// The browsing tab widget has three pages in a fixed order and starts on the category page. Its
// category list holds the design categories in sorted order.
TEST_F(MainWindowTest, BrowsingPagesStartOnCategoryWithTheDesignCategoriesSorted) {
    auto* pages = find<QTabWidget>("PageControl1");
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->currentWidget()->objectName(), "tabCat");
    const std::pair<const char*, const char*> tabs[] = {
        {"tabCat", "Category"}, {"tabViewAll", "View All"}, {"tabMarked", "Marked"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages->widget(i)->objectName(), tabs[i].first);
        EXPECT_EQ(pages->tabText(i), tabs[i].second);
    }
    auto* lbCats = find<QListWidget>("lbCats");
    QStringList items;
    for (int i = 0; i < lbCats->count(); ++i) {
        items << lbCats->item(i)->text();
    }
    EXPECT_EQ(items, (QStringList{"Action", "Action-Adventure", "Comedy", "Drama", "Fiction", "Science Fiction"}));
    // "Animation" lands at index 2, between "Action-Adventure" and "Comedy", so the list keeps
    // sorting as items are added.
    lbCats->addItem("Animation");
    EXPECT_EQ(lbCats->item(2)->text(), "Animation");
    // The splitter sits between the category list and the titles grid.
    auto* splitter = find<QSplitter>("RxSplitter1");
    EXPECT_EQ(splitter->widget(0), lbCats);
    EXPECT_TRUE(splitter->widget(1)->isAncestorOf(find<DataGrid>("DBGrid2")));
    // All three browsing grids read from the program's one data source.
    for (const char* grid : {"DBGrid2", "DBGrid3", "DBGrid4"}) {
        EXPECT_EQ(find<DataGrid>(grid)->tableModel().dataSource(), &program().data().dataSource()) << grid;
    }
    EXPECT_EQ(find<QLabel>("labQuickSearch")->text(), "Quick Title Search:");
    EXPECT_NE(find<QLineEdit>("editFind1"), nullptr);
    const std::pair<const char*, const char*> panels[] = {{"panCategories", "Categories"},
                                                          {"panTitles", "Titles"},
                                                          {"panViewAll", "Viewing All Entries"},
                                                          {"panMarked", "Viewing Marked Entries"}};
    for (const auto& [name, caption] : panels) {
        EXPECT_EQ(find<QLabel>(name)->text(), caption);
    }
}

// Each entry names a control, the column its FieldBinder is bound to, the entry page that contains
// it, and its caption. An empty caption means the caption is checked separately after the loop.
TEST_F(MainWindowTest, EntryControlsSitOnTheirPagesBoundToTheirColumns) {
    struct Control {
        const char* name;
        const char* column;
        const char* page;
        const char* label;  // the label beside it, or the control's own caption
    };
    const Control controls[] = {
        {"db_Title", "Title", "tbSheetes1", "Title"},
        {"comboCats", "Category", "tbSheetes1", "Category"},
        {"db_Director", "Director", "tbSheetes1", "Directed by"},
        {"DBEdit3", "Producer", "tbSheetes2", "Produced by"},
        {"db_MediaFormat", "Format", "tbSheetes1", "Media Format"},
        {"DBEditRuntime", "Runtime", "tbSheetes1", ""},
        {"DBEdit1", "User1", "tbSheetes1", "Custom-1"},
        {"DBEdit2", "User2", "tbSheetes1", "Custom-2"},
        {"DBEdit7", "User3", "tbSheetes2", "Custom-3"},
        {"DBEdit8", "User4", "tbSheetes2", "Custom-4"},
        {"DBComboBox1", "Rated", "tbSheetes1", "Rated (MPAA Rating)"},
        {"DBComboBox2", "Rating", "tbSheetes1", "Personal Rating"},
        {"DBMemo1", "Summary", "tbSheetes2", "Summary"},
        {"DBEdit11", "Star1", "tbSheetes4", "Star 1"},
        {"DBEdit13", "Star2", "tbSheetes4", "Star 2"},
        {"DBEdit12", "Star3", "tbSheetes4", "Star 3"},
        {"DBEdit14", "Star4", "tbSheetes4", "Star 4"},
        {"DBEdit4", "Year", "tbSheetes2", "Release Year"},
        {"DBCheckBox3", "Close_cap", "tbSheetes3", "Close Captioned"},
        {"DBRadioGroup1", "Content", "tbSheetes2", "Content Type"},
        {"DBEdit5", "Price", "tbSheetes1", "Price"},
        {"DBchkMark", "Marked", "tbSheetes1", ""},
        {"DBchkMulti", "Multiset", "tbSheetes1", "Multi-Set"},
        {"DBEditTapes", "Tapes", "tbSheetes1", ""},
        {"dbRadGroupClip", "Av_clip", "tbSheetes3", "Clip Type"},
        {"DBCheckBox2", "Surround", "tbSheetes3", "Surround Sound"},
        {"dbEditMMFile", "Clipfile", "tbSheetes3", ""},
        {"DBRadioGroup2", "Display", "tbSheetes3", "Display Format"},
        {"DBEdit6", "ID", "tbSheetes2", "ID"},
    };
    data::DataSource* source = &program().data().dataSource();
    for (const Control& expected : controls) {
        SCOPED_TRACE(expected.name);
        auto* widget = find<QWidget>(expected.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(entryPageOf(widget), expected.page);
        // Only a direct child binder counts, so a binder belonging to a nested control cannot
        // satisfy the check.
        FieldBinder* binder = widget->findChild<FieldBinder*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(binder, nullptr);
        EXPECT_EQ(binder->dataSource(), source);
        EXPECT_EQ(binder->fieldName(), expected.column);
        QString caption = labelOf(widget);
        // Check boxes and radio buttons show their own text, and group boxes show their title.
        // Either one replaces the buddy label found above.
        if (auto* box = qobject_cast<QAbstractButton*>(widget)) {
            caption = box->text();
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            caption = group->title();
        }
        if (*expected.label != '\0') {
            EXPECT_EQ(caption, expected.label);
        }
    }
    // Labels of controls that share their row with a button.
    EXPECT_EQ(find<QLabel>("labRuntime")->text(), "Run Time");
    EXPECT_EQ(find<QLabel>("labNumOf")->text(), "Number of DVD's, Tapes, etc.");
    EXPECT_EQ(find<QLabel>("labClipFile")->text(), "Movie Trailer (or audio clip)");
    EXPECT_EQ(find<QPushButton>("butRuntime")->text(), "^");
    // The Marked check box bound to the column is hidden. The visible Marked caption and its hint
    // are on BitchkMark.
    EXPECT_FALSE(find<QWidget>("UpDown1")->isEnabled());
    EXPECT_FALSE(find<QWidget>("DBchkMark")->isVisibleTo(&window()));
    EXPECT_EQ(find<QCheckBox>("BitchkMark")->text(), "Marked");
    EXPECT_EQ(find<QCheckBox>("BitchkMark")->toolTip(), "Mark or UnMark this Video");
    // The pages and their banners.
    auto* pages = find<QTabWidget>("PageControles1");
    ASSERT_EQ(pages->count(), 4);
    EXPECT_EQ(pages->currentIndex(), 0);
    const QStringList captions{"Common", "Details", "AV", "Stars"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pages->tabText(i), captions[i]);
        EXPECT_EQ(pages->widget(i)->objectName(), QStringLiteral("tbSheetes%1").arg(i + 1));
    }
    EXPECT_EQ(entryPageOf(find<QWidget>("BMLabel")), "tbSheetes2");
    EXPECT_EQ(entryPageOf(find<QWidget>("BMLabel2")), "tbSheetes3");
    EXPECT_EQ(entryPageOf(find<QWidget>("BMLabel3")), "tbSheetes4");
    // Status panel 1 starts with this text.
    EXPECT_EQ(window().statusText(1), "Ready...");
}

// Each combo box and radio group offers exactly these words, in this order.
TEST_F(MainWindowTest, ValueListsHoldTheStoredWords) {
    EXPECT_EQ(find<DataComboBox>("db_MediaFormat")->items(),
              (QStringList{"DVD", "VCD", "VHS", "SVHS", "Laser Disc", "BETA", "8mm", "Hi8", "File", "Other"}));
    EXPECT_EQ(find<DataComboBox>("DBComboBox1")->items(),
              (QStringList{"G - General audiences", "PG - Parental Guidance", "PG-13 - Parental Guidance",
                           "R - Restricted", "NC-17 - No Children under 17"}));
    EXPECT_EQ(find<DataComboBox>("DBComboBox2")->items(),
              (QStringList{"* * * * * Excellent", "* * * * Good", "* * * Fair", "* * Bad", "* Burn this"}));
    EXPECT_EQ(find<DataRadioGroup>("DBRadioGroup1")->items(),
              (QStringList{"Movie", "Televsion", "Video Clip", "Home Movie"}));
    EXPECT_EQ(find<DataRadioGroup>("dbRadGroupClip")->items(), (QStringList{"Video", "Audio"}));
    EXPECT_EQ(find<DataRadioGroup>("DBRadioGroup2")->items(), (QStringList{"Standard", "Wide Screen"}));
    // The category combo box offers the category list as it is when it opens.
    find<QListWidget>("lbCats")->addItem("Western");
    auto* combo = find<DataComboBox>("comboCats");
    emit combo->aboutToDropDown();
    EXPECT_EQ(combo->items().last(), "Western");
}

TEST_F(MainWindowTest, HelpMenuOpensPagesTipsAndTheAboutBox) {
    // Cleared first, so only the two help commands below are counted.
    dialogs.urls.clear();
    find<QAction>("QuickTutorial1")->trigger();
    find<QAction>("UsingReelkeep1")->trigger();
    ASSERT_EQ(dialogs.urls.size(), 2u);
    // Both help pages are local files under RK_HELP_SOURCE_DIR, opened in trigger order.
    EXPECT_EQ(dialogs.urls[0], QUrl::fromLocalFile(QStringLiteral(RK_HELP_SOURCE_DIR "/tutorial.html")));
    EXPECT_EQ(dialogs.urls[1], QUrl::fromLocalFile(QStringLiteral(RK_HELP_SOURCE_DIR "/index.html")));
    find<QAction>("ShowTipoftheDay1")->trigger();
    find<QAction>("About1")->trigger();
    // The tip and about commands each open a dialog, recorded by name in the order shown.
    EXPECT_EQ(dialogs.dialogs, (QStringList{"TipsDlg", "FormAbout"}));
}

// Settings applied in one run must come back after stop() and start(). The categories come back
// sorted: Anime, Western, Documentary is read back as Anime, Documentary, Western. The second
// custom caption appears on labCust2, and the stored height of 210 is both the list's height and
// the read-back setting.
TEST_F(MainWindowTest, StoredPropertiesAreKeptOverTwoRuns) {
    ViewSettings changed;
    changed.customCaptions = {"Shelf", "Lent to", "Bought", "Region"};
    changed.tipsShowAtStartup = true;
    QFont font("Liberation Serif", 13);
    font.setBold(true);
    changed.gridFont = font.toString();
    changed.categories = {"Anime", "Western", "Documentary"};
    changed.categoriesHeight = 210;
    window().applyViewSettings(changed);
    stop();
    start();
    const ViewSettings shown = window().viewSettings();
    EXPECT_EQ(shown.customCaptions, changed.customCaptions);
    EXPECT_EQ(find<QLabel>("labCust2")->text(), "Lent to");
    EXPECT_TRUE(shown.tipsShowAtStartup);
    EXPECT_EQ(find<DataGrid>("DBGrid2")->font(), font);
    EXPECT_EQ(shown.categories, (QStringList{"Anime", "Documentary", "Western"}));
    EXPECT_EQ(find<QListWidget>("lbCats")->height(), 210);
    EXPECT_EQ(shown.categoriesHeight, 210);
}

}  // namespace
}  // namespace rk::app
