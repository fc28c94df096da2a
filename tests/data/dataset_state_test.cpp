// The dataset's state machine: each operation from each state, the state it leaves the dataset
// in or the error it raises, and the events and protocol calls in their order.
#include <gtest/gtest.h>

#include <functional>

#include "data/memory_dataset.h"

namespace rk::data {
namespace {

using test::Column;
using test::MemoryDataSet;

// The state startIn prepares: ClosedEmpty and Empty have no rows, and ReadOnly is an open dataset
// with readOnly set.
enum class Start { Closed, ClosedEmpty, Browsing, Editing, Inserting, KeyEditing, Empty, ReadOnly };
enum class Operation { Open, Close, Edit, Insert, Append, Post, Cancel, Delete, Next, SetKey };

// Three rows when withRows is set, otherwise none; the name "Query1" prefixes each error message.
std::unique_ptr<MemoryDataSet> movies(bool withRows) {
    auto dataSet = std::make_unique<MemoryDataSet>(
        std::vector<Column>{{"Title", FieldType::String, 20, true}, {"Year", FieldType::Integer}});
    dataSet->setComponentName("Query1");
    if (withRows) {
        dataSet->addRow({Value("Alien"), Value(1979)});
        dataSet->addRow({Value("Brazil"), Value(1985)});
        dataSet->addRow({Value("Casablanca"), Value(1942)});
    }
    return dataSet;
}

// Every event of the dataset appends its name to the dataset's call log.
void logEvents(MemoryDataSet& dataSet) {
    // The outer lambda builds one handler per event. Each handler holds a reference to the dataset
    // and a pointer to a string literal, and both outlive it. The same calls() vector also
    // receives the memory dataset's internal protocol calls, such as internalPost, so the log
    // shows events and protocol calls in one order.
    auto log = [&dataSet](const char* name) { return [&dataSet, name](DataSet&) { dataSet.calls().push_back(name); }; };
    dataSet.beforeOpen = log("beforeOpen");
    dataSet.afterOpen = log("afterOpen");
    dataSet.beforeClose = log("beforeClose");
    dataSet.afterClose = log("afterClose");
    dataSet.beforeInsert = log("beforeInsert");
    dataSet.afterInsert = log("afterInsert");
    dataSet.beforeEdit = log("beforeEdit");
    dataSet.afterEdit = log("afterEdit");
    dataSet.beforePost = log("beforePost");
    dataSet.afterPost = log("afterPost");
    dataSet.beforeCancel = log("beforeCancel");
    dataSet.afterCancel = log("afterCancel");
    dataSet.beforeDelete = log("beforeDelete");
    dataSet.afterDelete = log("afterDelete");
    dataSet.beforeScroll = log("beforeScroll");
    dataSet.afterScroll = log("afterScroll");
    dataSet.onNewRecord = log("onNewRecord");
}

std::unique_ptr<MemoryDataSet> startIn(Start start) {
    auto dataSet = movies(start != Start::Empty && start != Start::ClosedEmpty);
    dataSet->readOnly = start == Start::ReadOnly;
    if (start != Start::Closed && start != Start::ClosedEmpty) {
        dataSet->open();
    }
    // Editing changes Title so the record is modified, which makes Next post it; Inserting leaves
    // the new record unmodified, which makes Next cancel it.
    if (start == Start::Editing) {
        dataSet->edit();
        dataSet->fieldByName("Title").setAsString("Aliens");
    } else if (start == Start::Inserting) {
        dataSet->insert();
    } else if (start == Start::KeyEditing) {
        dataSet->setKey();
    }
    // Handlers are attached and the log cleared only after setup, so a case's log holds just the
    // operation under test.
    logEvents(*dataSet);
    dataSet->calls().clear();
    return dataSet;
}

void run(DataSet& dataSet, Operation operation) {
    switch (operation) {
        case Operation::Open:
            dataSet.open();
            break;
        case Operation::Close:
            dataSet.close();
            break;
        case Operation::Edit:
            dataSet.edit();
            break;
        case Operation::Insert:
            dataSet.insert();
            break;
        case Operation::Append:
            dataSet.append();
            break;
        case Operation::Post:
            dataSet.post();
            break;
        case Operation::Cancel:
            dataSet.cancel();
            break;
        case Operation::Delete:
            dataSet.deleteRecord();
            break;
        case Operation::Next:
            dataSet.next();
            break;
        case Operation::SetKey:
            dataSet.setKey();
            break;
    }
}

// An empty error means no DataError is expected. The log must match the recorded events and calls
// exactly, in order.
struct Case {
    const char* name;
    Start start;
    Operation operation;
    DataSetState after;
    const char* error;
    std::vector<std::string> log;
};

using S = DataSetState;

// Shared by insert, append, and edit on an empty dataset, which turns into an insert.
const std::vector<std::string> kInsertEvents = {"beforeInsert", "beforeScroll", "internalInsert",
                                                "onNewRecord",  "afterInsert",  "afterScroll"};

// Takes a by value so it can append b and return the copy.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Some rows show rules that are easy to miss. Opening an empty set raises no afterScroll, and
// opening again does nothing. Close while editing cancels internally without cancel events. A
// missing required value stops after beforePost and stays in Insert. Delete while inserting
// cancels. Key edits raise no events, only key-buffer calls.
const Case kCases[] = {
    {"open", Start::Closed, Operation::Open, S::Browse, "", {"beforeOpen", "internalOpen", "afterOpen", "afterScroll"}},
    {"open empty: no scroll",
     Start::ClosedEmpty,
     Operation::Open,
     S::Browse,
     "",
     {"beforeOpen", "internalOpen", "afterOpen"}},
    {"open again", Start::Browsing, Operation::Open, S::Browse, "", {}},
    {"close", Start::Browsing, Operation::Close, S::Inactive, "", {"beforeClose", "internalClose", "afterClose"}},
    {"close while editing cancels",
     Start::Editing,
     Operation::Close,
     S::Inactive,
     "",
     {"beforeClose", "internalCancel", "internalClose", "afterClose"}},
    {"edit closed",
     Start::Closed,
     Operation::Edit,
     S::Inactive,
     "Query1: Cannot perform this operation on a closed dataset",
     {}},
    {"edit", Start::Browsing, Operation::Edit, S::Edit, "", {"beforeEdit", "internalEdit", "afterEdit"}},
    {"edit empty inserts", Start::Empty, Operation::Edit, S::Insert, "", kInsertEvents},
    {"edit read-only", Start::ReadOnly, Operation::Edit, S::Browse, "Query1: Cannot modify a read-only dataset", {}},
    {"insert", Start::Browsing, Operation::Insert, S::Insert, "", kInsertEvents},
    {"append", Start::Browsing, Operation::Append, S::Insert, "", kInsertEvents},
    {"insert read-only",
     Start::ReadOnly,
     Operation::Append,
     S::Browse,
     "Query1: Cannot modify a read-only dataset",
     {}},
    {"insert while editing posts first", Start::Editing, Operation::Insert, S::Insert, "",
     joined({"beforePost", "internalPost", "afterPost"}, kInsertEvents)},
    {"post edit", Start::Editing, Operation::Post, S::Browse, "", {"beforePost", "internalPost", "afterPost"}},
    {"post browsing does nothing", Start::Browsing, Operation::Post, S::Browse, "", {}},
    {"post without required value",
     Start::Inserting,
     Operation::Post,
     S::Insert,
     "Query1: Field 'Title' must have a value",
     {"beforePost"}},
    {"cancel edit",
     Start::Editing,
     Operation::Cancel,
     S::Browse,
     "",
     {"beforeCancel", "internalCancel", "afterCancel"}},
    {"cancel insert",
     Start::Inserting,
     Operation::Cancel,
     S::Browse,
     "",
     {"beforeCancel", "internalCancel", "afterCancel"}},
    {"delete",
     Start::Browsing,
     Operation::Delete,
     S::Browse,
     "",
     {"beforeDelete", "beforeScroll", "internalDelete", "afterDelete", "afterScroll"}},
    {"delete while inserting cancels",
     Start::Inserting,
     Operation::Delete,
     S::Browse,
     "",
     {"beforeCancel", "internalCancel", "afterCancel"}},
    {"delete empty",
     Start::Empty,
     Operation::Delete,
     S::Browse,
     "Query1: Cannot perform this operation on an empty dataset",
     {}},
    {"delete read-only",
     Start::ReadOnly,
     Operation::Delete,
     S::Browse,
     "Query1: Cannot modify a read-only dataset",
     {}},
    {"moving posts a modified edit",
     Start::Editing,
     Operation::Next,
     S::Browse,
     "",
     {"beforePost", "internalPost", "afterPost", "beforeScroll", "afterScroll"}},
    {"moving cancels an unmodified insert",
     Start::Inserting,
     Operation::Next,
     S::Browse,
     "",
     {"beforeCancel", "internalCancel", "afterCancel", "beforeScroll", "afterScroll"}},
    {"next closed",
     Start::Closed,
     Operation::Next,
     S::Inactive,
     "Query1: Cannot perform this operation on a closed dataset",
     {}},
    {"set key", Start::Browsing, Operation::SetKey, S::SetKey, "", {"beginKeyEdit(clear)"}},
    {"post key", Start::KeyEditing, Operation::Post, S::Browse, "", {"endKeyEdit(commit)"}},
    {"cancel key", Start::KeyEditing, Operation::Cancel, S::Browse, "", {"endKeyEdit(restore)"}},
};

// Only DataError is caught, so any other exception fails the test. State and log are checked even
// when an error is raised; for example, a closed dataset stays Inactive.
TEST(DataSetStateTest, EachOperationFromEachStateLeavesTheExpectedStateAndEvents) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto dataSet = startIn(c.start);
        std::string error;
        try {
            run(*dataSet, c.operation);
        } catch (const DataError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(dataSet->state(), c.after);
        EXPECT_EQ(dataSet->calls(), c.log);
    }
}

TEST(DataSetStateTest, PostAndCancelKeepTheRowsAndThePositionTheyLeave) {
    auto dataSet = startIn(Start::Browsing);
    dataSet->next();
    // Inserting while on Brazil, record 2, puts the new row at storage index 1, before Brazil;
    // storedText takes a zero-based row and column while recNo counts from 1.
    dataSet->insert();
    dataSet->fieldByName("Title").setAsString("Amadeus");
    dataSet->post();
    // The new row goes before the record that was current and becomes current.
    EXPECT_EQ(dataSet->fieldByName("Title").asString(), "Amadeus");
    EXPECT_EQ(dataSet->recNo(), 2);
    EXPECT_EQ(dataSet->storedText(1, 0), "Amadeus");

    dataSet->append();
    dataSet->fieldByName("Title").setAsString("Zelig");
    dataSet->fieldByName("Year").setAsInteger(1983);
    dataSet->post();
    // Append adds the row after the four existing ones, so it becomes record 5.
    EXPECT_EQ(dataSet->recNo(), 5);
    EXPECT_EQ(dataSet->fieldByName("Year").asInteger(), 1983);

    dataSet->first();
    dataSet->edit();
    dataSet->fieldByName("Title").setAsString("Changed");
    dataSet->cancel();
    EXPECT_EQ(dataSet->fieldByName("Title").asString(), "Alien");
    EXPECT_EQ(dataSet->storedText(0, 0), "Alien");

    dataSet->last();
    // Deleting Zelig, the last record, moves the cursor back to Casablanca and leaves four
    // records.
    dataSet->deleteRecord();
    EXPECT_EQ(dataSet->fieldByName("Title").asString(), "Casablanca") << "the record before the deleted last one";
    EXPECT_EQ(dataSet->recordCount(), 4);
}

TEST(DataSetStateTest, ErrorEventsFailAbortOrRetryTheOperation) {
    struct ErrorCase {
        DataAction action;
        const char* error;
        DataSetState after;
        int posts;
    };
    const ErrorCase cases[] = {
        {DataAction::Fail, "Record is locked", DataSetState::Edit, 1},
        {DataAction::Abort, "Operation aborted", DataSetState::Edit, 1},
        {DataAction::Retry, "", DataSetState::Browse, 2},
    };
    for (const ErrorCase& c : cases) {
        auto dataSet = startIn(Start::Editing);
        // Only the next internalPost fails, with this message; a second attempt succeeds.
        dataSet->failNextPost = "Record is locked";
        std::string seen;
        // The handler's action decides the outcome. Fail raises the message as a DataError and
        // keeps Edit; Abort raises AbortError and keeps Edit. Retry calls internalPost again,
        // which succeeds and ends in Browse after two attempts.
        dataSet->onPostError = [&](DataSet&, const std::exception& error, DataAction& action) {
            seen = error.what();
            action = c.action;
        };
        std::string error;
        try {
            dataSet->post();
        } catch (const DataError& e) {
            error = e.what();
        } catch (const AbortError& e) {
            error = e.what();
        }
        EXPECT_EQ(seen, "Record is locked");
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(dataSet->state(), c.after);
        EXPECT_EQ(std::count(dataSet->calls().begin(), dataSet->calls().end(), "internalPost"), c.posts);
    }
}

TEST(DataSetStateTest, RefreshRereadsTheRecordsTheRingHolds) {
    auto dataSet = startIn(Start::Browsing);
    dataSet->next();
    dataSet->calls().clear();
    // Changes storage behind the dataset; the record already read keeps the old title until
    // refresh.
    dataSet->replaceRow(1, {Value("Brazil (final cut)"), Value(1985)});
    EXPECT_EQ(dataSet->fieldByName("Title").asString(), "Brazil") << "the ring keeps the record it read";
    dataSet->refresh();
    EXPECT_EQ(dataSet->fieldByName("Title").asString(), "Brazil (final cut)");
    EXPECT_EQ(dataSet->calls(), std::vector<std::string>{"internalRefresh"});

    dataSet->edit();
    dataSet->fieldByName("Year").setAsInteger(1986);
    // Refresh posts the pending edit first, so the new Year survives the reread.
    dataSet->refresh();
    EXPECT_EQ(dataSet->state(), DataSetState::Browse) << "refresh posts a pending edit first";
    EXPECT_EQ(dataSet->fieldByName("Year").asInteger(), 1986);
}

TEST(DataSetStateTest, NavigationReportsBofEofAndCountsRecords) {
    auto dataSet = startIn(Start::Browsing);
    EXPECT_TRUE(dataSet->bof());
    EXPECT_FALSE(dataSet->eof());
    std::vector<std::string> titles;
    while (!dataSet->eof()) {
        titles.push_back(dataSet->fieldByName("Title").asString());
        dataSet->next();
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Alien", "Brazil", "Casablanca"}));
    // After the loop, eof is set and Casablanca, record 3, is current. MoveBy(-5) can only go back
    // 2 records to the first, and it returns the distance actually moved.
    EXPECT_EQ(dataSet->moveBy(-5), -2);
    EXPECT_TRUE(dataSet->bof());
    EXPECT_EQ(dataSet->recNo(), 1);
    dataSet->setRecNo(3);
    EXPECT_EQ(dataSet->fieldByName("Title").asString(), "Casablanca");
    EXPECT_EQ(dataSet->recordCount(), 3);

    auto empty = startIn(Start::Empty);
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_TRUE(empty->bof() && empty->eof());
    // An empty dataset reports recNo -1, and its fields read as null, giving an empty string.
    EXPECT_EQ(empty->recNo(), -1);
    EXPECT_TRUE(empty->fieldByName("Title").isNull());
    EXPECT_EQ(empty->fieldByName("Title").asString(), "");
}

}  // namespace
}  // namespace rk::data
