// The B-tree's cases one by one: where pages split and merge, how equal keys, NULLs and
// truncated texts are ordered, record numbers, navigation, uniqueness, numbering, rollback, and
// the faults the integrity check and the structural check report.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/storage/memory_page_manager.h"
#include "engine/table/btree_page.h"
#include "engine/table/page_index.h"
#include "engine/table/record_index.h"
#include "engine/table/tree_check.h"
#include "table/tree_fixture.h"

namespace rk::test {
namespace {

// Integer keys: 5 bytes, leaf entries 11 bytes; a 512-byte page (472 bytes of data) holds 41.
constexpr int32_t kLeafCapacity = (kSmallPageSize - 40 - tree_page::kHeaderSize) / (5 + RecordId::kStoredSize);

class BTreeTest : public TreeFileTest {
public:
    // An index on `columns` (ascending, case-sensitive unless given), built empty.
    RecordIndex& makeIndexOn(std::unique_ptr<IndexDef> definition) {
        // The definition is stored in the fixture as well as the index, and it is assigned before
        // the new index is built from it. Passing a null scanner to build gives an empty tree with
        // only its root page.
        m_definition = std::move(definition);
        m_index = std::make_unique<RecordIndex>(*pages, *m_definition, fields, &records);
        m_index->build(kSession, *m_definition, nullptr);
        return *m_index;
    }
    // Builds a fresh index on Id and replaces any index the test built before. Any reference that
    // a test kept to the earlier index must not be used after this call.
    RecordIndex& idIndex() { return makeIndexOn(makeIndex({"Id"}, {"ASC"}, {"CASE"})); }

    // The record goes into the record map before the key is inserted. When stored keys tie, the
    // index reads records back to order them, so the new record must already be readable.
    void add(const Film& film, RecordId id) {
        const std::vector<uint8_t> record = makeRecord(fields, film);
        records.records[recordKey(id)] = record;
        m_index->insertKey(kSession, record.data(), id);
    }
    // The key is deleted while its record is still in the map, so tie-breaking reads during the
    // delete can still find it. The record is erased only afterwards.
    void remove(const Film& film, RecordId id) {
        m_index->deleteKey(kSession, makeRecord(fields, film).data(), id);
        records.records.erase(recordKey(id));
    }
    // Ids 1..n, record IDs (i, 0).
    void addIds(int from, int to) {
        for (int i = from; i <= to; ++i)
            add({i}, {i, 0});
    }

    // Walks every leaf entry in index order with first and next, and collects the record ID stored
    // in each one. Passing a null key buffer to readEntry fetches only the record reference.
    std::vector<RecordId> scan() {
        std::vector<RecordId> ids;
        KeyPath path;
        for (bool more = m_index->tree().first(kSession, path, error::kIndexNoRootSearch); more;
             more = m_index->tree().next(kSession, path)) {
            uint8_t ref[RecordId::kStoredSize];
            m_index->tree().readEntry(kSession, path, nullptr, ref);
            ids.push_back(RecordId::load(ref));
        }
        return ids;
    }

    // A copy of a tree page's data area.
    struct PageCopy {
        std::vector<uint8_t> data;
        TreePage view() { return TreePage(data.data(), static_cast<int>(data.size()), RecordId::kStoredSize); }
    };
    // The page is fetched with any page type accepted, so damaged or unusual pages can still be
    // read.
    PageCopy readPage(PageNo pageNo) {
        PageGuard guard = pages->getPage(kSession, pageNo, false, kAnyPageType);
        return {{guard->data(), guard->data() + guard->dataSize()}};
    }
    // Changes a tree page in place (to damage it).
    template <typename Change>
    void changePage(PageNo pageNo, Change change) {
        PageGuard guard = pages->getPage(kSession, pageNo, false, kAnyPageType);
        TreePage page(*guard, RecordId::kStoredSize);
        change(page);
        guard->setDirty(true);
    }
    // Checks whether the session has listed the page among the pages it freed. Tests use this to
    // confirm that merged, absorbed or dropped pages were released.
    bool removed(PageNo pageNo) const {
        const auto& list = pages->session(kSession)->removedPages;
        return std::find(list.begin(), list.end(), pageNo) != list.end();
    }
    // With no key reference the check looks only at page structure, such as links, counts and
    // child numbers. With one, it also compares key order.
    std::vector<TreeProblem> structuralProblems(const KeyRef* keyRef = nullptr) {
        TreeCheck check(*pages, kSession, -1, RecordId::kStoredSize, keyRef);
        return check.run(m_index->rootPageNo()).problems;
    }

    std::unique_ptr<IndexDef> m_definition;
    std::unique_ptr<RecordIndex> m_index;
};

// With 41 entries per leaf, id 42 forces the first split. The 42 entries divide into 21 on each
// side, and the root stays on its original page number as an inner node.
TEST_F(BTreeTest, RootSplitsAtOneEntryPastAFullLeafAndKeepsItsPageNumber) {
    RecordIndex& index = idIndex();
    const PageNo root = index.rootPageNo();
    addIds(1, kLeafCapacity);
    EXPECT_TRUE(readPage(root).view().isLeaf());
    EXPECT_EQ(readPage(root).view().entryCount(), kLeafCapacity);

    addIds(kLeafCapacity + 1, kLeafCapacity + 1);
    EXPECT_EQ(index.rootPageNo(), root);
    PageCopy rootPage = readPage(root);
    TreePage node = rootPage.view();
    ASSERT_FALSE(node.isLeaf());
    EXPECT_TRUE(node.isRoot());
    ASSERT_EQ(node.entryCount(), 2);
    PageCopy leftPage = readPage(node.childPageNo(0));
    PageCopy rightPage = readPage(node.childPageNo(1));
    TreePage left = leftPage.view();
    TreePage right = rightPage.view();
    // (41 + 1) / 2 = 21 entries go to the left leaf and the remaining 21 go to the right leaf.
    EXPECT_EQ(left.entryCount(), (kLeafCapacity + 1) / 2);
    EXPECT_EQ(right.entryCount(), kLeafCapacity + 1 - (kLeafCapacity + 1) / 2);
    EXPECT_EQ(left.nextPageNo(), node.childPageNo(1));
    EXPECT_EQ(right.prevPageNo(), node.childPageNo(0));
    EXPECT_EQ(left.prevPageNo(), kNoPage);
    EXPECT_EQ(right.nextPageNo(), kNoPage);
    EXPECT_FALSE(left.isRoot());
    // The root's second separator must equal the first key of the right leaf.
    EXPECT_EQ(std::memcmp(node.key(1), right.key(0), static_cast<size_t>(node.keySize())), 0);
    index.checkIntegrity(kSession);
}

// Every entry uses key 42, so only the record IDs decide their order.
TEST_F(BTreeTest, EqualKeysAreOrderedByPageNumberThenItemNumber) {
    idIndex();
    std::vector<RecordId> ids;
    for (int i = 0; i < 300; ++i)
        ids.push_back({static_cast<PageNo>(i % 17) - 3, static_cast<uint16_t>(i * 7919 % 65536)});
    std::vector<RecordId> shuffled = ids;
    // A fixed seed shuffles the insert order, so the final order cannot come from the order of
    // insertion.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    for (const RecordId& id : shuffled)
        add({42}, id);
    // The expected order is the one compareRecordIds gives, which is what the index must reproduce
    // among equal keys.
    std::sort(ids.begin(), ids.end(), [](const RecordId& a, const RecordId& b) { return compareRecordIds(a, b) < 0; });
    EXPECT_EQ(scan(), ids);
    m_index->checkIntegrity(kSession);
    // Each one is found and removed by its record ID among the equal keys.
    for (const RecordId& id : shuffled)
        remove({42}, id);
    EXPECT_TRUE(scan().empty());
}

// 63 ascending ids fill three leaves of 21 each. Each split of 42 entries leaves 21 on both sides,
// and later ids only ever land in the rightmost leaf.
TEST_F(BTreeTest, UnderfullLeafMergesIntoItsLeftNeighbourAndLeavesItsParent) {
    RecordIndex& index = idIndex();
    addIds(1, 3 * ((kLeafCapacity + 1) / 2));
    PageCopy rootPage = readPage(index.rootPageNo());
    ASSERT_EQ(rootPage.view().entryCount(), 3);
    const PageNo first = rootPage.view().childPageNo(0);
    const PageNo middle = rootPage.view().childPageNo(1);
    const PageNo last = rootPage.view().childPageNo(2);

    // The middle leaf's first key: one delete leaves it below half full.
    const int32_t middleFirst = (kLeafCapacity + 1) / 2 + 1;
    remove({middleFirst}, {middleFirst, 0});
    rootPage = readPage(index.rootPageNo());
    ASSERT_EQ(rootPage.view().entryCount(), 2);
    EXPECT_EQ(rootPage.view().childPageNo(0), first);
    EXPECT_EQ(rootPage.view().childPageNo(1), last);
    // The middle leaf's 20 remaining entries join the first leaf's 21, giving 2 * 21 - 1 = 41.
    EXPECT_EQ(readPage(first).view().entryCount(), 2 * ((kLeafCapacity + 1) / 2) - 1);
    EXPECT_EQ(readPage(first).view().nextPageNo(), last);
    EXPECT_EQ(readPage(last).view().prevPageNo(), first);
    EXPECT_TRUE(removed(middle));
    index.checkIntegrity(kSession);
}

// 42 ids give a root with two leaves of 21 entries each.
TEST_F(BTreeTest, RootNodeWithOneChildAbsorbsIt) {
    RecordIndex& index = idIndex();
    addIds(1, kLeafCapacity + 1);
    PageCopy rootPage = readPage(index.rootPageNo());
    const PageNo left = rootPage.view().childPageNo(0);
    const PageNo right = rootPage.view().childPageNo(1);
    // Removing id 42 leaves the right leaf with 20 entries, so it merges into the left leaf. The
    // root is left with one child and takes that child's 41 entries into its own page.
    remove({kLeafCapacity + 1}, {kLeafCapacity + 1, 0});

    rootPage = readPage(index.rootPageNo());
    TreePage root = rootPage.view();
    EXPECT_TRUE(root.isLeaf());
    EXPECT_TRUE(root.isRoot());
    EXPECT_EQ(root.entryCount(), kLeafCapacity);
    EXPECT_EQ(root.prevPageNo(), kNoPage);
    EXPECT_EQ(root.nextPageNo(), kNoPage);
    EXPECT_TRUE(removed(left));
    EXPECT_TRUE(removed(right));
    KeyPath path;
    ASSERT_TRUE(index.tree().first(kSession, path, error::kIndexNoRootSearch));
    // After the root absorbs its child, a path to the first entry passes through a single page.
    EXPECT_EQ(path.depth(), 1);
    index.checkIntegrity(kSession);
}

// Under the default 20 indexed bytes both titles keep the same stored key; their records decide,
// whichever record ID comes first.
TEST_F(BTreeTest, TextsSharingTheirStoredPrefixAreOrderedByTheirRecords) {
    // Both titles share their first 20 characters, so under the default indexed length their
    // stored keys are equal.
    const std::string towers = "The Lord of the Rings: The Two Towers";
    const std::string king = "The Lord of the Rings: The Return of the King";
    // The case is run with each title getting the lower record ID. This shows that the record
    // contents decide the order, not the record IDs.
    for (const bool towersFirst : {true, false}) {
        SCOPED_TRACE(towersFirst ? "Two Towers has the lower record ID" : "Return has the lower record ID");
        makeIndexOn(makeIndex({"Title"}, {"ASC"}, {"NO_CASE"}));
        const RecordId towersId{1, static_cast<uint16_t>(towersFirst ? 0 : 1)};
        const RecordId kingId{1, static_cast<uint16_t>(towersFirst ? 1 : 0)};
        // The read counter is reset, so the next check proves that the second insert had to read a
        // record to break the tie.
        records.reads = 0;
        add({1, towers}, towersId);
        add({2, king}, kingId);
        EXPECT_GT(records.reads, 0);
        // "Return" sorts before "Two", so the King entry comes first in both runs.
        EXPECT_EQ(scan(), (std::vector<RecordId>{kingId, towersId}));
        m_index->checkIntegrity(kSession);
        // The Towers record is second of the two entries, so its record number is 2.
        EXPECT_EQ(m_index->getRecNo(kSession, towersId, makeRecord(fields, {1, towers}).data()), 2);
    }
    // A tie that cannot be broken because the record is gone.
    records.records.clear();
    // The new title shares the same 20-character prefix, so ordering it requires reading stored
    // records that are no longer in the map. The insert fails with the same code that the
    // failing-reader test expects.
    EXPECT_EQ(errorCodeOf([&] { add({3, "The Lord of the Rings: The Fellowship"}, {2, 0}); }), 20170);
}

TEST_F(BTreeTest, NullSortsFirstAscendingAndLastDescending) {
    const struct {
        const char* direction;
        std::vector<RecordId> order;
    } cases[] = {{"ASC", {{2, 0}, {3, 0}, {1, 0}}}, {"DESC", {{1, 0}, {3, 0}, {2, 0}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        makeIndexOn(makeIndex({"Year"}, {c.direction}, {"CASE"}));
        add({1, "a", int16_t(1999)}, {1, 0});
        add({2, "b", std::nullopt}, {2, 0});
        add({3, "c", int16_t(1950)}, {3, 0});
        EXPECT_EQ(scan(), c.order);
        m_index->checkIntegrity(kSession);
    }
}

TEST_F(BTreeTest, RecordNumbersCountFromOneAndStopAtTheEntryCount) {
    RecordIndex& index = idIndex();
    // Setting a record number on an empty index fails with its own code, which differs from the
    // code for a number past the end.
    EXPECT_EQ(errorCodeOf([&] { index.setRecNo(kSession, 1); }), 20074);
    addIds(1, 200);
    EXPECT_EQ(index.getRecNo(kSession, {1, 0}, makeRecord(fields, {1}).data()), 1);
    EXPECT_EQ(index.getRecNo(kSession, {150, 0}, makeRecord(fields, {150}).data()), 150);
    // A record that is not in the index gets -1 rather than an error.
    EXPECT_EQ(index.getRecNo(kSession, {999, 0}, makeRecord(fields, {999}).data()), -1);
    EXPECT_EQ(index.setRecNo(kSession, 200), (RecordId{200, 0}));
    // 200 entries exist, so 200 is the last valid record number and 201 is refused.
    EXPECT_EQ(errorCodeOf([&] { index.setRecNo(kSession, 201); }), 20075);
}

TEST_F(BTreeTest, IntegrityCheckFindsAPageTwiceOnItsPath) {
    RecordIndex& index = idIndex();
    addIds(1, kLeafCapacity + 1);
    const PageNo root = index.rootPageNo();
    // The root's second child is pointed back at the root itself, so a descent meets the root
    // twice.
    changePage(root, [&](TreePage& page) { page.setChildPageNo(1, root); });
    EXPECT_EQ(errorCodeOf([&] { index.checkIntegrity(kSession); }), 20032);
    const std::vector<TreeProblem> problems = structuralProblems();
    ASSERT_FALSE(problems.empty());
    // The structural check reports this first, with the same code that checkIntegrity throws.
    EXPECT_EQ(problems.front().error->code, 20032);
}

// Damage of one kind each to a three-leaf tree; the structural check lists it (without a key
// reference where the fault is one of structure) and the integrity check throws it.
TEST_F(BTreeTest, ChecksReportEachKindOfDamage) {
    // Each case holds a damage function, the code both checks must report, and whether the fault
    // can be found without comparing keys.
    struct Case {
        const char* name;
        // The damage function receives the root and the first two of the three leaves.
        std::function<void(BTreeTest&, PageNo root, PageNo a, PageNo b)> damage;
        int code;
        bool structural;
    };
    const Case cases[] = {
        {"left link",
         [](BTreeTest& t, PageNo, PageNo, PageNo b) { t.changePage(b, [](TreePage& p) { p.setPrevPageNo(kNoPage); }); },
         20033, true},
        {"right link",
         [](BTreeTest& t, PageNo, PageNo a, PageNo) { t.changePage(a, [](TreePage& p) { p.setNextPageNo(kNoPage); }); },
         20034, true},
        {"count past the page",
         [](BTreeTest& t, PageNo, PageNo a, PageNo) { t.changePage(a, [](TreePage& p) { p.setEntryCount(5000); }); },
         20029, true},
        {"child outside the file",
         [](BTreeTest& t, PageNo root, PageNo, PageNo) {
             // 1 << 30 is used as a page number beyond the file's pages.
             t.changePage(root, [](TreePage& p) { p.setChildPageNo(1, 1 << 30); });
         },
         20029, true},
        {"leaf keys swapped",
         [](BTreeTest& t, PageNo, PageNo a, PageNo) {
             // Swapping the first two keys of a leaf breaks key order without changing any link or
             // count.
             t.changePage(a, [](TreePage& p) {
                 std::vector<uint8_t> key(p.key(0), p.key(0) + p.keySize());
                 std::memcpy(p.key(0), p.key(1), static_cast<size_t>(p.keySize()));
                 std::memcpy(p.key(1), key.data(), key.size());
             });
         },
         20028, false},
        {"separator above its child",
         [](BTreeTest& t, PageNo root, PageNo, PageNo) { t.changePage(root, [](TreePage& p) { p.key(1)[1] = 0x7F; }); },
         20031, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a fresh index of 63 ids, which gives three leaves.
        RecordIndex& index = idIndex();
        addIds(1, 3 * ((kLeafCapacity + 1) / 2));
        // The undamaged tree must pass a full check first, so that any problem found later comes
        // from the damage.
        EXPECT_TRUE(structuralProblems(&index.keyRef()).empty());
        PageCopy rootPage = readPage(index.rootPageNo());
        c.damage(*this, index.rootPageNo(), rootPage.view().childPageNo(0), rootPage.view().childPageNo(1));
        // Structural faults are checked with no key reference, which proves they are found without
        // key comparison. Key-order faults need the reference.
        const std::vector<TreeProblem> problems = structuralProblems(c.structural ? nullptr : &index.keyRef());
        ASSERT_FALSE(problems.empty());
        EXPECT_EQ(problems.front().error->code, c.code) << problems.front().text;
        EXPECT_EQ(errorCodeOf([&] { index.checkIntegrity(kSession); }), c.code);
        // Cancels the session's uncommitted changes, the damage included, before the next case
        // builds its own index.
        pages->cancelChanges(kSession);
    }
}

// A full root that lost its root flag would be split as an ordinary page with no parent.
TEST_F(BTreeTest, SplitOfARootWithoutItsFlagIsRefused) {
    RecordIndex& index = idIndex();
    // 41 ids fill the root leaf exactly, so the next insert must split it.
    addIds(1, kLeafCapacity);
    changePage(index.rootPageNo(), [](TreePage& page) { page.setRoot(false); });
    // Inserting id 42 triggers the split, which is refused with an error instead of being carried
    // out.
    EXPECT_EQ(errorCodeOf([&] { addIds(kLeafCapacity + 1, kLeafCapacity + 1); }), 20029);
    EXPECT_FALSE(structuralProblems().empty());
}

// Random bytes of random tree pages changed: every check and operation ends in an engine error
// or a result, never in a crash, a hang or another exception. Rolling back restores the tree.
TEST_F(BTreeTest, DamagedPagesEndInErrorsNotCrashes) {
    // The index has two parts with mixed directions and case rules, and only 6 indexed title
    // bytes. Many titles therefore tie in their stored keys and force record reads.
    RecordIndex& index = makeIndexOn(makeIndex({"Title", "Id"}, {"ASC", "DESC"}, {"NO_CASE", "CASE"}, 6));
    for (int i = 0; i < 600; ++i)
        add({i % 50, "Film " + std::to_string(i % 97)}, {i, 0});
    // The tree is committed, so cancelChanges in each round returns to exactly this state.
    pages->applyChanges(kSession);
    const std::vector<RecordId> committed = scan();
    const PageNo firstPage = index.rootPageNo();
    const PageNo pageCount = pages->getPageCount();
    std::mt19937 random(99);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        for (int change = 0; change < 1 + static_cast<int>(random() % 3); ++change) {
            // Damage is aimed at pages from the root's page number up to the end of the file.
            const PageNo pageNo = firstPage + static_cast<PageNo>(random() % (pageCount - firstPage));
            PageGuard guard = pages->getPage(kSession, pageNo, false, kAnyPageType);
            // Half of the changes fall within the first 24 bytes of a page's data area, and the
            // rest anywhere in it.
            const int at = static_cast<int>(random() % (random() % 2 ? 24 : guard->dataSize()));
            guard->data()[at] = static_cast<uint8_t>(random());
            guard->setDirty(true);
        }
        // Engine exceptions are expected and ignored. Any other std::exception counts as a test
        // failure.
        const auto engineErrorsOnly = [&](auto&& action) {
            try {
                action();
            } catch (const Exception&) {
            } catch (const std::exception& e) {
                ADD_FAILURE() << "not an engine error: " << e.what();
            }
        };
        engineErrorsOnly([&] { structuralProblems(); });
        engineErrorsOnly([&] { structuralProblems(&index.keyRef()); });
        engineErrorsOnly([&] { index.checkIntegrity(kSession); });
        engineErrorsOnly([&] {
            KeyPath path;
            int steps = 0;
            // The walk is capped at 5000 steps, so damaged leaf links that form a loop cannot hang
            // the test.
            for (bool more = index.tree().first(kSession, path, error::kIndexNoRootSearch); more && steps < 5000;
                 more = index.tree().next(kSession, path))
                ++steps;
        });
        engineErrorsOnly([&] { index.entryCount(kSession); });
        engineErrorsOnly([&] { index.setRecNo(kSession, 300); });
        engineErrorsOnly([&] { add({7, "Film 7"}, {1000 + round, 0}); });
        engineErrorsOnly([&] { remove({3, "Film 3"}, {3 * 97 % 600, 0}); });
        engineErrorsOnly([&] { index.empty(kSession); });
        // A separate BTree object is opened on the root page so the drop runs over the damaged
        // pages directly.
        engineErrorsOnly([&] { BTree(*pages, index.keyRef(), firstPage).drop(kSession, error::kIndexNoRootDrop); });
        pages->cancelChanges(kSession);
        // Removes the record that this round's insert put into the map. The map then matches the
        // committed tree again.
        records.records.erase(recordKey({1000 + round, 0}));
        // After the rollback the tree must give the committed scan, so each round starts from an
        // undamaged tree.
        ASSERT_EQ(scan(), committed);
    }
}

TEST_F(BTreeTest, DamagedPageIndexEndsInErrorsNotCrashes) {
    // The second argument, 20, bounds each page's counter; the per-page counts used below run from
    // 1 to 20.
    RecordPageIndex index(*pages, 20);
    const PageNo firstPage = index.createRoot(kSession);
    // Only even page numbers are added, with counts of 1 + page % 20.
    for (PageNo page = 0; page < 3000; page += 2)
        index.addToPage(kSession, page, 1 + page % 20);
    pages->applyChanges(kSession);
    // The committed total is kept to check that each rollback restores the counters.
    const int64_t total = index.counterSum(kSession);
    const PageNo pageCount = pages->getPageCount();
    std::mt19937 random(41);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        {
            const PageNo pageNo = firstPage + static_cast<PageNo>(random() % (pageCount - firstPage));
            PageGuard guard = pages->getPage(kSession, pageNo, false, kAnyPageType);
            // As in the tree test, the changed byte falls half the time within the first 24 bytes
            // of the data area.
            guard->data()[random() % (random() % 2 ? 24 : guard->dataSize())] = static_cast<uint8_t>(random());
            guard->setDirty(true);
        }
        const auto engineErrorsOnly = [&](auto&& action) {
            try {
                action();
            } catch (const Exception&) {
            } catch (const std::exception& e) {
                ADD_FAILURE() << "not an engine error: " << e.what();
            }
        };
        engineErrorsOnly([&] { index.checkIntegrity(kSession); });
        engineErrorsOnly([&] { TreeCheck(*pages, kSession, -1, PageKeyRef::kRefSize).run(firstPage); });
        // The count is checked against the committed total, which fails whenever damage changed a
        // counter.
        engineErrorsOnly([&] { index.checkRecordCount(kSession, total); });
        engineErrorsOnly([&] { index.findPageWithRoom(kSession, 1); });
        engineErrorsOnly([&] { index.addToPage(kSession, 1001, 3); });
        engineErrorsOnly([&] { index.removeFromPage(kSession, 1000, 1, -1); });
        engineErrorsOnly([&] {
            PageNo page;
            int32_t position;
            index.recordAtNumber(kSession, total / 2, page, position);
        });
        // Page 2000 is one of the even pages added above.
        engineErrorsOnly([&] { index.recordNumberOf(kSession, 2000, 1); });
        pages->cancelChanges(kSession);
        // The sum of counters after cancelChanges must equal the committed total again.
        ASSERT_EQ(index.counterSum(kSession), total);
    }
}

TEST_F(BTreeTest, KeyReferenceNeedsIndexableFields) {
    // Neither field can be used in a key: Rating and Cover each fail with their own code.
    EXPECT_EQ(errorCodeOf([&] { RecordKeyRef(*makeIndex({"Rating"}, {"ASC"}, {"CASE"}), fields, nullptr); }), 20043);
    EXPECT_EQ(errorCodeOf([&] { RecordKeyRef(*makeIndex({"Cover"}, {"ASC"}, {"CASE"}), fields, nullptr); }), 20295);
    // Title (61 bytes in memory) keeps 20 bytes and two pad bytes; Year 3 bytes whole.
    RecordKeyRef key(*makeIndex({"Title", "Year"}, {"ASC", "DESC"}, {"NO_CASE", "CASE"}), fields, nullptr);
    // The stored Title part is one leading byte, 20 indexed bytes and 2 pad bytes, which makes 23.
    // The Year part of 3 bytes follows at offset 23.
    EXPECT_EQ(key.storedKeySize(), 23 + 3);
    EXPECT_EQ(key.fullKeySize(), 62 + 3);
    EXPECT_EQ(key.parts()[1].storedOffset, 23);
    EXPECT_EQ(key.parts()[0].truncationPad, 2);
}

// A key of 110 bytes leaves room for three leaf entries in a 512-byte page, one of 160 bytes for two.
TEST_F(BTreeTest, KeysTooLongForAPageAreRefused) {
    // A single 400-byte text field allows indexed lengths far beyond what a page can hold.
    FieldDefs wide;
    FieldDef& field = wide.createAndAdd();
    field.setName("Plot");
    field.setDataType(ColumnType::String, 400);
    wide.calculateOffsets();
    // A key is one leading byte, the indexed bytes and two pad bytes. So 107 indexed bytes give a
    // 110-byte key, which is accepted, and 157 give 160 bytes, which is refused.
    for (const auto& [indexedBytes, code] : {std::pair{107, 0}, std::pair{157, 20056}}) {
        SCOPED_TRACE(indexedBytes);
        auto definition = makeIndex({"Plot"}, {"ASC"}, {"CASE"}, indexedBytes);
        EXPECT_EQ(errorCodeOf([&] { RecordIndex(*pages, *definition, wide, &records); }), code);
    }
}

TEST_F(BTreeTest, TextIsCutAtACharacterBoundary) {
    // With 4 indexed bytes, the stored key is 1 + 4 + 2 = 7 bytes.
    RecordKeyRef key(*makeIndex({"Title"}, {"ASC"}, {"CASE"}, 4), fields, nullptr);
    std::vector<uint8_t> stored(static_cast<size_t>(key.storedKeySize()));
    // "Zooë" is five bytes: four bytes would end inside the "ë".
    key.makeStoredKey(makeRecord(fields, {1, "Zoo\xC3\xAB"}).data(), stored.data());
    // Only "Zoo" is kept, and the bytes after it are zero.
    EXPECT_EQ(stored, (std::vector<uint8_t>{0, 'Z', 'o', 'o', 0, 0, 0}));
    // Here the four bytes end exactly after the two-byte character, so all four are kept.
    key.makeStoredKey(makeRecord(fields, {1, "Zo\xC3\xAB!"}).data(), stored.data());
    EXPECT_EQ(stored, (std::vector<uint8_t>{0, 'Z', 'o', 0xC3, 0xAB, 0, 0}));
}

TEST_F(BTreeTest, DeleteAndUpdateReportMissingEntries) {
    RecordIndex& index = idIndex();
    const std::vector<uint8_t> five = makeRecord(fields, {5});
    const std::vector<uint8_t> six = makeRecord(fields, {6});
    // Deleting from an empty tree fails with one code; deleting a missing key from a populated
    // tree fails with another.
    EXPECT_EQ(errorCodeOf([&] { index.deleteKey(kSession, five.data(), {5, 0}); }), 20025);
    addIds(1, 3);
    EXPECT_EQ(errorCodeOf([&] { index.deleteKey(kSession, five.data(), {5, 0}); }), 20027);
    // Updating an entry that does not exist fails as well.
    EXPECT_EQ(errorCodeOf([&] { index.updateKey(kSession, five.data(), six.data(), {5, 0}, 1); }), 20250);
    // Phase 1 then phase 0 moves the entry; equal keys leave the tree alone.
    const std::vector<uint8_t> three = makeRecord(fields, {3});
    // The phase 1 call followed by the phase 0 call moves the entry from key 3 to key 6.
    index.updateKey(kSession, three.data(), six.data(), {3, 0}, 1);
    index.updateKey(kSession, three.data(), six.data(), {3, 0}, 0);
    // The old and new keys are equal here, so the entry remains where it is.
    index.updateKey(kSession, six.data(), six.data(), {3, 0}, 1);
    // The remaining keys are 1, 2 and 6, so the moved entry is record number 3.
    EXPECT_EQ(index.getRecNo(kSession, {3, 0}, six.data()), 3);
    EXPECT_EQ(index.getRecNo(kSession, {3, 0}, three.data()), -1);

    RecordIndex unbuilt(*pages, *makeIndex({"Id"}, {"ASC"}, {"CASE"}), fields, &records);
    EXPECT_EQ(errorCodeOf([&] { unbuilt.insertKey(kSession, five.data(), {5, 0}); }), 20119);
    EXPECT_EQ(errorCodeOf([&] { unbuilt.deleteKey(kSession, five.data(), {5, 0}); }), 20120);
    EXPECT_EQ(errorCodeOf([&] { unbuilt.drop(kSession); }), 20124);
}

TEST_F(BTreeTest, NavigationWalksTheIndexBothWays) {
    RecordIndex& index = idIndex();
    std::vector<RecordId> ids;
    // The keys are i % 100, so every key from 0 to 99 occurs three times. Ids are inserted in
    // descending order, so the index has to order the record IDs among equal keys itself.
    for (int i = 300; i >= 1; --i) {
        add({i % 100}, {i, 0});
    }
    const std::vector<RecordId> order = scan();
    std::vector<uint8_t> record(static_cast<size_t>(fields.memoryRecordSize()));
    IndexPositionCache cache;
    NavigateRequest request{NavigationDirection::Next, true, false, {}, record};
    std::vector<RecordId> seen;
    // Next is repeated until it stops finding entries, and that end is flagged as eof.
    while (index.navigate(kSession, request, 1, cache) == NavigationResult::Found)
        seen.push_back(request.recordId);
    EXPECT_TRUE(request.eof);
    EXPECT_EQ(seen, order);

    // Backwards from the end, half of the moves without the cache (a new table version).
    request.mode = NavigationDirection::Prior;
    seen.clear();
    int version = 1;
    while (index.navigate(kSession, request, version, cache) == NavigationResult::Found) {
        seen.push_back(request.recordId);
        // The version goes up after every odd-numbered move. The cache is therefore stale for half
        // of the steps.
        version += static_cast<int>(seen.size() % 2);
    }
    EXPECT_TRUE(request.bof);
    std::reverse(seen.begin(), seen.end());
    EXPECT_EQ(seen, order);

    request.mode = NavigationDirection::Current;
    // Current is refused by navigate with its own code.
    EXPECT_EQ(errorCodeOf([&] { index.navigate(kSession, request, 1, cache); }), 20053);
    RecordIndex unbuilt(*pages, *makeIndex({"Id"}, {"ASC"}, {"CASE"}), fields, &records);
    request.mode = NavigationDirection::Next;
    // Navigating an index that was never built fails with a code of its own.
    EXPECT_EQ(errorCodeOf([&] { unbuilt.navigate(kSession, request, 1, cache); }), 20123);
}

TEST_F(BTreeTest, NavigationByKeyFindsTheNeighboursOfAVanishedRecord) {
    RecordIndex& index = idIndex();
    addIds(1, 100);
    // The record buffer keeps key 50 even though the entry is removed next.
    std::vector<uint8_t> record = makeRecord(fields, {50});
    remove({50}, {50, 0});
    IndexPositionCache cache;
    NavigateRequest request{NavigationDirection::Next, false, false, {50, 0}, record};
    // Navigating by record ID cannot find a removed entry. Navigating by key can still find its
    // neighbours.
    EXPECT_EQ(index.navigate(kSession, request, 1, cache), NavigationResult::NotFound);
    ASSERT_EQ(index.navigateByKey(kSession, request, 1, cache), NavigationResult::Found);
    // Record 51 is the next entry after the missing key 50.
    EXPECT_EQ(request.recordId, (RecordId{51, 0}));
    // The request's span stays on `record`'s buffer: refill it in place.
    const auto refill = [&](int32_t id) {
        const std::vector<uint8_t> fresh = makeRecord(fields, {id});
        std::copy(fresh.begin(), fresh.end(), record.begin());
    };
    refill(50);
    request.mode = NavigationDirection::Prior;
    ASSERT_EQ(index.navigateByKey(kSession, request, 1, cache), NavigationResult::Found);
    EXPECT_EQ(request.recordId, (RecordId{49, 0}));
    refill(0);
    // No key is below 0, so a Prior move from key 0 lands before the first entry.
    EXPECT_EQ(index.navigateByKey(kSession, request, 1, cache), NavigationResult::BeforeFirst);
}

TEST_F(BTreeTest, UniqueIndexesRefuseAKeyTheyHold) {
    auto definition = makeIndex({"Title"}, {"ASC"}, {"NO_CASE"});
    definition->setUnique(true);
    RecordIndex& index = makeIndexOn(std::move(definition));
    const std::string title = "The Lord of the Rings: The Two Towers";
    add({1, title}, {1, 0});
    // The index is case-insensitive, so the upper-case title collides with the stored one.
    EXPECT_FALSE(index.isKeyUnique(kSession, makeRecord(fields, {9, "THE LORD OF THE RINGS: THE TWO TOWERS"}).data()));
    EXPECT_TRUE(index.isKeyUnique(kSession, makeRecord(fields, {9, "The Lord of the Rings: The Return"}).data()));
    // The old and new records have the same title, so the only match is the record's own entry.
    // The key counts as unique for the update.
    EXPECT_TRUE(index.isKeyUniqueForUpdate(kSession, makeRecord(fields, {1, title}).data(),
                                           makeRecord(fields, {2, title}).data()));
    add({2, "Alien"}, {2, 0});
    // Changing Alien's title to one that another record already holds is refused.
    EXPECT_FALSE(index.isKeyUniqueForUpdate(kSession, makeRecord(fields, {2, "Alien"}).data(),
                                            makeRecord(fields, {2, title}).data()));

    // idIndex replaces the unique index with a plain one on Id.
    RecordIndex& plain = idIndex();
    add({1}, {1, 0});
    // A non-unique index reports that a key is unique even when that key is already held.
    EXPECT_TRUE(plain.isKeyUnique(kSession, makeRecord(fields, {1}).data()));
}

TEST_F(BTreeTest, NumbersAndFractionsFollowTheEntries) {
    RecordIndex& index = idIndex();
    addIds(1, 2000);
    KeyPath path;
    double fraction = -1;
    int64_t number = 0;
    for (bool more = index.tree().first(kSession, path, error::kIndexNoRootSearch); more;
         more = index.tree().next(kSession, path)) {
        // Fractions must rise strictly and stay below 1 from one entry to the next.
        ASSERT_GT(path.fraction(), fraction);
        ASSERT_LT(path.fraction(), 1.0);
        fraction = path.fraction();
        ASSERT_GT(index.tree().numberOf(path), number);
        number = index.tree().numberOf(path);
        KeyPath back;
        // gotoNumber with an entry's number must return exactly the path that reached that entry.
        ASSERT_TRUE(index.gotoNumber(kSession, back, number));
        ASSERT_EQ(back, path);
    }
    // 2000 entries exist, so the number 2001 is past the end.
    EXPECT_FALSE(index.gotoNumber(kSession, path, number + 1));
    // Paths order by their entry numbers; paths of different shapes are refused.
    KeyPath firstPath, secondPath;
    index.tree().first(kSession, firstPath, error::kIndexNoRootSearch);
    secondPath = firstPath;
    index.tree().next(kSession, secondPath);
    EXPECT_EQ(BTree::comparePaths(firstPath, secondPath), -1);
    EXPECT_EQ(BTree::comparePaths(secondPath, firstPath), 1);
    EXPECT_EQ(BTree::comparePaths(firstPath, firstPath), 0);
    KeyPath shorter = firstPath;
    shorter.truncate(1);
    // A path cut to a different depth cannot be compared.
    EXPECT_EQ(errorCodeOf([&] { BTree::comparePaths(shorter, firstPath); }), 20051);
    KeyPath elsewhere = firstPath;
    elsewhere.leaf().pageNo += 1;
    // Paths with different leaf pages at the same depth are refused with another code.
    EXPECT_EQ(errorCodeOf([&] { BTree::comparePaths(elsewhere, firstPath); }), 20052);
    // Counting a range walks only the leaves between its ends.
    const struct {
        int32_t low, high;
        int64_t count;
    } ranges[] = {{100, 1700, 1601}, {1, 2000, 2000}, {0, 5000, 2000},
                  {1500, 1500, 1},   {1800, 1700, 0}, {2500, 3000, 0}};
    for (const auto& range : ranges) {
        std::vector<uint8_t> low(5), high(5);
        index.keyRef().makeStoredKey(makeRecord(fields, {range.low}).data(), low.data());
        index.keyRef().makeStoredKey(makeRecord(fields, {range.high}).data(), high.data());
        KeyPath from, to;
        index.tree().lowerBound(kSession, {low.data()}, from, error::kIndexNoRootSearch);
        index.tree().upperBound(kSession, {high.data()}, to, error::kIndexNoRootSearch);
        EXPECT_EQ(index.tree().countBetween(kSession, from, to), range.count) << range.low << ".." << range.high;
    }
    // (0.5 - 0.2) * 100 = 30. Crossed fractions give 0, and fractions beyond 0..1 give the whole
    // count of 100.
    EXPECT_EQ(RecordIndex::estimateRangeCount(0.2, 0.5, 100), 30);
    EXPECT_EQ(RecordIndex::estimateRangeCount(0.5, 0.2, 100), 0);
    EXPECT_EQ(RecordIndex::estimateRangeCount(-1, 2, 100), 100);
}

TEST_F(BTreeTest, FindsTheNearestEntryForEachCondition) {
    RecordIndex& index = idIndex();
    // Keys run from 10 to 500 in steps of 10. Each record ID uses the key as its page number, so a
    // found entry can be checked by that page number.
    for (int i = 10; i <= 500; i += 10)
        add({i}, {i, 0});
    const struct {
        int32_t key;
        SearchCondition condition;
        int32_t expected;  // 0: none
    } cases[] = {
        {250, SearchCondition::Equal, 250},          {255, SearchCondition::Equal, 0},
        {250, SearchCondition::Less, 240},           {10, SearchCondition::Less, 0},
        {250, SearchCondition::LessOrEqual, 250},    {255, SearchCondition::LessOrEqual, 250},
        {250, SearchCondition::Greater, 260},        {500, SearchCondition::Greater, 0},
        {250, SearchCondition::GreaterOrEqual, 250}, {5, SearchCondition::GreaterOrEqual, 10},
        {999, SearchCondition::LessOrEqual, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " condition " + std::to_string(static_cast<int>(c.condition)));
        std::vector<uint8_t> key(static_cast<size_t>(index.keyRef().storedKeySize()));
        index.keyRef().makeStoredKey(makeRecord(fields, {c.key}).data(), key.data());
        KeyPath path;
        const bool found = index.tree().find(kSession, {key.data()}, c.condition, path, error::kIndexNoRootSearch);
        // An expected value of 0 means no entry meets the condition.
        ASSERT_EQ(found, c.expected != 0);
        if (found) {
            uint8_t ref[RecordId::kStoredSize];
            index.tree().readEntry(kSession, path, nullptr, ref);
            EXPECT_EQ(RecordId::load(ref).pageNo, c.expected);
        }
    }
}

// Ranges over (Year descending, Id ascending), bounded on one or both columns, against a filter
// of the films in index order.
TEST_F(BTreeTest, RangesAreWalkedCountedAndEstimated) {
    // The first index part is descending, so "greater" means later in index order, which is an
    // earlier year.
    RecordIndex& index = makeIndexOn(makeIndex({"Year", "Id"}, {"DESC", "ASC"}, {"CASE", "CASE"}));
    std::mt19937 random(8);
    std::vector<std::pair<Film, RecordId>> films;
    for (int i = 0; i < 2000; ++i) {
        // Ids are drawn from 0 to 99, so some films share both year and id. Those films are
        // separated only by their record IDs.
        films.push_back({{static_cast<int32_t>(random() % 100), "", int16_t(1950 + random() % 50)}, {i, 0}});
        add(films.back().first, films.back().second);
    }
    // Returns the order of two films in the index: a negative result means a comes first, which is
    // a later year or, within a year, a lower id. With parts equal to 1, only the year is
    // compared.
    auto compare = [](const Film& a, const Film& b, int parts) {
        if (*a.year != *b.year)
            return *a.year > *b.year ? -1 : 1;
        if (parts == 1 || *a.id == *b.id)
            return 0;
        return *a.id < *b.id ? -1 : 1;
    };
    // Record IDs break ties in the sort, matching the index's order for equal keys.
    std::sort(films.begin(), films.end(), [&](const auto& a, const auto& b) {
        const int result = compare(a.first, b.first, 2);
        return result != 0 ? result < 0 : compareRecordIds(a.second, b.second) < 0;
    });
    // Applies a bound condition to a film's position in index order, not to the raw year value.
    auto meets = [&](const Film& film, SearchCondition condition, const Film& bound, int parts) {
        const int result = compare(film, bound, parts);
        switch (condition) {
            case SearchCondition::Greater:
                return result > 0;
            case SearchCondition::GreaterOrEqual:
                return result >= 0;
            case SearchCondition::Less:
                return result < 0;
            case SearchCondition::LessOrEqual:
                return result <= 0;
            default:
                return result == 0;
        }
    };
    struct End {
        SearchCondition condition;
        Film film;
        int parts;
    };
    const struct {
        const char* name;
        std::optional<End> lower, upper;
    } cases[] = {
        {"years 1990 down to 1980", End{SearchCondition::GreaterOrEqual, {0, "", 1990}, 1},
         End{SearchCondition::LessOrEqual, {0, "", 1980}, 1}},
        {"after (1990, 50)", End{SearchCondition::Greater, {50, "", 1990}, 2}, std::nullopt},
        {"before 1995", std::nullopt, End{SearchCondition::Less, {0, "", 1995}, 1}},
        {"bounds crossed", End{SearchCondition::GreaterOrEqual, {0, "", 1980}, 1},
         End{SearchCondition::LessOrEqual, {0, "", 1990}, 1}},
        {"everything", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> lowerRecord, upperRecord;
        RangeBound lower, upper;
        if (c.lower) {
            lowerRecord = makeRecord(fields, c.lower->film);
            lower = {c.lower->condition, lowerRecord.data(), c.lower->parts};
        }
        if (c.upper) {
            upperRecord = makeRecord(fields, c.upper->film);
            upper = {c.upper->condition, upperRecord.data(), c.upper->parts};
        }
        std::vector<RecordId> expected;
        for (const auto& [film, id] : films) {
            if ((!c.lower || meets(film, c.lower->condition, c.lower->film, c.lower->parts)) &&
                (!c.upper || meets(film, c.upper->condition, c.upper->film, c.upper->parts)))
                expected.push_back(id);
        }
        const RangeBound* lowerEnd = c.lower ? &lower : nullptr;
        const RangeBound* upperEnd = c.upper ? &upper : nullptr;
        std::vector<RecordId> forward, backward;
        index.walkRange(kSession, lowerEnd, upperEnd, true, [&](const RecordId& id) {
            forward.push_back(id);
            return true;
        });
        index.walkRange(kSession, lowerEnd, upperEnd, false, [&](const RecordId& id) {
            backward.push_back(id);
            return true;
        });
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(forward, expected);
        EXPECT_EQ(backward, expected);
        EXPECT_EQ(index.countRange(kSession, lowerEnd, upperEnd), static_cast<int64_t>(expected.size()));
        // A callback that returns false stops the walk after the first entry. The call then yields
        // 1, or 0 for an empty range.
        EXPECT_EQ(index.walkRange(kSession, lowerEnd, upperEnd, true, [](const RecordId&) { return false; }),
                  expected.empty() ? 0 : 1);
        // An estimate needs both ends of the range; only non-empty ranges are tested.
        if (c.lower && c.upper && !expected.empty()) {
            const int64_t estimate = RecordIndex::estimateRangeCount(index.boundFraction(kSession, lower),
                                                                     index.boundFraction(kSession, upper), 2000);
            // The estimate from bound fractions must lie within a factor of two of the true count.
            EXPECT_GT(estimate, static_cast<int64_t>(expected.size()) / 2);
            EXPECT_LT(estimate, static_cast<int64_t>(expected.size()) * 2);
        }
    }

    // DISTINCT over the year leaves out all but the first film of each year.
    std::vector<RecordId> repeated;
    // Over the first part only, every entry whose year matches the entry before it is reported as
    // a repeat.
    index.forEachRepeatedKey(kSession, 1, [&](const RecordId& id) { repeated.push_back(id); });
    std::vector<RecordId> expected;
    for (size_t i = 1; i < films.size(); ++i) {
        if (*films[i].first.year == *films[i - 1].first.year)
            expected.push_back(films[i].second);
    }
    EXPECT_EQ(repeated, expected);
}

TEST_F(BTreeTest, RollbackInTheMiddleOfSplitsLeavesTheCommittedTree) {
    RecordIndex& index = idIndex();
    addIds(1, 500);
    // Commits 500 entries as the state that rollback must return to.
    pages->applyChanges(kSession);
    const std::vector<RecordId> committed = scan();
    const PageNo root = index.rootPageNo();
    for (int i = 0; i < 3000; ++i)
        add({(i * 7919) % 1000}, {1000 + i, 0});
    for (int i = 1; i <= 500; i += 3)
        remove({i}, {i, 0});
    pages->cancelChanges(kSession);
    // The root page number must also survive the rollback.
    EXPECT_EQ(index.rootPageNo(), root);
    EXPECT_EQ(scan(), committed);
    index.checkIntegrity(kSession);
    EXPECT_TRUE(structuralProblems(&index.keyRef()).empty());
    // Further inserts after the rollback must still work on the restored tree.
    addIds(501, 600);
    index.checkIntegrity(kSession);
}

// A record that cannot be read stops a run of inserts (and their splits) part way; rolling the session
// back restores the committed tree.
TEST_F(BTreeTest, InsertFailingMidwayIsUndoneByRollback) {
    // Wraps the record map and lets only a set number of reads succeed. After that, each read
    // returns false.
    struct FailingRecords : RecordKeySource {
        RecordMap& records;
        int64_t readsLeft = 0;
        explicit FailingRecords(RecordMap& map) : records(map) {}
        bool readRecord(int32_t sessionId, const RecordId& id, std::vector<uint8_t>& record) override {
            return readsLeft-- > 0 && records.readRecord(sessionId, id, record);
        }
    } failing(records);
    // With 4 indexed bytes, every title "Same N" stores the same key "Same". Each insert among
    // these equal keys needs record reads to find its place.
    m_definition = makeIndex({"Title"}, {"ASC"}, {"NO_CASE"}, 4);
    m_index = std::make_unique<RecordIndex>(*pages, *m_definition, fields, &failing);
    m_index->build(kSession, *m_definition, nullptr);
    failing.readsLeft = INT64_MAX;
    for (int i = 0; i < 400; ++i)
        add({i, "Same " + std::to_string(i % 37)}, {i, 0});
    pages->applyChanges(kSession);
    const std::vector<RecordId> committed = scan();
    // 5000 reads run out during the second batch, while splits are in progress.
    failing.readsLeft = 5000;
    EXPECT_EQ(errorCodeOf([&] {
                  for (int i = 400; i < 5000; ++i)
                      add({i, "Same " + std::to_string(i % 37)}, {i, 0});
              }),
              20170);
    pages->cancelChanges(kSession);
    // Reads are allowed again, so the scan and the integrity check can read records.
    failing.readsLeft = INT64_MAX;
    EXPECT_EQ(scan(), committed);
    m_index->checkIntegrity(kSession);
}

TEST_F(BTreeTest, BuildIndexesEveryRecordOfTheScanner) {
    struct Scanner : RecordScanner {
        const FieldDefs& fields;
        int next = 0;
        explicit Scanner(const FieldDefs& f) : fields(f) {}
        bool nextRecord(std::vector<uint8_t>& record, RecordId& id) override {
            // The scanner yields 500 records in total.
            if (next == 500)
                return false;
            // 7 and 500 share no factor, so (next * 7) % 500 covers every key from 0 to 499
            // exactly once.
            record = makeRecord(fields, {(next * 7) % 500});
            id = {next++, 0};
            return true;
        }
    } scanner(fields);
    auto definition = makeIndex({"Id"}, {"ASC"}, {"CASE"});
    RecordIndex index(*pages, *definition, fields, &records);
    // Building from the scanner must also record the root page in the definition.
    index.build(kSession, *definition, &scanner);
    EXPECT_EQ(definition->rootPageNo(), index.rootPageNo());
    EXPECT_EQ(index.entryCount(kSession), 500);
    // Record number 1 is key 0, which the scanner produced first with record ID (0, 0).
    EXPECT_EQ(index.setRecNo(kSession, 1), (RecordId{0, 0}));
    index.checkIntegrity(kSession);
}

// Temporary indexes live in the pages of an in-memory or temporary manager, whose pages have no
// header; a temporary manager kept to 8 pages in memory moves the rest to its file.
TEST(BTreeManagersTest, TreesWorkInMemoryAndTemporaryPages) {
    FieldDefs fields;
    setUpFilmFields(fields);
    std::vector<std::unique_ptr<PageManager>> managers;
    managers.push_back(std::make_unique<MemoryPageManager>());
    // Only 8 pages stay in memory, so 3000 entries force most tree pages out to the temporary
    // file.
    managers.push_back(std::make_unique<TemporaryPageManager>(false, 8));
    for (auto& manager : managers) {
        RecordMap records;
        auto definition = makeIndex({"Year", "Title"}, {"DESC", "ASC"}, {"CASE", "NO_CASE"}, 5);
        RecordIndex index(*manager, *definition, fields, &records);
        index.build(kSession, *definition, nullptr);
        std::mt19937 random(3);
        std::vector<std::pair<Film, RecordId>> films;
        for (int i = 0; i < 3000; ++i) {
            films.push_back({{i, "Title " + std::to_string(random() % 300), int16_t(1950 + random() % 50)}, {i, 0}});
            // Each record is stored in the map before its key is inserted, so tie-breaking reads
            // on the title can find it.
            records.records[recordKey(films.back().second)] = makeRecord(fields, films.back().first);
            index.insertKey(kSession, records.records[recordKey(films.back().second)].data(), films.back().second);
        }
        manager->applyChanges(kSession);
        // Deleting every even index removes half of the 3000 entries, which leaves 1500.
        for (size_t i = 0; i < films.size(); i += 2)
            index.deleteKey(kSession, makeRecord(fields, films[i].first).data(), films[i].second);
        index.checkIntegrity(kSession);
        // The tree check is given the manager in use, so it reads pages through whichever kind of
        // manager holds the tree.
        TreeCheck check(*manager, kSession, -1, RecordKeyRef::kRefSize, &index.keyRef());
        const TreeCheckReport report = check.run(index.rootPageNo());
        EXPECT_TRUE(report.problems.empty());
        // The checker's own count must agree with the index's count.
        EXPECT_EQ(report.entryCount, 1500);
        EXPECT_EQ(index.entryCount(kSession), 1500);
        manager->applyChanges(kSession);
    }
}

TEST_F(BTreeTest, EmptyKeepsTheRootAndDropFreesIt) {
    RecordIndex& index = idIndex();
    addIds(1, 500);
    const PageNo root = index.rootPageNo();
    pages->applyChanges(kSession);
    // Empty keeps the root page and frees every other page the 500 entries used.
    index.empty(kSession);
    EXPECT_EQ(index.rootPageNo(), root);
    EXPECT_TRUE(scan().empty());
    EXPECT_FALSE(removed(root));
    // 500 entries span more than ten leaves, so emptying frees more than ten pages.
    EXPECT_GT(pages->session(kSession)->removedPages.size(), 10u);
    addIds(1, 100);
    index.drop(kSession);
    EXPECT_EQ(index.rootPageNo(), kNoPage);
    EXPECT_TRUE(removed(root));
    // After a drop, the index behaves as if it had never been built.
    EXPECT_EQ(errorCodeOf([&] { index.insertKey(kSession, makeRecord(fields, {1}).data(), {1, 0}); }), 20119);
}

TEST_F(BTreeTest, PageIndexCountersAndTheirErrors) {
    RecordPageIndex records(*pages, 10);
    // Adding before createRoot is refused.
    EXPECT_EQ(errorCodeOf([&] { records.addToPage(kSession, 5, 1); }), 20293);
    records.createRoot(kSession);
    EXPECT_EQ(records.findPageWithRoom(kSession, 1), kNoPage);
    records.addToPage(kSession, 5, 10);
    records.addToPage(kSession, 7, 4);
    records.addToPage(kSession, 9, 10);
    // The last leaf is searched from its end: page 9 is full, page 7 has room.
    EXPECT_EQ(records.findPageWithRoom(kSession, 1), 7);
    // Page 5 already holds 10, so adding one more would pass the limit.
    EXPECT_EQ(errorCodeOf([&] { records.addToPage(kSession, 5, 1); }), 20106);
    EXPECT_EQ(errorCodeOf([&] { records.removeFromPage(kSession, 6, 1, -1); }), 20111);
    // Pages 5 and 7 hold 10 + 4 = 14 records, and position 2 on page 9 gives record number 16.
    EXPECT_EQ(records.recordNumberOf(kSession, 9, 2), 16);
    PageNo page = kNoPage;
    int32_t position = 0;
    // Record 14 is past page 5's 10 records, so it falls on page 7 at position 14 - 10 = 4.
    records.recordAtNumber(kSession, 14, page, position);
    EXPECT_EQ(page, 7);
    EXPECT_EQ(position, 4);
    // Only 24 records exist, so record number 25 is refused.
    EXPECT_EQ(errorCodeOf([&] { records.recordAtNumber(kSession, 25, page, position); }), 20113);
    records.checkRecordCount(kSession, 24);
    const Exception mismatch = thrown([&] { records.checkRecordCount(kSession, 23); });
    EXPECT_EQ(mismatch.code(), 20292);
    // The message gives both counts.
    EXPECT_EQ(mismatch.text(),
              "Invalid table RecordPageIndex or MostUpdated. RecordPageIndex.RecordCount=24, "
              "MostUpdated.RecordCount=23");
    records.removeFromPage(kSession, 7, 0, 0);
    EXPECT_EQ(records.counterOf(kSession, 7), -1);
    records.addToPage(kSession, 8, 0);
    // Page 8 was added with a count of zero, so removing one record from it is refused.
    EXPECT_EQ(errorCodeOf([&] { records.removeFromPage(kSession, 8, 1, -1); }), 20112);

    // Over several leaves: the last leaf from its end, then the first leaf from its start; a page
    // with room in a leaf between them is not looked at.
    RecordPageIndex many(*pages, 10);
    many.createRoot(kSession);
    for (PageNo pageNo = 1; pageNo <= 3000; ++pageNo)
        many.addToPage(kSession, pageNo, pageNo == 1500 ? 9 : 10);
    KeyPath first;
    KeyPath last;
    KeyPath middle;
    // These paths confirm that page 1500 sits in a leaf other than the first and the last.
    ASSERT_TRUE(many.first(kSession, first) && many.last(kSession, last) && many.find(kSession, 1500, middle));
    ASSERT_NE(middle.leaf().pageNo, first.leaf().pageNo);
    ASSERT_NE(middle.leaf().pageNo, last.leaf().pageNo);
    // Page 1500 has room, but its leaf lies between the first and last leaves, so it is not found.
    EXPECT_EQ(many.findPageWithRoom(kSession, 1), kNoPage);
    many.removeFromPage(kSession, 3, 0, 4);
    many.removeFromPage(kSession, 7, 0, 4);
    // Page 3 now has room in the first leaf, searched from its start, so it is found ahead of page
    // 7.
    EXPECT_EQ(many.findPageWithRoom(kSession, 1), 3);
    many.removeFromPage(kSession, 2990, 0, 4);
    many.removeFromPage(kSession, 2995, 0, 4);
    // Room in the last leaf is found first, and from that leaf's end, so page 2995 comes before
    // page 2990.
    EXPECT_EQ(many.findPageWithRoom(kSession, 1), 2995);

    BlobPageIndex blobs(*pages);
    blobs.createRoot(kSession);
    // The blob counters measure bytes, with the limit taken from the page data size.
    const int32_t limit = pages->pageDataSize() - 2;
    blobs.addToPage(kSession, 3, limit - 10);
    EXPECT_EQ(blobs.findPageWithRoom(kSession, 10), kNoPage);
    // Page 3 holds limit - 10: a request for 10 finds nothing, and a request for 9 finds page 3.
    EXPECT_EQ(blobs.findPageWithRoom(kSession, 9), 3);
}

}  // namespace
}  // namespace rk::test
