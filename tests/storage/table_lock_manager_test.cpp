#include "engine/storage/table_lock_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "storage/lock_test_support.h"
#include "support/thrown.h"

namespace rk {
namespace {

using K = TableLockKind;
using test::ChildSide;
using test::LockSide;

constexpr K kKindsWithBytes[] = {K::Open, K::Read, K::Edit, K::Transaction, K::Write, K::Exclusive};

TEST(TableLockKindsTest, CompatibilityAndCoverage) {
    // Rows: held kind; columns: requested kind.
    constexpr int kCompatible[7][7] = {
        {1, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 0, 1, 0}, {1, 1, 1, 0, 1, 1, 0}, {1, 1, 0, 0, 0, 1, 0},
        {1, 0, 1, 0, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 0, 0},
    };
    // For each held kind, the kinds it covers.
    const std::vector<std::vector<int>> covers = {
        {0, 5}, {0, 1, 5}, {0, 2, 5}, {0, 1, 2, 3, 5}, {0, 1, 2, 4, 5}, {0, 5}, {0, 1, 2, 3, 4, 5, 6},
    };
    for (int a = 0; a < 7; ++a) {
        for (int b = 0; b < 7; ++b) {
            EXPECT_EQ(lockKindsCompatible(K(a), K(b)), kCompatible[a][b] == 1) << a << " " << b;
            const bool covered = std::find(covers[a].begin(), covers[a].end(), b) != covers[a].end();
            EXPECT_EQ(lockKindCovers(K(a), K(b)), covered) << a << " covers " << b;
        }
    }
}

TEST(TableLockListTest, CountsNestAndMissingLocksAreErrors) {
    TableLockList list;
    list.addLock(K::Open, 7, true);
    list.addLock(K::Open, 7, false);
    EXPECT_EQ(list.find(K::Open, 7)->count, 2);
    EXPECT_TRUE(list.find(K::Open, 7)->hasByte);
    EXPECT_FALSE(list.removeLock(K::Open, 7, false).has_value());
    const auto gone = list.removeLock(K::Open, 7, false);
    ASSERT_TRUE(gone.has_value());
    EXPECT_TRUE(gone->hasByte);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(test::errorCodeOf([&] { list.removeLock(K::Open, 7, false); }), 20202);

    list.addLock(K::Write, 7, true);
    list.addLock(K::Read, 7, false);
    list.addLock(K::Read, 8, false);
    EXPECT_TRUE(list.isCovered(K::Read, 7));
    EXPECT_FALSE(list.isCovered(K::Read, 8));   // another table
    EXPECT_FALSE(list.isCovered(K::Write, 7));  // an entry does not cover itself
    EXPECT_TRUE(list.removeLock(K::Read, 7, true).has_value());
}

class TableLockManagerTest : public ::testing::Test {
protected:
    test::LockDatabase db;
    DiskPageManager manager;
    // Opened before the members below use it.
    bool opened = (test::openShared(manager, db.path), true);
    TableLockManager locks{manager, test::kLockTestSessions};
    LockSide first{manager, locks, db.table, 0};
};

// Where the second session of a test lives.
enum class Placement { SameManager, OtherManager, OtherProcess };

// The second session, wherever it lives, answering as a LockSide does.
class SecondSession {
public:
    SecondSession(Placement placement, DiskPageManager& manager, TableLockManager& locks, const std::string& path,
                  PageNo table) {
        switch (placement) {
            case Placement::SameManager:
                m_local = std::make_unique<LockSide>(manager, locks, table, 1);
                break;
            case Placement::OtherManager:
                m_own = std::make_unique<test::OwnSide>(path, table, 1);
                break;
            case Placement::OtherProcess:
                m_child = std::make_unique<ChildSide>(path, table, 1);
                break;
        }
    }
    bool lock(K kind) {
        if (m_child)
            return m_child->worker().call(ChildSide::lockRequest(kind)) == 1;
        return side().lock(kind);
    }
    bool unlock(K kind) {
        if (m_child)
            return m_child->worker().call(ChildSide::unlockRequest(kind)) == 1;
        return side().unlock(kind);
    }
    bool lockRecord(const RecordId& record) {
        if (m_child)
            return m_child->worker().call(ChildSide::recordRequest(record)) == 1;
        return side().lockRecord(record);
    }
    bool unlockRecord() {
        if (m_child)
            return m_child->worker().call("unrecord") == 1;
        return side().unlockRecord();
    }

private:
    LockSide& side() { return m_local ? *m_local : m_own->side(); }

    std::unique_ptr<LockSide> m_local;
    std::unique_ptr<test::OwnSide> m_own;
    std::unique_ptr<ChildSide> m_child;
};

class TwoSessionsTest : public TableLockManagerTest, public ::testing::WithParamInterface<Placement> {
protected:
    SecondSession second{GetParam(), manager, locks, db.path, db.table};
};

// Every pair of kinds, held by one session and asked for by the other: granted exactly when the
// kinds are compatible, or a transaction lock meets an edit lock. The same wherever the second
// session lives: in this lock manager, another database object, or another process.
TEST_P(TwoSessionsTest, LocksFollowTheCompatibilityMatrix) {
    for (K held : kKindsWithBytes) {
        for (K asked : kKindsWithBytes) {
            const bool expected = lockKindsCompatible(held, asked) || (asked == K::Transaction && held == K::Edit);
            ASSERT_TRUE(second.lock(held));
            EXPECT_EQ(first.lock(asked), expected) << "held " << int(held) << ", asked " << int(asked);
            if (expected) {
                EXPECT_TRUE(first.unlock(asked));
            }
            EXPECT_TRUE(second.unlock(held));
            // With the holder gone, the lock is granted.
            ASSERT_TRUE(first.lock(asked));
            EXPECT_TRUE(first.unlock(asked));
        }
    }
    EXPECT_NO_THROW(locks.checkAllReleased());
}

TEST_P(TwoSessionsTest, RecordLocksExcludeOnlyTheSameRecord) {
    const RecordId a{40, 3}, b{40, 4};
    ASSERT_TRUE(second.lockRecord(a));
    EXPECT_FALSE(first.lockRecord(a));
    EXPECT_TRUE(first.lockRecord(b));
    // One record lock per session and table.
    EXPECT_FALSE(first.lockRecord(RecordId{41, 0}));
    // A record lock keeps an exclusive lock of another session out.
    EXPECT_FALSE(first.lock(K::Exclusive));
    EXPECT_TRUE(second.unlockRecord());
    EXPECT_TRUE(first.unlockRecord());
    EXPECT_TRUE(first.lockRecord(a));
    EXPECT_FALSE(second.lockRecord(a));
    EXPECT_TRUE(first.unlockRecord());
    EXPECT_FALSE(first.unlockRecord());
}

INSTANTIATE_TEST_SUITE_P(Placements, TwoSessionsTest,
                         ::testing::Values(Placement::SameManager, Placement::OtherManager, Placement::OtherProcess),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Placement::SameManager:
                                     return "SameManager";
                                 case Placement::OtherManager:
                                     return "OtherManager";
                                 case Placement::OtherProcess:
                                     return "OtherProcess";
                             }
                             return "";
                         });

class OneProcessTest : public TableLockManagerTest {
protected:
    LockSide second{manager, locks, db.table, 1};
};

TEST_F(OneProcessTest, NestedCoveredAndRepeatedLocks) {
    // Nested locks are released by as many unlocks.
    ASSERT_TRUE(first.lock(K::Open));
    ASSERT_TRUE(first.lock(K::Open));
    EXPECT_TRUE(first.unlock(K::Open));
    EXPECT_FALSE(second.lock(K::Exclusive));
    EXPECT_TRUE(first.unlock(K::Open));
    ASSERT_TRUE(second.lock(K::Exclusive));
    EXPECT_TRUE(second.unlock(K::Exclusive));

    // A lock covered by a stronger one of the session is kept in memory only, and gets its byte
    // when the stronger one goes.
    ASSERT_TRUE(first.lock(K::Write));
    ASSERT_TRUE(first.lock(K::Open));
    EXPECT_FALSE(locks.locksOf(0)[1].hasByte);
    EXPECT_FALSE(second.file().isLockedByOthers(1, K::Open));
    EXPECT_TRUE(first.unlock(K::Write));
    EXPECT_TRUE(second.file().isLockedByOthers(1, K::Open));
    EXPECT_TRUE(locks.locksOf(0)[0].hasByte);

    // A second edit lock on one table is refused; other kinds nest.
    ASSERT_TRUE(first.lock(K::Edit));
    EXPECT_FALSE(first.lock(K::Edit));
    EXPECT_TRUE(first.unlock(K::Edit));

    EXPECT_EQ(test::errorCodeOf([&] { locks.checkAllReleased(); }), 20201);
    EXPECT_TRUE(first.unlock(K::Open));
    EXPECT_EQ(test::errorCodeOf([&] { first.unlock(K::Open); }), 20202);
    EXPECT_TRUE(locks.unlockTable(0, K::Open, first.file(), false, true));
    EXPECT_NO_THROW(locks.checkAllReleased());
    EXPECT_EQ(test::errorCodeOf([&] { (void)locks.lockTable(test::kLockTestSessions, K::Open, first.file(), 1, 1); }),
              20200);
}

TEST_F(OneProcessTest, ExclusiveLockHoldsTheMutexAndWritesCoveredLocksWhenItEnds) {
    const RecordId record{12, 1};
    ASSERT_TRUE(first.lock(K::Exclusive));
    EXPECT_FALSE(second.lock(K::Open));
    EXPECT_FALSE(second.lockRecord(RecordId{12, 2}));
    // Under the exclusive lock nothing else is written to the file.
    ASSERT_TRUE(first.lockRecord(record));
    ASSERT_TRUE(first.lock(K::Open));
    for (const TableLockEntry& entry : locks.locksOf(0))
        EXPECT_EQ(entry.hasByte, entry.kind == K::Exclusive) << int(entry.kind);

    EXPECT_TRUE(first.unlock(K::Exclusive));
    // Now the open lock and the record lock are in the file for everybody to see.
    EXPECT_TRUE(second.file().isLockedByOthers(1, K::Open));
    ASSERT_TRUE(second.file().lockFile());
    EXPECT_TRUE(second.file().isRecordLockedByOthers(1, record));
    EXPECT_TRUE(second.file().unlockFile());
    EXPECT_FALSE(second.lockRecord(record));
    EXPECT_TRUE(second.lock(K::Open));
    EXPECT_FALSE(second.lock(K::Exclusive));

    EXPECT_TRUE(first.unlockRecord());
    EXPECT_TRUE(first.unlock(K::Open));
    EXPECT_TRUE(second.unlock(K::Open));
    EXPECT_TRUE(second.lock(K::Exclusive));
    EXPECT_TRUE(second.unlock(K::Exclusive));
}

// An exclusive lock covers its own table only: a second table's open lock is still written.
TEST_F(OneProcessTest, AnExclusiveLockCoversItsOwnTableOnly) {
    TableLocksFile maker(manager);
    const PageNo otherTable = maker.createFile(test::kLockTestSessions);
    manager.applyChanges(kSystemSession);
    LockSide firstOnOther(manager, locks, otherTable, 0);
    LockSide secondOnOther(manager, locks, otherTable, 1);
    ASSERT_TRUE(first.lock(K::Exclusive));
    ASSERT_TRUE(firstOnOther.lock(K::Open));
    EXPECT_TRUE(secondOnOther.file().isLockedByOthers(1, K::Open));
    EXPECT_FALSE(secondOnOther.lock(K::Exclusive));
    EXPECT_TRUE(firstOnOther.unlock(K::Open));
    EXPECT_TRUE(first.unlock(K::Exclusive));
    EXPECT_TRUE(secondOnOther.lock(K::Exclusive));
    EXPECT_TRUE(secondOnOther.unlock(K::Exclusive));
}

TEST_F(OneProcessTest, UnlockThatCannotReleaseItsByteKeepsTheLock) {
    manager.setRetryBudget(RetryBudget{3, 1});
    ASSERT_TRUE(first.lock(K::Open));
    // Somebody holds the file's mutex for the whole release budget.
    ASSERT_TRUE(second.file().lockFile());
    EXPECT_FALSE(first.unlock(K::Open));
    ASSERT_EQ(locks.locksOf(0).size(), 1u);
    EXPECT_TRUE(locks.locksOf(0)[0].hasByte);
    EXPECT_TRUE(second.file().unlockFile());
    EXPECT_TRUE(first.unlock(K::Open));
    EXPECT_FALSE(second.file().isLockedByOthers(1, K::Open));
}

TEST_F(TableLockManagerTest, ADatabaseOpenedExclusivelyRecordsNoTableLocks) {
    manager.closeDatabaseFile();
    Password password;
    OpenOptions options{.exclusive = true};
    bool needsRepair = false;
    manager.openDatabaseFile(db.path, password, options, needsRepair);
    TableLockManager exclusiveLocks(manager, test::kLockTestSessions);
    LockSide side(manager, exclusiveLocks, db.table, 0);
    EXPECT_TRUE(side.lock(K::Exclusive));
    EXPECT_TRUE(side.lock(K::Edit));
    EXPECT_TRUE(side.lock(K::Edit));
    EXPECT_TRUE(exclusiveLocks.locksOf(0).empty());
    EXPECT_TRUE(side.unlock(K::Edit));
}

// Waiting that records each wait and can act during it.
class RecordingWaiting : public LockWaiting {
public:
    void sleepMs(uint32_t milliseconds) override {
        sleeps.push_back(milliseconds);
        now += milliseconds + extraMsPerSleep;
        if (duringSleep)
            duringSleep(sleeps.size());
    }
    uint64_t tickMs() override { return now; }

    std::vector<uint32_t> sleeps;
    uint64_t now = 1000;
    uint64_t extraMsPerSleep = 0;
    std::function<void(size_t)> duringSleep;
};

TEST_F(OneProcessTest, WaitsAreRandomAndLeaveTheSectionSoTheHolderCanLetGo) {
    RecordingWaiting waiting;
    locks.setWaiting(waiting);
    ASSERT_TRUE(second.lock(K::Exclusive));
    // Refused throughout: one wait between each two of the tries, each from 50 to 99 ms.
    EXPECT_FALSE(first.lock(K::Open, 40, 100));
    ASSERT_EQ(waiting.sleeps.size(), 39u);
    bool varied = false;
    for (uint32_t ms : waiting.sleeps) {
        EXPECT_GE(ms, 50u);
        EXPECT_LT(ms, 100u);
        varied = varied || ms != waiting.sleeps.front();
    }
    EXPECT_TRUE(varied);

    // The holder lets go during the third wait (which it could not if the waiter kept the
    // manager's section): the next try is granted.
    waiting.sleeps.clear();
    waiting.duringSleep = [&](size_t count) {
        if (count == 3) {
            EXPECT_TRUE(second.unlock(K::Exclusive));
        }
    };
    EXPECT_TRUE(first.lock(K::Open, 40, 100));
    EXPECT_EQ(waiting.sleeps.size(), 3u);
    EXPECT_TRUE(first.unlock(K::Open));
}

TEST_F(OneProcessTest, RecordLockTriesStopWhenTheTimeBudgetIsSpent) {
    RecordingWaiting waiting;
    locks.setWaiting(waiting);
    const RecordId record{9, 9};
    ASSERT_TRUE(second.lockRecord(record));
    // 15 tries 100 ms apart within 1.5 s; a slow file makes each wait last 500 ms.
    waiting.extraMsPerSleep = 400;
    EXPECT_FALSE(first.lockRecord(record, 15, 100));
    EXPECT_EQ(waiting.sleeps, (std::vector<uint32_t>{100, 100, 100}));
    EXPECT_TRUE(second.unlockRecord());
}

TEST_F(OneProcessTest, CommitTurnsTransactionLocksIntoWriteLocks) {
    locks.setTransactionBudget(RetryBudget{2, 1});
    const RecordId record{5, 0};
    ASSERT_TRUE(first.lock(K::Transaction));
    ASSERT_TRUE(first.lockRecord(record));
    // A reader keeps the commit's write lock out; the refused commit leaves no write lock.
    ASSERT_TRUE(second.lock(K::Read));
    EXPECT_FALSE(locks.lockTransactionTables(0));
    EXPECT_EQ(locks.locksOf(0).size(), 2u);
    EXPECT_TRUE(second.unlock(K::Read));

    ASSERT_TRUE(locks.lockTransactionTables(0));
    EXPECT_FALSE(second.lock(K::Read));
    EXPECT_TRUE(second.file().isLockedByOthers(1, K::Write));
    ASSERT_TRUE(locks.releaseTransactionLocks(0));
    // The record still locked gets its edit lock back; the transaction and write locks are gone.
    const std::vector<TableLockEntry> left = locks.locksOf(0);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].kind, K::Record);
    EXPECT_EQ(left[1].kind, K::Edit);
    EXPECT_TRUE(left[1].hasByte);
    EXPECT_TRUE(second.lock(K::Read));
    EXPECT_TRUE(second.unlock(K::Read));
    EXPECT_TRUE(first.unlockRecord());
    EXPECT_TRUE(first.unlock(K::Edit));
    EXPECT_NO_THROW(locks.checkAllReleased());
}

class LockingBetweenProcessesTest : public TableLockManagerTest {};

TEST_F(LockingBetweenProcessesTest, AWaiterGetsTheLockWhenTheHolderLetsGo) {
    ChildSide child(db.path, db.table, 1);
    ASSERT_TRUE(first.lock(K::Exclusive));
    // The child waits up to about 100 s; the test goes on as soon as it is granted.
    child.worker().send(ChildSide::lockRequest(K::Write, 10000, 20));
    EXPECT_TRUE(first.unlock(K::Exclusive));
    EXPECT_EQ(child.worker().receive(), 1);
    EXPECT_FALSE(first.lock(K::Read));
    EXPECT_EQ(child.worker().call(ChildSide::unlockRequest(K::Write)), 1);
    EXPECT_TRUE(first.lock(K::Read));
    EXPECT_TRUE(first.unlock(K::Read));
}

TEST_F(LockingBetweenProcessesTest, AKilledProcessLeavesNoLockBehind) {
    const RecordId record{30, 2};
    ChildSide child(db.path, db.table, 1);
    ASSERT_EQ(child.worker().call(ChildSide::lockRequest(K::Open)), 1);
    ASSERT_EQ(child.worker().call(ChildSide::lockRequest(K::Transaction)), 1);
    ASSERT_EQ(child.worker().call(ChildSide::recordRequest(record)), 1);
    EXPECT_FALSE(first.lockRecord(record));
    EXPECT_FALSE(first.lock(K::Exclusive));
    child.worker().kill();
    EXPECT_TRUE(first.lockRecord(record));
    EXPECT_TRUE(first.lock(K::Exclusive));
    EXPECT_TRUE(first.unlock(K::Exclusive));
    EXPECT_TRUE(first.unlockRecord());

    // Killed while holding the exclusive lock (the file's mutex).
    ChildSide exclusive(db.path, db.table, 1);
    ASSERT_EQ(exclusive.worker().call(ChildSide::lockRequest(K::Exclusive)), 1);
    EXPECT_FALSE(first.lock(K::Open));
    exclusive.worker().kill();
    EXPECT_TRUE(first.lock(K::Open));
    EXPECT_TRUE(first.unlock(K::Open));
}

}  // namespace
}  // namespace rk
