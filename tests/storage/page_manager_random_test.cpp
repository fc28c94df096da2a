// Two sessions add, change, remove, commit and roll back pages at random against a model of
// what each of them must see; the file is then reopened and every committed page and the
// bitmaps are checked. Sessions never change a page the other one has changed or removed and
// not committed yet, as table locks ensure above this layer.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <set>

#include "engine/base/byte_order.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/file_checker.h"
#include "support/temp_dir.h"

namespace rk {

// Test names and failure messages show the password's kind instead of its bytes.
void PrintTo(const Password& password, std::ostream* out) {
    *out << (password.password.empty() ? "plain" : "cipher " + std::to_string(password.cryptoAlgorithm));
}

namespace {

struct SessionModel {
    std::map<int32_t, uint8_t> changed;  // pages added or changed, with their fill
    std::set<int32_t> removed;
};

class RandomSessions {
public:
    RandomSessions(DiskPageManager& pm, uint32_t seed) : m_pm(pm), m_random(seed) {}

    void run(int steps) {
        for (int step = 0; step < steps; ++step) {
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
            if (::testing::Test::HasFatalFailure())
                return;
        }
        commit(0);
        commit(1);
    }

    const std::map<int32_t, uint8_t>& committed() const { return m_committed; }

    static void fill(Page& page, uint8_t value) {
        std::memset(page.data(), value, page.dataSize());
        storeLE(page.data(), page.pageNo());
    }
    static void expectContent(const Page& page, uint8_t value) {
        ASSERT_EQ(loadLE<int32_t>(page.data()), page.pageNo());
        for (int i = 4; i < page.dataSize(); ++i)
            ASSERT_EQ(page.data()[i], value) << "page " << page.pageNo();
    }

private:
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
            if (changeable && (other.changed.count(p) || other.removed.count(p) || m_sessions[s].removed.count(p))) {
                continue;
            }
            result.push_back(p);
        }
        return result;
    }
    int32_t pick(const std::vector<int32_t>& pages) { return pages[m_random() % pages.size()]; }

    void add(int s) {
        const auto value = static_cast<uint8_t>(m_random());
        PageGuard page = m_pm.addPage(s, PageType::TableRecord);
        const int32_t pageNo = page->pageNo();
        fill(*page, value);
        page.reset();
        ASSERT_FALSE(m_committed.count(pageNo)) << pageNo;
        ASSERT_FALSE(m_sessions[1 - s].changed.count(pageNo)) << pageNo;
        m_sessions[s].changed[pageNo] = value;
    }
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
    void commit(int s) {
        m_pm.applyChanges(s);
        for (const auto& [p, v] : m_sessions[s].changed)
            m_committed[p] = v;
        for (int32_t p : m_sessions[s].removed)
            m_committed.erase(p);
        m_sessions[s] = {};
    }
    void rollback(int s) {
        m_pm.cancelChanges(s);
        m_sessions[s] = {};
    }

    DiskPageManager& m_pm;
    std::mt19937 m_random;
    std::map<int32_t, uint8_t> m_committed;
    SessionModel m_sessions[2];
};

class PageManagerRandomTest : public ::testing::TestWithParam<Password> {};

TEST_P(PageManagerRandomTest, TwoSessionsAgainstAModel) {
    test::TempDir dir;
    const std::string path = dir.file("random.rkdb");
    std::map<int32_t, uint8_t> committed;
    {
        DiskPageManager pm;
        pm.setRetryBudget({3, 1});
        pm.createDatabaseFile(path, GetParam(), 4, 512);
        pm.setMaxCachedPages(8);
        RandomSessions sessions(pm, 20240611);
        sessions.run(1500);
        if (HasFatalFailure())
            return;
        committed = sessions.committed();
        pm.closeDatabaseFile();
    }
    ASSERT_FALSE(committed.empty());

    DiskPageManager pm;
    pm.setRetryBudget({3, 1});
    Password password = GetParam();
    OpenOptions options;
    bool needsRepair = true;
    pm.openDatabaseFile(path, password, options, needsRepair);
    EXPECT_FALSE(needsRepair);
    for (const auto& [pageNo, value] : committed) {
        PageGuard page = pm.getPage(kSystemSession, pageNo, false, static_cast<uint16_t>(PageType::TableRecord));
        RandomSessions::expectContent(*page.get(), value);
        EXPECT_TRUE(pm.diskStore().isPageUsed(pageNo));
    }
    const FileCheckResult check = checkDatabaseFile(pm);
    for (const auto& problem : check.problems)
        ADD_FAILURE() << problem;
    EXPECT_EQ(check.pagesByType[static_cast<size_t>(PageType::TableRecord)], static_cast<int32_t>(committed.size()));
    EXPECT_EQ(check.usedPages + check.freePages, check.totalPages);
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, PageManagerRandomTest, ::testing::Values(Password{}, Password{"random", 1}),
                         [](const auto& info) { return info.param.password.empty() ? "Plain" : "Encrypted"; });

}  // namespace
}  // namespace rk
