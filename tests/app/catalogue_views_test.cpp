// The main window's views on a catalogue of 300 entries: the SQL, parameter, rows and status texts
// of each view, how the category list, the pages and the View menu start them, the quick title
// search, the title banners, and a view change over an entry that cannot be saved.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTest>

#include "app/catalogue_data.h"
#include "app/program_fixture.h"
#include "app/widgets/data_edit.h"
#include "app/widgets/data_grid.h"
#include "app/widgets/dataset_table_model.h"
#include "app/widgets/scrolling_label.h"
#include "query/query.h"

namespace rk::app {
namespace {

using test::ProgramTest;

// The expected counts are derived from fixtureEntries through countWhere, so they follow any
// change to this number.
constexpr int kEntries = 300;

struct Entry {
    QString title;
    QString category;
    bool marked;
};

// 300 entries: four categories (one of them also in another case, as a different text), every
// seventh marked, titles beginning with "The", "THE" and "the", one with a quote and some with
// letters beyond ASCII.
std::vector<Entry> fixtureEntries() {
    // The category is chosen by i % 5, so "Comedy" covers i = 1, 6, 11, … (60 entries). The
    // lower-case "comedy" at i % 5 == 4 is a separate category.
    const QString categories[] = {"Action", "Comedy", "Drama", "Science Fiction", "comedy"};
    std::vector<Entry> entries;
    for (int i = 0; i < kEntries; ++i) {
        QString title;
        // The title is chosen by i % 10. Zero-padding to three digits keeps title order the same
        // as number order: i = 0 gives "The Film 000", i = 7 gives "Movie 007", and i = 13 gives
        // "Ocean's 13".
        switch (i % 10) {
            case 0:
                title = QStringLiteral("The Film %1").arg(i, 3, 10, QLatin1Char('0'));
                break;
            case 1:
                title = QStringLiteral("THE FILM %1").arg(i, 3, 10, QLatin1Char('0'));
                break;
            case 2:
                title = QStringLiteral("the film %1").arg(i, 3, 10, QLatin1Char('0'));
                break;
            case 3:
                title = QStringLiteral("Ocean's %1").arg(i);
                break;
            case 4:
                title = QStringLiteral("Amélie %1").arg(i);
                break;
            case 5:
                title = QStringLiteral("Ça tourne %1").arg(i);
                break;
            default:
                title = QStringLiteral("Movie %1").arg(i, 3, 10, QLatin1Char('0'));
                break;
        }
        // Both choices depend on i mod 10, so every Comedy entry is a "THE FILM" title (i % 10 ==
        // 1) or a "Movie" title (i % 10 == 6). Entries with i % 7 == 0 are marked: 0, 7, …, 294,
        // which makes 43.
        entries.push_back({title, categories[i % 5], i % 7 == 0});
    }
    return entries;
}

class CatalogueViewsTest : public ProgramTest {
protected:
    void SetUp() override {
        // The entries are appended through the running program's dataset and posted one by one.
        // The restart then opens the window on a filled catalogue, and clearing messages leaves
        // each test to see only its own.
        start();
        data::DataSet& details = program().data().dataSet();
        for (const Entry& entry : fixtureEntries()) {
            details.append();
            details.fieldByName("Title").setAsString(entry.title.toStdString());
            details.fieldByName("Category").setAsString(entry.category.toStdString());
            details.fieldByName("Marked").setAsBoolean(entry.marked);
            details.post();
        }
        // The program starts on a filled catalogue, as a user finds it.
        stop();
        start();
        dialogs.messages.clear();
    }

    Query& query1() { return program().data().query(); }
    QListWidget* lbCats() { return find<QListWidget>("lbCats"); }
    QTabWidget* pageControl1() { return find<QTabWidget>("PageControl1"); }
    QString banner(const char* name) { return find<ScrollingLabel>(name)->text(); }

    // The release of `button` over the item `row` of lbCats.
    void clickCategory(int row, Qt::MouseButton button = Qt::LeftButton) {
        // The point is the item's centre in viewport coordinates; mouseClick sends both the press
        // and the release.
        QListWidget* list = lbCats();
        const QRect rect = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), button, {}, rect.center());
    }
    // The titles of Query1's rows in order, and a column of each.
    std::vector<std::pair<QString, QString>> rows(const char* column) {
        std::vector<std::pair<QString, QString>> result;
        // Walks Query1 from first to eof, then goes back to the first row so the test continues
        // from a known record.
        for (query1().first(); !query1().eof(); query1().next()) {
            result.emplace_back(QString::fromStdString(query1().fieldByName("Title").asString()),
                                QString::fromStdString(query1().fieldByName(column).asString()));
        }
        query1().first();
        return result;
    }
    static int countWhere(const std::function<bool(const Entry&)>& keep) {
        int count = 0;
        for (const Entry& entry : fixtureEntries()) {
            count += keep(entry) ? 1 : 0;
        }
        return count;
    }
};

TEST_F(CatalogueViewsTest, EachViewRunsItsSqlAndParameterAndWritesItsStatusTexts) {
    const int comedies = countWhere([](const Entry& entry) { return entry.category == "Comedy"; });
    const int marked = countWhere([](const Entry& entry) { return entry.marked; });
    struct Case {
        const char* name;
        std::function<void()> run;
        const char* sql;
        QString param;  // empty: no parameter
        int rows;
        QString panel0;
        QString panel1;
    };
    // Row 2 of lbCats is "Comedy" in the default list (Action, Action-Adventure, Comedy, …). Of
    // the expected panel texts, only the category view's "Ready..." has no trailing blank.
    const Case cases[] = {
        {"category", [&] { clickCategory(2); }, "select * from details WHERE Category=:theCat ORDER BY title", "Comedy",
         comedies, QStringLiteral("Entries in Category: %1").arg(comedies), "Ready..."},
        {"all entries",
         [&] { window().viewAllClick(); },
         "select * from details ORDER BY title",
         {},
         kEntries,
         QStringLiteral("Total Entries: %1").arg(kEntries),
         "Ready... "},
        {"marked",
         [&] { window().viewMarkedClick(); },
         "select * from details WHERE Marked = True",
         {},
         marked,
         QStringLiteral("Marked Entries: %1").arg(marked),
         "Ready... "},
        {"category again",
         [&] {
             // Going back through the View menu's category command and clicking again must run the
             // same query as the first click.
             window().viewCatClick();
             clickCategory(2);
         },
         "select * from details WHERE Category=:theCat ORDER BY title", "Comedy", comedies,
         QStringLiteral("Entries in Category: %1").arg(comedies), "Ready..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_EQ(query1().sql(), c.sql);
        // Each view must stay live and editable, not read-only.
        EXPECT_TRUE(query1().requestLive());
        ASSERT_TRUE(query1().active());
        EXPECT_FALSE(query1().readOnly());
        if (c.param.isEmpty()) {
            EXPECT_EQ(query1().paramCount(), 0);
        } else {
            ASSERT_EQ(query1().paramCount(), 1);
            EXPECT_EQ(query1().params().at(0).name(), "theCat");
            EXPECT_EQ(QString::fromStdString(query1().params().at(0).asString()), c.param);
        }
        EXPECT_EQ(query1().recordCount(), c.rows);
        EXPECT_EQ(window().statusText(0), c.panel0);
        EXPECT_EQ(window().statusText(1), c.panel1);
    }
}

TEST_F(CatalogueViewsTest, TheCategoryViewHoldsThatCategoryAloneInTitleOrder) {
    clickCategory(2);
    EXPECT_EQ(window().currentCategory(), "Comedy");
    const auto shown = rows("Category");
    ASSERT_FALSE(shown.empty());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // The text "comedy" is another category.
        EXPECT_EQ(shown[i].second, "Comedy") << shown[i].first.toStdString();
        if (i > 0) {
            // Titles are compared as UTF-8 bytes, and equal neighbours are allowed.
            EXPECT_LE(shown[i - 1].first.toUtf8(), shown[i].first.toUtf8());
        }
    }
}

TEST_F(CatalogueViewsTest, TheMarkedViewListsExactlyTheMarkedEntries) {
    window().viewMarkedClick();
    // Comparing multisets checks that no marked title is missing and none is extra.
    std::multiset<QString> expected;
    for (const Entry& entry : fixtureEntries()) {
        if (entry.marked) {
            expected.insert(entry.title);
        }
    }
    std::multiset<QString> shown;
    for (const auto& [title, marked] : rows("Marked")) {
        shown.insert(title);
        EXPECT_EQ(marked, "True") << title.toStdString();
    }
    EXPECT_EQ(shown, expected);
}

TEST_F(CatalogueViewsTest, TheRightButtonShowsTheFirstCategoryWhateverWasUnderTheMouse) {
    // Row 3 is under the mouse, yet row 0, "Action", is the category taken.
    clickCategory(3, Qt::RightButton);
    EXPECT_EQ(lbCats()->currentRow(), 0);
    EXPECT_EQ(window().currentCategory(), "Action");
    EXPECT_EQ(QString::fromStdString(query1().params().at(0).asString()), "Action");
    EXPECT_EQ(window().statusText(0), QStringLiteral("Entries in Category: %1").arg(countWhere([](const Entry& entry) {
        return entry.category == "Action";
    })));
    // The popup opens too, with its two commands.
    QMenu* popup = window().categoriesPopup();
    EXPECT_TRUE(popup->isVisible());
    QStringList items;
    for (QAction* action : popup->actions()) {
        items << action->text();
    }
    EXPECT_EQ(items, (QStringList{"Add New Category...", "Modify Categories..."}));
    popup->close();
}

TEST_F(CatalogueViewsTest, AClickWithNoCategoryToTakeRunsNothing) {
    const std::string before = query1().sql();
    const QString panel0 = window().statusText(0);
    // Nothing selected: a click on the empty space below the items.
    lbCats()->clearSelection();
    lbCats()->setCurrentItem(nullptr);
    QTest::mouseClick(lbCats()->viewport(), Qt::LeftButton, {}, QPoint(5, lbCats()->viewport()->height() - 2));
    EXPECT_EQ(query1().sql(), before);
    // An empty list, either button.
    lbCats()->clear();
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        QTest::mouseClick(lbCats()->viewport(), button, {}, QPoint(5, 5));
        // The right button opens the popup, so it is closed before the next click.
        window().categoriesPopup()->close();
    }
    EXPECT_EQ(query1().sql(), before);
    EXPECT_EQ(window().statusText(0), panel0);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(CatalogueViewsTest, PickingPagesRunsTheirViewsAndLeavesTheMenuChecks) {
    auto* viewCat = find<QAction>("ViewCat");
    auto* viewAll = find<QAction>("ViewAll");
    auto* viewMarked = find<QAction>("ViewMarked");
    // The pages are indexed 0 Category, 1 All, 2 Marked.
    pageControl1()->setCurrentIndex(2);
    EXPECT_EQ(query1().sql(), MainWindow::kMarkedSql);
    pageControl1()->setCurrentIndex(1);
    EXPECT_EQ(query1().sql(), MainWindow::kAllEntriesSql);
    EXPECT_EQ(window().statusText(1), "Ready... ");
    // Going back to Category runs nothing: its grid goes on showing all entries by title.
    pageControl1()->setCurrentIndex(0);
    EXPECT_EQ(query1().sql(), MainWindow::kAllEntriesSql);
    EXPECT_EQ(find<DataGrid>("DBGrid2")->tableModel().rowCount(), kEntries);
    EXPECT_TRUE(viewCat->isChecked());
    EXPECT_FALSE(viewAll->isChecked() || viewMarked->isChecked());
    // The menu moves the page and its check.
    viewMarked->trigger();
    EXPECT_EQ(pageControl1()->currentIndex(), 2);
    EXPECT_TRUE(viewMarked->isChecked());
    EXPECT_EQ(query1().sql(), MainWindow::kMarkedSql);
    viewCat->trigger();
    EXPECT_EQ(pageControl1()->currentIndex(), 0);
    EXPECT_TRUE(viewCat->isChecked());
    // The category menu command changes the page but runs no query, so the marked SQL stays.
    EXPECT_EQ(query1().sql(), MainWindow::kMarkedSql);
    viewAll->trigger();
    EXPECT_EQ(pageControl1()->currentIndex(), 1);
    EXPECT_TRUE(viewAll->isChecked());
    EXPECT_EQ(query1().sql(), MainWindow::kAllEntriesSql);
}

TEST_F(CatalogueViewsTest, TheSecondGroupOfTheViewMenuChoosesTheEntryPages) {
    auto* pages = find<QTabWidget>("PageControles1");
    const char* items[] = {"ViewCommon", "ViewDetails", "ViewAV", "ViewStars"};
    // The order 2, 1, 3, 0 makes every step change the page, ending on a move from 3 back to 0.
    for (int page : {2, 1, 3, 0}) {
        find<QAction>(items[page])->trigger();
        EXPECT_EQ(pages->currentIndex(), page);
        EXPECT_TRUE(find<QAction>(items[page])->isChecked());
    }
}

TEST_F(CatalogueViewsTest, QuickSearchGoesToTheFirstTitleBeginningWithTheTextIgnoringCase) {
    pageControl1()->setCurrentIndex(1);
    QString firstThe;
    // The expected entry is the first title, in the all-entries view's order, that starts with
    // "the" in any case.
    for (const auto& [title, unused] : rows("Title")) {
        if (title.startsWith("the", Qt::CaseInsensitive)) {
            firstThe = title;
            break;
        }
    }
    ASSERT_FALSE(firstThe.isEmpty());
    auto* editFind1 = find<QLineEdit>("editFind1");
    // keyClicks types one character at a time, so each keystroke searches with the text typed so
    // far.
    QTest::keyClicks(editFind1, "the");
    EXPECT_EQ(QString::fromStdString(query1().fieldByName("Title").asString()), firstThe);
    EXPECT_EQ(banner("BMLabel2"), "Now Playing...   " + firstThe + "    ");
    // A text that begins no title leaves the entry where it was.
    QTest::keyClicks(editFind1, "zzz");
    EXPECT_EQ(QString::fromStdString(query1().fieldByName("Title").asString()), firstThe);
    EXPECT_TRUE(dialogs.messages.empty());
    // Non-ASCII and a quote are searched as typed.
    editFind1->setText(QStringLiteral("ça t"));
    EXPECT_TRUE(QString::fromStdString(query1().fieldByName("Title").asString()).startsWith("Ça tourne"));
    editFind1->setText(QStringLiteral("ocean's"));
    EXPECT_TRUE(QString::fromStdString(query1().fieldByName("Title").asString()).startsWith("Ocean's"));
}

TEST_F(CatalogueViewsTest, ViewAllEmptiesTheQuickSearchBeforeItsQueryRuns) {
    pageControl1()->setCurrentIndex(1);
    auto* editFind1 = find<QLineEdit>("editFind1");
    QTest::keyClicks(editFind1, "mov");
    std::vector<QString> seenSql;
    // Connected after the typing, so only later changes are recorded. Each change must be to
    // empty, and the SQL in force at that moment is saved.
    QObject::connect(editFind1, &QLineEdit::textChanged, editFind1, [&](const QString& text) {
        EXPECT_TRUE(text.isEmpty());
        seenSql.push_back(QString::fromStdString(query1().sql()));
    });
    window().viewMarkedClick();
    // The menu's Marked view leaves the search as it is.
    EXPECT_EQ(editFind1->text(), "mov");
    pageControl1()->setCurrentIndex(1);
    EXPECT_TRUE(editFind1->text().isEmpty());
    // The search was emptied while Query1 still held the marked view.
    ASSERT_EQ(seenSql.size(), 1u);
    EXPECT_EQ(seenSql[0], MainWindow::kMarkedSql);
    EXPECT_EQ(query1().sql(), MainWindow::kAllEntriesSql);
    // Either editFind1 holds the focus or no widget does.
    EXPECT_TRUE(editFind1->hasFocus() || QApplication::focusWidget() == nullptr);
}

TEST_F(CatalogueViewsTest, BannersFollowTheirEvents) {
    auto* entryPages = find<QTabWidget>("PageControles1");
    auto* bm1 = find<ScrollingLabel>("BMLabel");
    auto* bm2 = find<ScrollingLabel>("BMLabel2");
    auto* bm3 = find<ScrollingLabel>("BMLabel3");
    EXPECT_FALSE(bm1->scrolling());
    // A category click with an entry shown: all three banners name it, BMLabel scrolls.
    clickCategory(0);
    const QString title = find<DataEdit>("db_Title")->text();
    ASSERT_FALSE(title.isEmpty());
    for (auto* bm : {bm1, bm2, bm3}) {
        EXPECT_EQ(bm->text(), "Now Playing...   " + title + "    ");
    }
    EXPECT_TRUE(bm1->scrolling());
    EXPECT_FALSE(bm2->scrolling());
    // A category without entries: BMLabel alone says so.
    window().addCategory("Westerns");
    clickCategory(lbCats()->count() - 1);
    EXPECT_EQ(window().currentCategory(), "Westerns");
    EXPECT_EQ(bm1->text(), "No Video Selected...     ");
    EXPECT_EQ(bm2->text(), "Now Playing...   " + title + "    ");
    // The AV and Stars pages set their banners scrolling; Details names the (empty) title in all.
    entryPages->setCurrentIndex(2);
    EXPECT_TRUE(bm2->scrolling());
    EXPECT_TRUE(bm2->animating());
    entryPages->setCurrentIndex(3);
    EXPECT_TRUE(bm3->scrolling());
    // Only the banner on screen animates.
    EXPECT_FALSE(bm2->animating());
    entryPages->setCurrentIndex(1);
    for (auto* bm : {bm1, bm2, bm3}) {
        // The title is empty here: "Now Playing...   " plus "" plus "    " gives seven blanks
        // after the dots.
        EXPECT_EQ(bm->text(), "Now Playing...       ");
    }
    // The Marked page with an entry shown: BMLabel names it.
    pageControl1()->setCurrentIndex(0);
    // Clicking Comedy makes an entry current before the switch to the Marked page, and BMLabel
    // must keep naming it.
    clickCategory(2);
    const QString shown = find<DataEdit>("db_Title")->text();
    pageControl1()->setCurrentIndex(2);
    EXPECT_EQ(bm1->text(), "Now Playing...   " + shown + "    ");
    // A cell click names the entry clicked.
    auto* grid = find<DataGrid>("DBGrid4");
    // cellClicked is emitted directly, not by a mouse. The banner takes Query1's current record,
    // moved here to the last row, so cellClicked(0, 0) still names the last title.
    query1().last();
    const QString last = QString::fromStdString(query1().fieldByName("Title").asString());
    emit grid->cellClicked(0, 0);
    EXPECT_EQ(bm3->text(), "Now Playing...   " + last + "    ");
}

TEST_F(CatalogueViewsTest, TheScrollingBannerMovesAtItsSpeedAndWrapsRound) {
    ScrollingLabel label;
    label.resize(160, 24);
    label.setText("ABCDE");
    EXPECT_EQ(label.textOffset(), 0);
    // advance has no effect while the label is not scrolling.
    label.advance(1000);
    EXPECT_EQ(label.textOffset(), 0);
    label.setScrolling(true);
    // Scrolling starts with the text just off the right edge, at the label's width of 160.
    EXPECT_EQ(label.textOffset(), 160);
    label.advance(500);
    // Half a second at 120 pixels per second moves the text 60 pixels: 160 − 60 = 100.
    EXPECT_EQ(label.textOffset(), 100);
    // 160 pixels of label and 80 of text make a cycle of two seconds at 120 pixels per second.
    label.advance(1500);
    EXPECT_EQ(label.textOffset(), 160);
    // The label was never shown, so it does not animate even while scrolling.
    EXPECT_FALSE(label.animating());
    label.show();
    EXPECT_TRUE(label.animating());
    label.hide();
    EXPECT_FALSE(label.animating());
}

TEST_F(CatalogueViewsTest, AViewChangeOverAnEntryThatCannotBeSavedShowsTheErrorAndKeepsIt) {
    window().viewAllClick();
    data::DataSet& details = program().data().dataSet();
    // The new entry gets a Director but no Title, and saving it must fail on the Title.
    details.append();
    details.fieldByName("Director").setAsString("Nobody");
    const QString panel0 = window().statusText(0);
    for (const auto& change : std::vector<std::function<void()>>{
             [&] { window().viewMarkedClick(); }, [&] { clickCategory(0); }, [&] { window().butFindClick(); }}) {
        dialogs.messages.clear();
        // Each view change first tries to save the entry. The save fails with one error naming
        // Title, and the entry stays in Insert with its text while the SQL and status panel stay
        // unchanged.
        change();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Error);
        EXPECT_TRUE(dialogs.messages[0].text.contains("Title")) << dialogs.messages[0].text.toStdString();
        EXPECT_EQ(query1().sql(), MainWindow::kAllEntriesSql);
        EXPECT_EQ(details.state(), data::DataSetState::Insert);
        EXPECT_EQ(details.fieldByName("Director").asString(), "Nobody");
        EXPECT_EQ(window().statusText(0), panel0);
    }
    // With a title the entry is saved by the view change.
    details.fieldByName("Title").setAsString("AAA New");
    window().viewMarkedClick();
    // The one message left is the one from the last failing change; the successful save adds none.
    EXPECT_TRUE(dialogs.messages.size() == 1u);
    window().viewAllClick();
    // The saved entry makes 301.
    EXPECT_EQ(window().statusText(0), QStringLiteral("Total Entries: %1").arg(kEntries + 1));
}

TEST_F(CatalogueViewsTest, FindShowsAllEntriesAndTheFindDialogWithoutTouchingThePage) {
    auto* editFind1 = find<QLineEdit>("editFind1");
    editFind1->setText("x");
    window().butFindClick();
    EXPECT_EQ(query1().sql(), MainWindow::kAllEntriesSql);
    EXPECT_EQ(window().statusText(1), "Ready... ");
    EXPECT_EQ(pageControl1()->currentIndex(), 0);
    EXPECT_EQ(editFind1->text(), "x");
    // A window must be shown without any modal dialog, which dialogs.dialogs staying empty
    // confirms.
    EXPECT_TRUE(program().windows()[6]->isVisible());
    EXPECT_TRUE(dialogs.dialogs.isEmpty());
}

TEST_F(CatalogueViewsTest, AnErrorOfTheQueryLeavesTheStatusTexts) {
    window().viewAllClick();
    // Details is gone from the catalogue.
    query1().close();
    Query drop;
    drop.setDatabaseName("videos");
    drop.setSql("drop table details");
    drop.execSql();
    dialogs.messages.clear();
    window().viewMarkedClick();
    EXPECT_EQ(dialogs.messages.size(), 1u);
    // The failed Marked query must leave both panels as the all-entries view wrote them.
    EXPECT_EQ(window().statusText(0), QStringLiteral("Total Entries: %1").arg(kEntries));
    EXPECT_EQ(window().statusText(1), "Ready... ");
}

}  // namespace
}  // namespace rk::app
