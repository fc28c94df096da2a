// The data-aware controls over a catalogue in memory: what each control shows for null, text and
// other values, how typing, clicks, paste, leaving the control and Esc edit the record through
// AutoEdit, read-only and closed datasets, text size limits in UTF-8 bytes, and the signals the
// program's handlers follow when another record is shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/app_fixture.h"
#include "app/widgets/data_check_box.h"
#include "app/widgets/data_combo_box.h"
#include "app/widgets/data_edit.h"
#include "app/widgets/data_memo.h"
#include "app/widgets/data_navigator.h"
#include "app/widgets/data_radio_group.h"
#include "app/widgets/text_limit.h"
#include "data/data_errors.h"

namespace rk::app {
namespace {

using test::CountingDataSet;
using test::MessageCapture;

// A window holding the controls under test and a plain edit to move the focus to, over a
// catalogue of three entries.
class DataControlsTest : public ::testing::Test {
protected:
    // The catalogue holds three entries. m_other is created first, so it is the first widget in
    // the layout and is the control tests move the focus to when they leave a bound control.
    void SetUp() override {
        m_dataSet = test::makeCatalogue(3);
        m_source.setDataSet(m_dataSet.get());
        m_layout = new QVBoxLayout(&m_window);
        m_other = add<QLineEdit>();
    }
    // The dataset is detached from the source while the controls still exist. Members are then
    // destroyed in reverse order: m_window with its controls, then m_source, then m_dataSet.
    void TearDown() override { m_source.setDataSet(nullptr); }

    template <typename Control>
    Control* add() {
        // Controls are children of m_window, so the window deletes any the test has not deleted
        // itself.
        auto* control = new Control(&m_window);
        m_layout->addWidget(control);
        return control;
    }
    template <typename Control>
    Control* bound(const QString& fieldName) {
        Control* control = add<Control>();
        // The data source is set before the field name.
        control->setDataSource(&m_source);
        control->setFieldName(fieldName);
        return control;
    }
    void showWindow() {
        m_window.show();
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }
    void focus(QWidget* widget) {
        widget->setFocus(Qt::OtherFocusReason);
        // Processing events delivers the focus-in and focus-out events, so a control that writes
        // on leaving has written before the next check.
        QApplication::processEvents();
    }
    data::Field& field(const char* name) { return m_dataSet->fieldByName(name); }
    // A click on the box itself (a check box takes clicks on its box and caption only).
    static void clickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
    // Types one character that has no key of its own.
    static void typeCharacter(QWidget* widget, const QString& character) {
        // Only a key press carrying the text is sent, with no key code the control could act on
        // and no release.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
        QApplication::sendEvent(widget, &press);
    }

    // Error messages the controls show are collected here. Tests check it for the exact texts, or
    // for none.
    MessageCapture m_messages;
    std::unique_ptr<CountingDataSet> m_dataSet;
    data::DataSource m_source;
    QWidget m_window;
    QVBoxLayout* m_layout = nullptr;
    QLineEdit* m_other = nullptr;
};

TEST_F(DataControlsTest, EditShowsTheFieldOfEachRecordAndSignalsEveryRecordShown) {
    DataEdit* title = bound<DataEdit>("Title");
    DataEdit* category = bound<DataEdit>("Category");
    DataEdit* director = bound<DataEdit>("Director");
    // Before the dataset opens, a bound edit is empty and read-only.
    EXPECT_TRUE(title->text().isEmpty());
    EXPECT_TRUE(title->isReadOnly());
    m_dataSet->open();
    EXPECT_EQ(title->text(), "Title 1");
    // A null field shows as empty text.
    EXPECT_EQ(director->text(), "");  // null
    EXPECT_FALSE(title->isReadOnly());

    QSignalSpy changes(category, &DataEdit::changed);
    // Entries 1 and 3 both have the category "Comedy". The changed signal still fires, because it
    // follows each record shown, not each change of text.
    m_dataSet->setRecNo(3);  // "Comedy" again: the same text, another record
    EXPECT_EQ(category->text(), "Comedy");
    EXPECT_EQ(changes.count(), 1);
    // Entry 2 has category "Drama", which gives the second signal.
    m_dataSet->prior();
    EXPECT_EQ(category->text(), "Drama");
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(m_messages.messages().isEmpty());
}

TEST_F(DataControlsTest, TypingEditsTheRecordAndLeavingTheEditWritesIt) {
    DataEdit* director = bound<DataEdit>("Director");
    m_dataSet->open();
    showWindow();
    focus(director);
    QTest::keyClicks(director, "Lean");
    // The first typed key puts the dataset into Edit through AutoEdit, before any text is written
    // to the field.
    EXPECT_EQ(m_dataSet->state(), data::DataSetState::Edit);
    EXPECT_TRUE(field("Director").isNull());  // written when the edit is left
    focus(m_other);
    EXPECT_EQ(field("Director").asString(), "Lean");
    m_dataSet->post();
    // storedText(0, 2) reads the first entry's Director column as posted.
    EXPECT_EQ(m_dataSet->storedText(0, 2), "Lean");
}

// Post writes the text of the edit that still has focus, without the edit being left first.
TEST_F(DataControlsTest, PostWritesThePendingTextOfTheFocusedEdit) {
    DataEdit* director = bound<DataEdit>("Director");
    m_dataSet->open();
    showWindow();
    focus(director);
    QTest::keyClicks(director, "Wise");
    m_dataSet->post();
    EXPECT_EQ(m_dataSet->storedText(0, 2), "Wise");
}

// Only keys that change the text start an edit. Ctrl+Alt (AltGr) types a character, unlike Ctrl
// alone. Copy, cursor moves and a lone Shift leave the dataset in Browse.
TEST_F(DataControlsTest, KeysThatChangeTheTextStartTheEditAndOthersDoNot) {
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool edits;
    };
    const Case cases[] = {
        {"letter", Qt::Key_X, Qt::NoModifier, true},
        {"altgr", Qt::Key_At, Qt::ControlModifier | Qt::AltModifier, true},
        {"backspace", Qt::Key_Backspace, Qt::NoModifier, true},
        {"delete", Qt::Key_Delete, Qt::NoModifier, true},
        {"cut", Qt::Key_X, Qt::ControlModifier, true},
        {"paste", Qt::Key_V, Qt::ControlModifier, true},
        {"undo", Qt::Key_Z, Qt::ControlModifier, true},
        {"copy", Qt::Key_C, Qt::ControlModifier, false},
        {"left", Qt::Key_Left, Qt::NoModifier, false},
        {"home", Qt::Key_Home, Qt::NoModifier, false},
        {"shift", Qt::Key_Shift, Qt::ShiftModifier, false},
    };
    DataEdit* category = bound<DataEdit>("Category");
    m_dataSet->open();
    showWindow();
    // The clipboard holds text, so the paste case really changes the text.
    QApplication::clipboard()->setText("Noir");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        focus(category);
        // Selecting all first gives Backspace, Delete and Cut something to remove.
        category->selectAll();
        QTest::keyClick(category, static_cast<Qt::Key>(c.key), c.modifiers);
        EXPECT_EQ(m_dataSet->state(), c.edits ? data::DataSetState::Edit : data::DataSetState::Browse);
        // Cancel returns the dataset to Browse and the edit shows the field value again, so each
        // case starts from "Comedy".
        m_dataSet->cancel();
        EXPECT_EQ(category->text(), "Comedy");
    }
    EXPECT_TRUE(m_messages.messages().isEmpty());
}

TEST_F(DataControlsTest, AFocusedControlGoesAwayWithoutWritingItsPendingText) {
    m_dataSet->open();
    showWindow();
    auto* director = bound<DataEdit>("Director");
    auto* summary = bound<DataMemo>("Summary");
    auto* category = bound<DataComboBox>("Category");
    // Each control is deleted while it has focus and typed text pending. No field gets the text,
    // and no error is shown.
    for (QWidget* control : std::initializer_list<QWidget*>{director, summary, category}) {
        focus(control);
        QTest::keyClicks(control, "pending");
        delete control;
    }
    EXPECT_TRUE(field("Director").isNull());
    EXPECT_EQ(field("Summary").asString(), "Summary of 1\nsecond line");
    EXPECT_EQ(field("Category").asString(), "Comedy");
    EXPECT_TRUE(m_messages.messages().isEmpty());
}

TEST_F(DataControlsTest, EscapeShowsTheFieldValueAgainAndDropsTheTypedText) {
    DataEdit* category = bound<DataEdit>("Category");
    m_dataSet->open();
    showWindow();
    focus(category);
    QTest::keyClicks(category, "xyz");
    // Typing appends to the shown value, because nothing was selected.
    EXPECT_EQ(category->text(), "Comedyxyz");
    // Escape drops the typed text and shows the field value again, so leaving the edit and posting
    // store "Comedy" unchanged.
    QTest::keyClick(category, Qt::Key_Escape);
    EXPECT_EQ(category->text(), "Comedy");
    focus(m_other);
    m_dataSet->post();
    EXPECT_EQ(m_dataSet->storedText(0, 1), "Comedy");
}

TEST_F(DataControlsTest, AnEmptyEditWritesNullSoAnEmptyTitleMeetsTheRequiredFieldAtPost) {
    DataEdit* title = bound<DataEdit>("Title");
    DataEdit* director = bound<DataEdit>("Director");
    m_dataSet->open();
    showWindow();
    focus(title);
    title->selectAll();
    // Backspace over the whole selection empties the title.
    QTest::keyClick(title, Qt::Key_Backspace);
    // Moving the focus to the next edit writes the empty title as null, not as an empty string, so
    // the required-field check refuses it at post.
    focus(director);
    EXPECT_TRUE(field("Title").isNull());
    QTest::keyClicks(director, "Hitchcock");
    try {
        // Post throws a DataError whose text names the dataset and the field.
        m_dataSet->post();
        FAIL() << "an empty title was posted";
    } catch (const data::DataError& error) {
        EXPECT_STREQ(error.what(), "Query1: Field 'Title' must have a value");
    }
    // A refused post leaves the dataset in Edit. Both controls keep what was typed, and the stored
    // row is unchanged.
    EXPECT_EQ(m_dataSet->state(), data::DataSetState::Edit);
    EXPECT_EQ(title->text(), "");
    EXPECT_EQ(director->text(), "Hitchcock");
    EXPECT_EQ(m_dataSet->storedText(0, 0), "Title 1");
}

TEST_F(DataControlsTest, ARejectedValueShowsTheErrorAndKeepsTextAndFocus) {
    // A separate dataset with an Integer field, so typed text can fail conversion when it is
    // written.
    CountingDataSet years({{"Title", data::FieldType::String, 50, true}, {"Year", data::FieldType::Integer}});
    years.addRow({data::Value("Vertigo"), data::Value(std::int32_t{1958})});
    data::DataSource source(&years);
    DataEdit* year = add<DataEdit>();
    year->setDataSource(&source);
    year->setFieldName("Year");
    years.open();
    showWindow();
    focus(year);
    year->selectAll();
    QTest::keyClicks(year, "soon");
    // Leaving the edit tries to write "soon". The conversion fails with one message, the focus
    // stays in the edit, the text is kept and the field keeps 1958.
    focus(m_other);
    ASSERT_EQ(m_messages.messages().size(), 1);
    EXPECT_EQ(m_messages.messages()[0], "'soon' is not a valid integer value");
    EXPECT_EQ(year->text(), "soon");
    EXPECT_TRUE(year->hasFocus());
    EXPECT_EQ(years.fieldByName("Year").asInteger(), 1958);
    // The edit belongs to m_window, which outlives the local source and dataset, so it is detached
    // before they are destroyed at the end of the test.
    year->setDataSource(nullptr);
}

// In each case only one layer is read-only: the dataset, the fields or the controls' binders. Each
// must be enough to block every kind of control without any message.
TEST_F(DataControlsTest, ReadOnlyDatasetsFieldsAndControlsRefuseChangesWithoutErrors) {
    struct Case {
        const char* what;
        bool dataSetReadOnly;
        bool fieldReadOnly;
        bool controlReadOnly;
    };
    const Case cases[] = {
        {"dataset", true, false, false}, {"field", false, true, false}, {"control", false, false, true}};
    const char* const names[] = {"Category", "Director", "Summary", "Close_cap", "Content"};
    showWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both flags are set again on each pass, so one case's read-only setting does not carry
        // into the next.
        m_dataSet->readOnly = c.dataSetReadOnly;
        m_dataSet->open();
        for (const char* name : names) {
            field(name).setReadOnly(c.fieldReadOnly);
        }
        auto* edit = bound<DataEdit>("Category");
        auto* combo = bound<DataComboBox>("Director");
        combo->setItems({"Lang", "Wilder"});
        auto* memo = bound<DataMemo>("Summary");
        auto* box = bound<DataCheckBox>("Close_cap");
        auto* radio = bound<DataRadioGroup>("Content");
        radio->setItems({"Movie", "Televsion"});
        const std::vector<FieldBinder*> binders = {&edit->binder(), &combo->binder(), &memo->binder(), &box->binder(),
                                                   &radio->binder()};
        for (FieldBinder* binder : binders) {
            binder->setReadOnly(c.controlReadOnly);
        }
        // Whichever layer is read-only, the edits themselves show as read-only.
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_TRUE(combo->lineEdit()->isReadOnly());
        EXPECT_TRUE(memo->isReadOnly());
        focus(edit);
        QTest::keyClicks(edit, "x");
        focus(combo);
        QTest::keyClicks(combo, "x");
        // Key_Down would otherwise choose the next combo item and write it.
        QTest::keyClick(combo, Qt::Key_Down);
        focus(memo);
        QTest::keyClicks(memo, "x");
        clickBox(box);
        auto* television = radio->findChildren<QRadioButton*>().at(1);
        QTest::mouseClick(television, Qt::LeftButton, {}, QPoint(6, television->height() / 2));
        focus(m_other);
        EXPECT_EQ(edit->text(), "Comedy");
        // The combo shows nothing because the first entry's Director is null.
        EXPECT_EQ(combo->currentText(), "");
        EXPECT_EQ(memo->toPlainText(), "Summary of 1\nsecond line");
        EXPECT_FALSE(box->isChecked());
        EXPECT_EQ(radio->value(), "Movie");
        EXPECT_EQ(m_dataSet->state(), data::DataSetState::Browse);
        EXPECT_TRUE(m_messages.messages().isEmpty());
        // The dataset is closed and the controls are deleted, so the next case binds fresh
        // controls after reopening with its own flags.
        m_dataSet->close();
        delete edit;
        delete combo;
        delete memo;
        delete box;
        delete radio;
    }
}

TEST_F(DataControlsTest, AClosedDatasetLeavesTheControlsEmptyAndReadOnly) {
    DataEdit* title = bound<DataEdit>("Title");
    DataMemo* summary = bound<DataMemo>("Summary");
    DataCheckBox* marked = bound<DataCheckBox>("Marked");
    DataRadioGroup* content = bound<DataRadioGroup>("Content");
    content->setItems({"Movie", "Televsion"});
    DataComboBox* category = bound<DataComboBox>("Category");
    m_dataSet->open();
    EXPECT_EQ(category->currentText(), "Comedy");
    // Entry 2 has Marked true and Content "Movie", the first radio item.
    m_dataSet->setRecNo(2);
    EXPECT_TRUE(marked->isChecked());
    EXPECT_EQ(content->itemIndex(), 0);
    // Closing empties every control. The edits and the combo's line edit become read-only, the box
    // is unchecked and no radio item is chosen (index -1).
    m_dataSet->close();
    EXPECT_EQ(title->text(), "");
    EXPECT_TRUE(title->isReadOnly());
    EXPECT_EQ(summary->toPlainText(), "");
    EXPECT_TRUE(summary->isReadOnly());
    EXPECT_FALSE(marked->isChecked());
    EXPECT_EQ(content->itemIndex(), -1);
    EXPECT_EQ(category->currentText(), "");
    EXPECT_TRUE(category->lineEdit()->isReadOnly());
}

TEST_F(DataControlsTest, AnEditTheDatasetRefusesShowsTheErrorAndRevertsTheControl) {
    // Every edit the dataset starts throws, so AutoEdit fails on the first key and on the click.
    m_dataSet->beforeEdit = [](data::DataSet&) { throw data::DataError("Record locked by another user"); };
    DataEdit* category = bound<DataEdit>("Category");
    DataCheckBox* caption = bound<DataCheckBox>("Close_cap");
    m_dataSet->open();
    showWindow();
    focus(category);
    QTest::keyClicks(category, "x");
    clickBox(caption);
    // Each control shows the error and goes back to the field value. The two messages are one from
    // the edit and one from the box.
    EXPECT_EQ(category->text(), "Comedy");
    EXPECT_FALSE(caption->isChecked());
    EXPECT_EQ(m_dataSet->state(), data::DataSetState::Browse);
    EXPECT_EQ(m_messages.messages(), QStringList({"Record locked by another user", "Record locked by another user"}));

    m_dataSet->beforeEdit = nullptr;
    // With AutoEdit off, a key does not start an edit. The text stays "Comedy" and no new message
    // appears.
    m_source.setAutoEdit(false);
    QTest::keyClicks(category, "x");
    EXPECT_EQ(category->text(), "Comedy");
    EXPECT_EQ(m_messages.messages().size(), 2);
}

TEST_F(DataControlsTest, APasteThatDoesNotFitTheTitleIsRefusedWithTheFieldAndItsSize) {
    DataEdit* title = bound<DataEdit>("Title");
    m_dataSet->open();
    showWindow();
    focus(title);
    title->selectAll();
    // The Title field holds 50 bytes, and 60 ASCII characters are 60 bytes.
    QApplication::clipboard()->setText(QString(60, QLatin1Char('p')));
    QTest::keyClick(title, Qt::Key_V, Qt::ControlModifier);
    // The paste is refused whole rather than cut to fit: text and state are unchanged, and one
    // message names the field and its size.
    EXPECT_EQ(title->text(), "Title 1");
    EXPECT_EQ(m_dataSet->state(), data::DataSetState::Browse);
    EXPECT_EQ(m_messages.messages(), QStringList("The text is too long for field 'Title' (at most 50 bytes)"));

    QApplication::clipboard()->setText(QString(50, QLatin1Char('p')));
    title->selectAll();
    // Exactly 50 bytes fit. pasteText reports the paste as accepted, and the paste starts an edit.
    EXPECT_TRUE(title->pasteText());
    EXPECT_EQ(title->text(), QString(50, QLatin1Char('p')));
    EXPECT_EQ(m_dataSet->state(), data::DataSetState::Edit);
}

TEST_F(DataControlsTest, TextIsCutToTheFieldSizeInBytesBetweenCharacters) {
    struct Case {
        QString text;
        int maxBytes;
        QString kept;
    };
    const QString e = QString::fromUtf8("\xC3\xA9");             // two bytes
    const QString accent = QString::fromUtf8("e\xCC\x81");       // e + combining acute: three bytes
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // a surrogate pair: four bytes
    // fitUtf8 keeps the longest start of the text that fits in maxBytes bytes and never splits a
    // character or a base letter from its combining mark. For example, "a" followed by e and its
    // two-byte mark needs 4 bytes, so a limit of 3 keeps only "a". A limit of 0 keeps everything.
    const Case cases[] = {
        {"abc", 3, "abc"},   {"abcd", 3, "abc"},          {"a" + e, 2, "a"},
        {e + e, 3, e},       {"a" + accent, 3, "a"},      {"a" + accent, 4, "a" + accent},
        {clef + "x", 3, ""}, {clef + "x", 5, clef + "x"}, {"anything", 0, "anything"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitUtf8(c.text, c.maxBytes), c.kept) << c.text.toStdString() << " in " << c.maxBytes;
    }

    DataEdit* title = bound<DataEdit>("Title");
    m_dataSet->open();
    showWindow();
    focus(title);
    m_dataSet->edit();
    // setText goes through the same limit: 49 + 2 = 51 bytes, so the final two-byte character is
    // dropped.
    title->setText(QString(49, QLatin1Char('a')) + e);  // 51 bytes: the last character goes whole
    EXPECT_EQ(title->text(), QString(49, QLatin1Char('a')));
    auto* category = bound<DataComboBox>("Category");  // 30 bytes
    // e[0] is the single two-byte character, so fifteen of them fill the Category's 30 bytes and
    // the "x" is cut.
    category->setEditText(QString(15, e[0]) + "x");
    EXPECT_EQ(category->currentText(), QString(15, e[0]));
    title->setCursorPosition(49);
    // Typing a two-byte character after 49 bytes is refused, while the one-byte "z" that makes
    // exactly 50 is accepted.
    typeCharacter(title, e);  // would make 51 bytes
    EXPECT_EQ(title->text(), QString(49, QLatin1Char('a')));
    QTest::keyClicks(title, "z");
    EXPECT_EQ(title->text(), QString(49, QLatin1Char('a')) + "z");
}

TEST_F(DataControlsTest, CheckBoxShowsTrueFalseTextAndLogicalValuesAndLeavesOtherTextAlone) {
    struct Case {
        data::Value stored;
        bool checked;
    };
    // Null, "False" and any other text show unchecked; "True" in either case shows checked.
    const Case cases[] = {{data::Value(), false},
                          {data::Value(std::string("True")), true},
                          {data::Value(std::string("true")), true},
                          {data::Value(std::string("False")), false},
                          {data::Value(std::string("maybe")), false}};
    CountingDataSet entries(test::catalogueColumns());
    for (const Case& c : cases) {
        std::vector<data::Value> row(test::catalogueColumns().size());
        row[0] = data::Value(std::string("Entry"));
        // Column 20 is the column the box's field is stored in, as the later storedText(4, 20)
        // check reads it.
        row[20] = c.stored;
        entries.addRow(row);
    }
    data::DataSource source(&entries);
    auto* box = add<DataCheckBox>();
    box->setDataSource(&source);
    box->setFieldName("Close_cap");
    entries.open();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        entries.setRecNo(static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(box->isChecked(), cases[i].checked) << i;
    }
    // "maybe" stays as it is when another field of the record changes...
    entries.edit();
    entries.fieldByName("Director").setAsString("Lang");
    entries.post();
    EXPECT_EQ(entries.storedText(4, 20), "maybe");
    // ...and a click writes a word of the box.
    showWindow();
    // Clicking starts an edit and writes the word "True". The next click writes "False".
    clickBox(box);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(entries.state(), data::DataSetState::Edit);
    EXPECT_EQ(entries.fieldByName("Close_cap").asString(), "True");
    clickBox(box);
    EXPECT_EQ(entries.fieldByName("Close_cap").asString(), "False");
    box->setDataSource(nullptr);
}

TEST_F(DataControlsTest, CheckBoxOnALogicalFieldWritesTheLogicalValueAndSignalsRecordMoves) {
    DataCheckBox* marked = bound<DataCheckBox>("Marked");
    QSignalSpy toggles(marked, &QCheckBox::toggled);
    m_dataSet->open();
    EXPECT_FALSE(marked->isChecked());  // entry 1: false
    m_dataSet->next();                  // entry 2: true
    EXPECT_TRUE(marked->isChecked());
    m_dataSet->next();  // entry 3: false
    EXPECT_FALSE(marked->isChecked());
    // Entry 1 is false, as the box starts, so it gives no toggle; the moves to entries 2 and 3
    // give two.
    EXPECT_EQ(toggles.count(), 2);
    showWindow();
    clickBox(marked);
    // On a logical field a click writes the logical value true, not text.
    EXPECT_EQ(field("Marked").value(), data::Value(true));
    EXPECT_EQ(toggles.count(), 3);
}

TEST_F(DataControlsTest, RadioGroupStoresTheChosenCaptionAndShowsNoneForOtherValues) {
    DataRadioGroup* content = bound<DataRadioGroup>("Content");
    // The second setItems replaces the first group of buttons.
    content->setItems({"Film", "Series"});  // replaced: the old buttons go before the group
    content->setItems({"Movie", "Televsion", "Video Clip", "Home Movie"});
    QSignalSpy changes(content, &DataRadioGroup::changed);
    m_dataSet->open();
    EXPECT_EQ(content->value(), "Movie");
    m_dataSet->edit();
    field("Content").setAsString("Cartoon");
    EXPECT_EQ(content->itemIndex(), -1);
    field("Content").clear();
    EXPECT_EQ(content->itemIndex(), -1);
    m_dataSet->cancel();
    EXPECT_EQ(content->value(), "Movie");
    // Open shows "Movie" (1). "Cartoon" matches no caption and shows none (2). Clearing keeps none
    // and does not signal again. Cancel brings back "Movie" (3).
    EXPECT_EQ(changes.count(), 3);  // Movie, none, Movie

    showWindow();
    // The third button is "Video Clip". Clicking it starts an edit and writes its caption as the
    // field's text.
    auto* videoClip = content->findChildren<QRadioButton*>().at(2);
    QTest::mouseClick(videoClip, Qt::LeftButton, {}, QPoint(6, videoClip->height() / 2));
    EXPECT_EQ(m_dataSet->state(), data::DataSetState::Edit);
    EXPECT_EQ(field("Content").asString(), "Video Clip");
    EXPECT_EQ(changes.count(), 4);
    m_dataSet->post();
    // Entry 2 is also "Movie", yet showing another record signals again (5).
    m_dataSet->next();  // "Movie" again
    EXPECT_EQ(content->value(), "Movie");
    EXPECT_EQ(changes.count(), 5);
}

TEST_F(DataControlsTest, ComboBoxItemsCanBeReplacedBeforeItDropsDownAndAChosenItemIsWritten) {
    DataComboBox* category = bound<DataComboBox>("Category");
    category->setItems({"Action", "Comedy", "Drama"});
    m_dataSet->open();
    showWindow();
    EXPECT_EQ(category->currentText(), "Comedy");
    focus(category);
    category->lineEdit()->selectAll();
    QTest::keyClicks(category, "Noir");  // the first key starts the edit and replaces the selection
    EXPECT_EQ(category->currentText(), "Noir");
    QTest::keyClick(category, Qt::Key_Escape);
    EXPECT_EQ(category->currentText(), "Comedy");
    m_dataSet->cancel();
    // Down selects the item after "Comedy" and writes "Drama" at once, starting an edit.
    QTest::keyClick(category, Qt::Key_Down);
    EXPECT_EQ(m_dataSet->state(), data::DataSetState::Edit);
    EXPECT_EQ(field("Category").asString(), "Drama");
    category->lineEdit()->selectAll();
    QTest::keyClicks(category, "Western");
    // Typed combo text is written only when the combo is left.
    EXPECT_EQ(field("Category").asString(), "Drama");
    focus(m_other);
    EXPECT_EQ(field("Category").asString(), "Western");

    // The handler replaces the items as the popup is about to open. The current text stays
    // "Western", and closing the popup writes no other value.
    QObject::connect(category, &DataComboBox::aboutToDropDown, category, [category] {
        category->setItems({"Action", "Western"});
    });
    category->showPopup();
    EXPECT_EQ(category->items(), QStringList({"Action", "Western"}));
    EXPECT_EQ(category->currentText(), "Western");
    category->hidePopup();
    EXPECT_EQ(field("Category").asString(), "Western");
}

TEST_F(DataControlsTest, MemoReadsAndWritesTheContentAndTabLeavesIt) {
    DataMemo* summary = bound<DataMemo>("Summary");
    m_dataSet->open();
    EXPECT_EQ(summary->toPlainText(), "Summary of 1\nsecond line");
    showWindow();
    focus(summary);
    summary->moveCursor(QTextCursor::End);
    // Return adds a line inside the memo. Tab moves the focus out instead of inserting a tab, and
    // leaving writes the memo's text.
    QTest::keyClick(summary, Qt::Key_Return);
    QTest::keyClicks(summary, "third");
    EXPECT_EQ(m_dataSet->state(), data::DataSetState::Edit);
    QTest::keyClick(summary, Qt::Key_Tab);
    EXPECT_FALSE(summary->hasFocus());
    EXPECT_EQ(summary->toPlainText(), "Summary of 1\nsecond line\nthird");
    EXPECT_EQ(field("Summary").asString(), "Summary of 1\nsecond line\nthird");

    focus(summary);
    summary->selectAll();
    // Deleting all the text and leaving the memo writes null, as an empty edit does.
    QTest::keyClick(summary, Qt::Key_Delete);
    focus(m_other);
    EXPECT_TRUE(field("Summary").isNull());
}

TEST_F(DataControlsTest, NavigatorButtonsFollowThePosition) {
    auto* navigator = add<DataNavigator>();
    const auto enabled = [navigator] {
        std::string flags;
        for (auto which : {DataNavigator::Button::First, DataNavigator::Button::Prior, DataNavigator::Button::Next,
                           DataNavigator::Button::Last, DataNavigator::Button::Refresh}) {
            flags += navigator->button(which)->isEnabled() ? '1' : '0';
        }
        return flags;
    };
    navigator->setDataSource(&m_source);
    // The flags are in the order First, Prior, Next, Last, Refresh. A closed dataset disables all
    // of them.
    EXPECT_EQ(enabled(), "00000");
    m_dataSet->open();
    // On the first record First and Prior are off. In the middle all are on. On the last record
    // Next and Last are off, while Refresh stays on while the dataset is open.
    EXPECT_EQ(enabled(), "00111");
    showWindow();
    QTest::mouseClick(navigator->findChild<QToolButton*>("navNext"), Qt::LeftButton);
    EXPECT_EQ(m_dataSet->recNo(), 2);
    EXPECT_EQ(enabled(), "11111");
    QTest::mouseClick(navigator->findChild<QToolButton*>("navLast"), Qt::LeftButton);
    EXPECT_EQ(m_dataSet->recNo(), 3);
    EXPECT_EQ(enabled(), "11001");
    QTest::mouseClick(navigator->findChild<QToolButton*>("navFirst"), Qt::LeftButton);
    EXPECT_EQ(enabled(), "00111");
    m_dataSet->close();
    EXPECT_EQ(enabled(), "00000");
}

}  // namespace
}  // namespace rk::app
