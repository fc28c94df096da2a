// Two sessions add, change, remove, commit and roll back pages at random against a model of
// what each of them must see; the file is then reopened and every committed page and the
// bitmaps are checked. Sessions never change a page the other one has changed or removed and
// not committed yet, as table locks ensure above this layer.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <set>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"
#include "engine/os/faulty_file_system.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/file_checker.h"
#include "support/temp_dir.h"
#include "support/thrown.h"

namespace rk {

// Test names and failure messages show the password's kind instead of its bytes.
void PrintTo(const Password& password, std::ostream* out) {
    *out << (password.password.empty() ? "plain" : "cipher " + std::to_string(password.cryptoAlgorithm));
}

namespace {

// Uncommitted state the model expects of one session. `changed` keeps the last fill written to
// each page the session added or changed, and `removed` keeps the pages it removed. Both are
// emptied by commit() and rollback(), so they only ever describe the session's open transaction.
struct SessionModel {
    std::map<int32_t, uint8_t> changed;  // pages added or changed, with their fill
    std::set<int32_t> removed;
};

// Drives one DiskPageManager with session ids 0 and 1 and checks every page read against a model:
// m_committed plus one SessionModel per session. The mt19937 is seeded from the constructor, so
// the same seed replays the same sequence of steps. The manager is held by reference and must
// outlive this object.
class RandomSessions {
public:
    RandomSessions(DiskPageManager& pm, uint32_t seed) : m_pm(pm), m_random(seed) {}

    void run(int steps) {
        for (int step = 0; step < steps; ++step) {
            // The session and the operation are drawn separately. The operation is weighted over
            // 12 residues: 3 add, 3 change, 1 remove, 2 read, 2 commit and 1 rollback. For
            // example, a draw of 6 removes a page and a draw of 11 rolls back, so additions
            // outpace removals and the file tends to grow.
            const int s = static_cast<int>(m_random() % 2);
            switch (m_random() % 12) {
                case 0:
                case 1:
                case 2:
                    add(s);
                    break;
                case 3:
                case 4:
                case 5:
                    change(s);
                    break;
                case 6:
                    remove(s);
                    break;
                case 7:
                case 8:
                    read(s);
                    break;
                case 9:
                case 10:
                    commit(s);
                    break;
                default:
                    rollback(s);
                    break;
            }
            // An ASSERT_* inside a helper returns only from that helper. Checking here stops the
            // run at the first fatal failure instead of carrying on against a broken model.
            if (::testing::Test::HasFatalFailure())
                return;
        }
        // Committing both sessions at the end leaves no open transaction. Afterwards committed()
        // is everything the reopened file must hold, and closing the file, which refuses
        // uncommitted pages, can succeed.
        commit(0);
        commit(1);
    }

    const std::map<int32_t, uint8_t>& committed() const { return m_committed; }

    // Fills the data area, then overwrites its first four bytes with the page number in
    // little-endian order. For example, page 5 filled with 0x33 becomes 05 00 00 00 33 33 …, so a
    // page served under the wrong number is caught.
    static void fill(Page& page, uint8_t value) {
        std::memset(page.data(), value, page.dataSize());
        storeLE(page.data(), page.pageNo());
    }
    // Starts comparing the fill at byte 4 because bytes 0 to 3 hold the page number written by
    // fill().
    static void expectContent(const Page& page, uint8_t value) {
        ASSERT_EQ(loadLE<int32_t>(page.data()), page.pageNo());
        for (int i = 4; i < page.dataSize(); ++i)
            ASSERT_EQ(page.data()[i], value) << "page " << page.pageNo();
    }

private:
    // The session's own uncommitted fill wins over the committed one. nullopt means that neither
    // map knows the page. Callers dereference the result only for pages taken from visible(),
    // which draws from these same two maps.
    std::optional<uint8_t> expected(int s, int32_t pageNo) const {
        if (auto it = m_sessions[s].changed.find(pageNo); it != m_sessions[s].changed.end())
            return it->second;
        if (auto it = m_committed.find(pageNo); it != m_committed.end())
            return it->second;
        return std::nullopt;
    }
    // Pages `s` sees, optionally only those it may change.
    std::vector<int32_t> visible(int s, bool changeable) const {
        std::set<int32_t> pages;
        for (const auto& [p, v] : m_committed)
            pages.insert(p);
        for (const auto& [p, v] : m_sessions[s].changed)
            pages.insert(p);
        std::vector<int32_t> result;
        const SessionModel& other = m_sessions[1 - s];
        for (int32_t p : pages) {
            // For example, if session 1 changed page 7 and has not committed, visible(0, true)
            // skips page 7. visible(0, false) keeps it, and read() then expects page 7's committed
            // fill.
            if (changeable && (other.changed.count(p) || other.removed.count(p) || m_sessions[s].removed.count(p))) {
                continue;
            }
            result.push_back(p);
        }
        return result;
    }
    // Callers return early on an empty list, since pages.size() would otherwise be zero in the
    // modulo.
    int32_t pick(const std::vector<int32_t>& pages) { return pages[m_random() % pages.size()]; }

    // The number handed out must be neither committed nor held uncommitted by the other session.
    // Numbers freed by a rollback may come back here.
    void add(int s) {
        const auto value = static_cast<uint8_t>(m_random());
        PageGuard page = m_pm.addPage(s, PageType::TableRecord);
        const int32_t pageNo = page->pageNo();
        fill(*page, value);
        // The guard is released at once because a commit refuses pages that are still held.
        page.reset();
        ASSERT_FALSE(m_committed.count(pageNo)) << pageNo;
        ASSERT_FALSE(m_sessions[1 - s].changed.count(pageNo)) << pageNo;
        m_sessions[s].changed[pageNo] = value;
    }
    // Checks the content the session should see before overwriting it, so stale or foreign data is
    // caught on the write path too.
    void change(int s) {
        const auto pages = visible(s, true);
        if (pages.empty())
            return;
        const int32_t pageNo = pick(pages);
        const auto value = static_cast<uint8_t>(m_random());
        PageGuard page = m_pm.getPage(s, pageNo, false, static_cast<uint16_t>(PageType::TableRecord));
        expectContent(*page.get(), *expected(s, pageNo));
        fill(*page.get(), value);
        page->setDirty(true);
        m_sessions[s].changed[pageNo] = value;
    }
    // Only the removal is recorded. Until commit, the page keeps its committed entry, and read()
    // still checks it against that value.
    void remove(int s) {
        const auto pages = visible(s, true);
        if (pages.empty())
            return;
        const int32_t pageNo = pick(pages);
        m_pm.removePage(s, pageNo);
        m_sessions[s].removed.insert(pageNo);
    }
    void read(int s) {
        for (int32_t pageNo : visible(s, false)) {
            PageGuard page = m_pm.getPage(s, pageNo, false, static_cast<uint16_t>(PageType::TableRecord));
            expectContent(*page.get(), *expected(s, pageNo));
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
    // The model is updated only after applyChanges returns. Changed pages are applied before
    // removals, so a page added and removed in the same transaction ends up absent from
    // m_committed.
    void commit(int s) {
        m_pm.applyChanges(s);
        for (const auto& [p, v] : m_sessions[s].changed)
            m_committed[p] = v;
        for (int32_t p : m_sessions[s].removed)
            m_committed.erase(p);
        m_sessions[s] = {};
    }
    // Forgets both the changes and the removals. Pages the session added vanish from the model,
    // and their numbers become free to reuse.
    void rollback(int s) {
        m_pm.cancelChanges(s);
        m_sessions[s] = {};
    }

    DiskPageManager& m_pm;
    std::mt19937 m_random;
    // The fill of every page committed so far; this is what must survive a reopen.
    std::map<int32_t, uint8_t> m_committed;
    SessionModel m_sessions[2];
};

// Parameterised by Password, so each test runs once on a plain file and once on an encrypted one.
class PageManagerRandomTest : public ::testing::TestWithParam<Password> {};

TEST_P(PageManagerRandomTest, TwoSessionsAgainstAModel) {
    test::TempDir dir;
    const std::string path = dir.file("random.rkdb");
    std::map<int32_t, uint8_t> committed;
    {
        DiskPageManager pm;
        pm.setRetryBudget({3, 1});
        pm.createDatabaseFile(path, GetParam(), 4, 512);
        // A cache of only 8 pages forces evictions, so many reads during the run go back to the
        // file rather than to cached copies.
        pm.setMaxCachedPages(8);
        // A fixed seed makes any failure reproducible run after run.
        RandomSessions sessions(pm, 20240611);
        sessions.run(1500);
        if (HasFatalFailure())
            return;
        // The model is copied before this scope ends, because `sessions` refers to the manager
        // that is destroyed here.
        committed = sessions.committed();
        pm.closeDatabaseFile();
    }
    // Guards against a run that committed nothing, which would make every check after the reopen
    // pass vacuously.
    ASSERT_FALSE(committed.empty());

    DiskPageManager pm;
    pm.setRetryBudget({3, 1});
    Password password = GetParam();
    OpenOptions options;
    // Starting from true means the EXPECT_FALSE below can only pass if openDatabaseFile actually
    // clears the flag.
    bool needsRepair = true;
    pm.openDatabaseFile(path, password, options, needsRepair);
    EXPECT_FALSE(needsRepair);
    for (const auto& [pageNo, value] : committed) {
        // The type check passes TableRecord because RandomSessions adds only pages of that type.
        PageGuard page = pm.getPage(kSystemSession, pageNo, false, static_cast<uint16_t>(PageType::TableRecord));
        RandomSessions::expectContent(*page.get(), value);
        EXPECT_TRUE(pm.diskStore().isPageUsed(pageNo));
    }
    const FileCheckResult check = checkDatabaseFile(pm);
    for (const auto& problem : check.problems)
        ADD_FAILURE() << problem;
    // Pages that were removed or rolled back must not be counted, so the TableRecord count equals
    // the model's size exactly. The next check requires every page to be either used or free.
    EXPECT_EQ(check.pagesByType[static_cast<size_t>(PageType::TableRecord)], static_cast<int32_t>(committed.size()));
    EXPECT_EQ(check.usedPages + check.freePages, check.totalPages);
}

// Commits that fail at a random write, sync or truncation, in exclusive and shared opens: the
// failed session then retries or rolls back, the other session's commits are refused meanwhile,
// and after a reopen every page holds its last committed value, or the file says it needs repair.
// It never silently holds half a commit.
TEST_P(PageManagerRandomTest, CommitsFailingAtRandomPointsNeverPassForWhole) {
    // A fixed seed makes the failure and repair counts checked at the end the same on every run.
    std::mt19937 random(91);
    int repairs = 0;
    int failures = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        test::TempDir dir;
        const std::string path = dir.file("faults.rkdb");
        // Rounds alternate between exclusive and shared opens. The flush flag is drawn at random
        // for each round.
        const bool exclusive = round % 2 == 0;
        const bool flush = random() % 2 == 0;
        std::map<int32_t, uint8_t> committed;
        bool halfCommitRolledBack = false;
        {
            // The file is created through the native file system, so faults can only hit the
            // manager that opens it through `fs`.
            DiskPageManager maker;
            maker.createDatabaseFile(path, GetParam(), 4, 512);
        }
        os::FaultyFileSystem fs;
        {
            DiskPageManager pm(fs);
            pm.setRetryBudget({3, 1});
            Password password = GetParam();
            OpenOptions options{.multiUser = !exclusive, .exclusive = exclusive};
            bool needsRepair = false;
            pm.openDatabaseFile(path, password, options, needsRepair);
            // Adds a page when `add` is true, ignoring `pageNo`; otherwise it fetches that page.
            // Either way it fills the page and marks it dirty, and the guard is released when the
            // lambda returns.
            auto write = [&](int32_t session, int32_t pageNo, uint8_t value, bool add) {
                PageGuard page =
                    add ? pm.addPage(session, PageType::TableRecord) : pm.getPage(session, pageNo, false, kAnyPageType);
                RandomSessions::fill(*page, value);
                page->setDirty(true);
                return page->pageNo();
            };
            // A committed baseline of 12 pages filled with 0 to 11.
            for (int i = 0; i < 12; ++i)
                committed[write(0, -1, static_cast<uint8_t>(i), true)] = static_cast<uint8_t>(i);
            pm.applyChanges(0);

            // The commit that may fail: changes, additions and removals.
            std::map<int32_t, uint8_t> changes;
            std::vector<int32_t> removals;
            for (const auto& entry : committed) {
                const int32_t pageNo = entry.first;
                // Each baseline page has a one-in-four chance of being changed to 100 plus its
                // number (page 5 becomes 105) and a one-in-four chance of being removed.
                const unsigned roll = random() % 4;
                if (roll == 0) {
                    const auto changed = static_cast<uint8_t>(100 + pageNo);
                    write(0, pageNo, changed, false);
                    changes[pageNo] = changed;
                } else if (roll == 1) {
                    removals.push_back(pageNo);
                }
            }
            // Then adds up to seven new pages, filled from 200 upward.
            for (int i = 0; i < static_cast<int>(random() % 8); ++i)
                changes[write(0, -1, static_cast<uint8_t>(200 + i), true)] = static_cast<uint8_t>(200 + i);
            for (int32_t pageNo : removals)
                pm.removePage(0, pageNo);
            // Applies the pending commit to the model. It is called only once a commit has really
            // returned.
            auto commitSucceeded = [&] {
                for (const auto& [pageNo, value] : changes)
                    committed[pageNo] = value;
                for (int32_t pageNo : removals)
                    committed.erase(pageNo);
            };

            // Chooses one kind of call and fails its nth occurrence, with n from 1 to 14. If the
            // commit makes fewer calls of that kind, nothing fails, which is why the test later
            // requires a minimum number of failures.
            const auto op = std::array{os::FaultyFileSystem::Op::Write, os::FaultyFileSystem::Op::Sync,
                                       os::FaultyFileSystem::Op::Truncate}[random() % 3];
            fs.failAt(op, 1 + static_cast<int>(random() % 14));
            bool failed = false;
            try {
                pm.applyChanges(0, flush);
            } catch (const Exception&) {
                failed = true;
            }
            // Faults are cleared before any further I/O, so the other session's attempt and the
            // retry run against a working file system.
            fs.clearFaults();
            if (!failed) {
                commitSucceeded();
            } else {
                ++failures;
                // Another session's commit would mark half a commit consistent (an allocation may be
                // refused already, when the failure hit the free-space map).
                EXPECT_EQ(test::thrown([&] {
                              (void)write(1, -1, 7, true);
                              pm.applyChanges(1);
                          }).code(),
                          20239);
                // Drops session 1's attempt so it does not linger into the close.
                pm.cancelChanges(1);
                bool retried = false;
                // Half of the failed commits are retried whole. A retry may only fail with 20239;
                // in that case the session rolls back instead.
                if (random() % 2 == 0) {
                    try {
                        pm.applyChanges(0, flush);
                        retried = true;
                    } catch (const Exception& e) {
                        EXPECT_EQ(e.code(), 20239) << e.message();
                    }
                }
                if (retried) {
                    commitSucceeded();
                } else {
                    // Rolling back leaves part of the commit in the file. This is the only case in
                    // which the reopen below may report that the file needs repair.
                    pm.cancelChanges(0);
                    halfCommitRolledBack = true;
                }
            }
            pm.closeDatabaseFile();
        }

        DiskPageManager pm;
        pm.setRetryBudget({3, 1});
        Password password = GetParam();
        OpenOptions options;
        bool needsRepair = false;
        pm.openDatabaseFile(path, password, options, needsRepair);
        // A file that needs repair holds a mix of old and new pages, so the content checks are
        // skipped for this round.
        if (needsRepair) {
            ++repairs;
            EXPECT_TRUE(halfCommitRolledBack) << "only a rolled-back half commit may leave the file needing repair";
            continue;
        }
        for (const auto& [pageNo, value] : committed) {
            PageGuard page = pm.getPage(0, pageNo, false, static_cast<uint16_t>(PageType::TableRecord));
            RandomSessions::expectContent(*page, value);
        }
        const FileCheckResult check = checkDatabaseFile(pm);
        for (const auto& problem : check.problems)
            ADD_FAILURE() << problem;
        // Stops at the first failing round, so a single fault does not flood the output across
        // later rounds.
        if (HasFailure())
            return;
    }
    // Ensures that the faults really reached the commits and that the repair path ran at least
    // once with this seed.
    EXPECT_GT(failures, 10) << "the faults reached the commits";
    EXPECT_GT(repairs, 0) << "some rolled-back half commits were seen";
}

// The name generator gives each instantiation a readable suffix instead of an index.
INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, PageManagerRandomTest, ::testing::Values(Password{}, Password{"random", 1}),
                         [](const auto& info) { return info.param.password.empty() ? "Plain" : "Encrypted"; });

}  // namespace
}  // namespace rk
