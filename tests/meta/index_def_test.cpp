/*
 * Checks index definitions and their list. It covers the stored layout with every truncation and
 * refusal of damaged and unstorable values. It also checks that temporary indexes and session-only
 * members are not saved, how setColumns and setColumnCount treat their lists, and how
 * findIndexForSort picks an index for a requested order and session. Columns are always set from
 * three parallel lists of names, directions and case settings, whose lengths must match.
 */
#include "engine/meta/index_def.h"

#include <gtest/gtest.h>

#include "engine/base/exception.h"
#include "meta/stored_bytes.h"
#include "support/thrown.h"

namespace rk {
namespace {

using test::errorCodeOf;
using test::savedBytes;
using test::StoredBytes;
using test::streamOf;
using Names = std::vector<std::string>;

// Compares only the stored members; temporary, ownerSessionId and version are checked separately
// because saving drops them.
void expectSameIndex(const IndexDef& a, const IndexDef& b) {
    SCOPED_TRACE(a.name());
    EXPECT_EQ(a.name(), b.name());
    EXPECT_EQ(a.objectId(), b.objectId());
    EXPECT_EQ(a.indexKind(), b.indexKind());
    EXPECT_EQ(a.unique(), b.unique());
    EXPECT_EQ(a.primary(), b.primary());
    EXPECT_EQ(a.rootPageNo(), b.rootPageNo());
    EXPECT_EQ(a.columns(), b.columns());
}

// Creates the index inside the list and sets its columns from the parallel lists; the returned
// reference lets callers set the rest.
IndexDef& addIndex(IndexDefs& indexes, std::string_view name, int32_t id, const Names& fields, const Names& directions,
                   const Names& cases) {
    IndexDef& index = indexes.createAndAdd();
    index.setName(name);
    index.setObjectId(id);
    index.setColumns(fields, directions, cases);
    return index;
}

// The index ByTitle (id 12, unique, root page 33) on Title ignoring case and Year descending with
// 4 bytes keyed, written out from the layout: header, kind, unique, primary, column count, root
// page, then per column its name, descending, case-insensitive and indexed size.
TEST(IndexDefTest, StoredFormMatchesTheLayoutByteForByte) {
    IndexDef index;
    index.setName("ByTitle");
    index.setObjectId(12);
    index.setUnique(true);
    index.setRootPageNo(33);
    index.setColumns({"Title", "Year"}, {"ASC", "DESC"}, {"NO_CASE", "CASE"});
    index.column(1).maxIndexedSize = 4;
    StoredBytes expected;
    // The header is a size byte and the name, then the id, kind 0, unique 1, primary 0, two
    // columns and root page 33. Title is written as ascending and case-insensitive with indexed
    // size 20, Year as descending and case-sensitive with size 4.
    expected.name("ByTitle", 10160, 10161)
        .i32(12, 10162)
        .u8(0, 10228)
        .u8(1, 10229)
        .u8(0, 10230)
        .i32(2, 10231)
        .i32(33, 10232)
        .name("Title", 10233, 10234)
        .u8(0, 10235)
        .u8(1, 10236)
        .i32(20, 10237)
        .name("Year", 10233, 10234)
        .u8(1, 10235)
        .u8(0, 10236)
        .i32(4, 10237);
    EXPECT_EQ(savedBytes(index), expected.bytes());

    auto stream = streamOf(expected.bytes());
    IndexDef loaded;
    loaded.loadFromStream(stream);
    expectSameIndex(loaded, index);

    // A cut stream fails with the number of the member cut; while the bytes left after the root
    // page cannot hold two columns of at least 7 bytes, the column count itself is refused.
    constexpr size_t kColumnsAt = 23;
    // "ByTitle" takes 8 bytes, then the id 4, kind, unique and primary one each, the count 4 and
    // the root page 4, so the first column starts at 23.
    for (size_t cut = 0; cut < expected.bytes().size(); ++cut) {
        auto shortStream = streamOf(expected.bytes(), cut);
        IndexDef partial;
        // Cuts at 23 to 36 leave at most 13 bytes after the root page, fewer than 2 × 7, so the
        // count is refused with 10231; from 37 on, the failure falls in the column member errorAt
        // names.
        const int wanted = cut >= kColumnsAt && cut < kColumnsAt + 2 * 7 ? 10231 : expected.errorAt(cut);
        EXPECT_EQ(errorCodeOf([&] { partial.loadFromStream(shortStream); }), wanted) << "cut at " << cut;
    }
}

TEST(IndexDefTest, DamagedAndUnstorableValuesAreRefused) {
    IndexDef index;
    index.setName("ByTitle");
    index.setColumns({"Title"}, {"ASC"}, {"CASE"});
    const auto bytes = savedBytes(index);  // kind 12, count 15, root page 19, indexed size 31
    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> patch;
        int code;
    };
    // A count of 0x7FFFFFFF is positive but could never fit the bytes left, so it fails like a
    // negative count.
    const Case cases[] = {
        {"index kind 1", 12, {1}, 10228},
        {"negative column count", 15, {0xFF, 0xFF, 0xFF, 0xFF}, 10231},
        {"column count past the stream", 15, {0xFF, 0xFF, 0xFF, 0x7F}, 10231},
        {"root page -2", 19, {0xFE, 0xFF, 0xFF, 0xFF}, 10232},
        {"indexed size 0", 31, {0, 0, 0, 0}, 10237},
    };
    for (const auto& c : cases) {
        auto patched = bytes;
        std::copy(c.patch.begin(), c.patch.end(), patched.begin() + static_cast<ptrdiff_t>(c.offset));
        auto stream = streamOf(patched);
        IndexDef loaded;
        const Exception e = test::thrown([&] { loaded.loadFromStream(stream); });
        EXPECT_EQ(e.code(), c.code) << c.what;
        EXPECT_EQ(e.text().rfind("Invalid ", 0), 0u) << c.what << ": " << e.text();
    }

    // An indexed size of 0 is refused when saving as well as when reading.
    index.column(0).maxIndexedSize = 0;
    EXPECT_EQ(errorCodeOf([&] { savedBytes(index); }), 30613);
    index.column(0).maxIndexedSize = 20;
    // A 256-character field name is refused at save time before anything is written.
    index.column(0).fieldName = std::string(256, 'x');
    MemoryStream stream;
    EXPECT_EQ(errorCodeOf([&] { index.saveToStream(stream); }), 30610);
    EXPECT_EQ(stream.size(), 0) << "nothing is written";
    // Root pages 33 and 0 are accepted elsewhere in this file; -2 is refused.
    EXPECT_EQ(errorCodeOf([&] { index.setRootPageNo(-2); }), 30613);
}

TEST(IndexDefsTest, IndexesReadBackAsWrittenWithoutTheTemporaryOnes) {
    IndexDefs indexes;
    IndexDef& primary = addIndex(indexes, "PK", 1, {"ID"}, {"ASC"}, {"CASE"});
    primary.setPrimary(true);
    primary.setUnique(true);
    primary.setRootPageNo(0);
    IndexDef& temporary = addIndex(indexes, "TEMPORARY_INDEX_4711", 2, {"Title"}, {"ASC"}, {"NO_CASE"});
    temporary.setTemporary(true);
    temporary.setOwnerSessionId(3);
    // The third index has a 255-character name, a 255-character column name and an empty one, plus
    // lower-case spellings that must not count as DESC or NO_CASE.
    IndexDef& wide = addIndex(indexes, std::string(255, 'W'), 3, {"Year", std::string(255, 'n'), ""},
                              {"DESC", "ASC", "desc"}, {"NO_CASE", "no_case", "CASE"});
    wide.column(0).maxIndexedSize = 100;
    // Session id and version are not stored, so they read back as -1 and 0.
    wide.setOwnerSessionId(5);
    wide.setVersion(8);

    const auto bytes = savedBytes(indexes);
    // The first byte is the low byte of the count, which leaves out the temporary index.
    EXPECT_EQ(bytes[0], 2) << "the temporary index is not counted";
    auto stream = streamOf(bytes);
    IndexDefs loaded;
    loaded.loadFromStream(stream);
    ASSERT_EQ(loaded.count(), 2);
    expectSameIndex(loaded[0], primary);
    expectSameIndex(loaded[1], wide);
    EXPECT_FALSE(loaded[1].column(1).descending) << "only DESC descends";
    EXPECT_FALSE(loaded[1].column(1).caseInsensitive) << "only NO_CASE ignores case";
    EXPECT_FALSE(loaded[1].temporary());
    EXPECT_EQ(loaded[1].ownerSessionId(), -1);
    EXPECT_EQ(loaded[1].version(), 0);
}

TEST(IndexDefTest, ColumnsAreSetFromListsOfEqualLength) {
    IndexDef index;
    const Exception e = test::thrown([&] { index.setColumns({"A", "B"}, {"ASC"}, {"CASE", "CASE"}); });
    EXPECT_EQ(e.code(), 10278);
    // The message gives the field list's length, then the directions list's length.
    EXPECT_EQ(e.text(), "Error - different lists length. L1 = 2, L2 = 1");
    // A cases list of the wrong length gets its own code, 10279.
    EXPECT_EQ(errorCodeOf([&] { index.setColumns({"A"}, {"ASC"}, {}); }), 10279);
    EXPECT_EQ(errorCodeOf([&] { index.setColumns({std::string(256, 'x')}, {"ASC"}, {"CASE"}); }), 30610);
    // None of the refused calls leaves any column behind.
    EXPECT_EQ(index.columnCount(), 0);

    index.setColumns({"A"}, {"ASC"}, {"CASE"});
    index.column(0).maxIndexedSize = 7;
    // Growing keeps the existing columns and fills the new ones with a default IndexColumn;
    // shrinking drops the tail, and reaching past it is refused with 30611.
    index.setColumnCount(3);
    EXPECT_EQ(index.column(0).maxIndexedSize, 7);
    EXPECT_EQ(index.column(2), IndexColumn{});
    index.setColumnCount(1);
    EXPECT_EQ(index.columnCount(), 1);
    EXPECT_EQ(errorCodeOf([&] { index.column(1); }), 30611);
}

TEST(IndexDefsTest, FindIndexForSortTakesTheFirstIndexThatDeliversTheOrder) {
    // Field names match regardless of case: the field is TITLE, while the indexes and requests say
    // Title or title.
    FieldDefs fields;
    fields.createAndAdd().setName("TITLE");
    fields[0].setDataType(ColumnType::String, 50);
    fields.createAndAdd().setName("Year");
    fields[1].setDataType(ColumnType::Integer, 0);

    IndexDefs indexes;
    addIndex(indexes, "TitleCase", 1, {"Title"}, {"ASC"}, {"CASE"});
    addIndex(indexes, "TitleNoCase", 2, {"Title"}, {"ASC"}, {"NO_CASE"});
    addIndex(indexes, "TitleDesc", 3, {"Title"}, {"DESC"}, {"NO_CASE"});
    IndexDef& other = addIndex(indexes, "TEMPORARY_INDEX_1", 4, {"Year"}, {"ASC"}, {"CASE"});
    other.setTemporary(true);
    other.setOwnerSessionId(7);
    IndexDef& mine = addIndex(indexes, "TEMPORARY_INDEX_2", 5, {"Year"}, {"ASC"}, {"NO_CASE"});
    mine.setTemporary(true);
    mine.setOwnerSessionId(3);
    addIndex(indexes, "YearTitle", 6, {"Year", "Title"}, {"DESC", "ASC"}, {"CASE", "NO_CASE"});

    struct Case {
        Names names, directions, cases;
        int32_t session;
        int32_t expected;
    };
    // NO_CASE picks TitleNoCase over TitleCase, CASE picks TitleCase, and DESC with no case
    // setting picks TitleDesc. "Asc" with "any" ends at TitleCase. Year with NO_CASE in session 7
    // is not served by that session's CASE index, three columns find no index, and an empty
    // request takes the first index.
    const Case cases[] = {
        {{"Title"}, {"ASC"}, {"NO_CASE"}, 3, 2},
        {{"Title"}, {"ASC"}, {"CASE"}, 3, 1},
        {{"title"}, {"DESC"}, {""}, 3, 3},
        {{"Title"}, {"Asc"}, {"any"}, 3, 1},
        // CASE asks nothing of a field that holds no text; another session's index never serves.
        {{"Year"}, {"ASC"}, {"CASE"}, 3, 5},
        {{"Year"}, {"ASC"}, {"CASE"}, 9, -1},
        {{"Year"}, {"ASC"}, {"NO_CASE"}, 7, -1},
        {{"Year", "Title"}, {"DESC", "ASC"}, {"", "NO_CASE"}, 3, 6},
        {{"Year", "Title", "ID"}, {"", "", ""}, {"", "", ""}, 3, -1},
        {{"Unknown"}, {""}, {""}, 3, -1},
        {{}, {}, {}, 3, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(indexes.findIndexForSort(&c.names, &c.directions, &c.cases, fields, c.session), c.expected)
            << testing::PrintToString(c.names) << " " << testing::PrintToString(c.directions) << " "
            << testing::PrintToString(c.cases) << " session " << c.session;
    }

    const Names one{"Title"}, two{"A", "B"};
    // Each missing list has its own code, and lists whose lengths differ from the names are
    // refused with 10276 for directions and 10277 for cases.
    EXPECT_EQ(errorCodeOf([&] { indexes.findIndexForSort(nullptr, &one, &one, fields, 0); }), 10389);
    EXPECT_EQ(errorCodeOf([&] { indexes.findIndexForSort(&one, nullptr, &one, fields, 0); }), 10390);
    const Exception missing = test::thrown([&] { indexes.findIndexForSort(&one, &one, nullptr, fields, 0); });
    EXPECT_EQ(missing.code(), 10391);
    EXPECT_EQ(missing.text(), "Nil pointer occured");
    EXPECT_EQ(errorCodeOf([&] { indexes.findIndexForSort(&one, &two, &one, fields, 0); }), 10276);
    EXPECT_EQ(errorCodeOf([&] { indexes.findIndexForSort(&one, &one, &two, fields, 0); }), 10277);
}

}  // namespace
}  // namespace rk
