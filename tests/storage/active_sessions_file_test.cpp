#include "engine/storage/active_sessions_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "storage/lock_test_support.h"
#include "support/child_process.h"
#include "support/thrown.h"

namespace rk {
namespace {

constexpr int32_t kSlots = 3;
// More slot bytes than one page of a 512-byte page file holds.
constexpr int32_t kManySlots = 1200;

// A database of `slotCount` session slots.
class SlotsTest : public ::testing::Test {
protected:
    explicit SlotsTest(int32_t slotCount) {
        DiskPageManager creator;
        creator.createDatabaseFile(path, {}, 8, test::kLockTestPageSize);
        SystemFiles files(creator);
        files.create(slotCount);
        start = files.sessions().startPageNo();
        creator.closeDatabaseFile();
        test::openShared(manager, path);
        sessions.open(start);
    }

    // Another process with its own database object on the file, serving "connect",
    // "disconnect N", "lockall", "unlockall" and "holdmutex" (the answer is the session number,
    // 1/0, or the engine error's code when one is thrown).
    std::unique_ptr<test::ChildWorker> child(bool multiUser = true) {
        return std::make_unique<test::ChildWorker>(
            [path = path, start = start, multiUser,
             state = std::shared_ptr<State>()](const std::string& request) mutable {
                if (!state)
                    state = std::make_shared<State>(path, start, multiUser);
                try {
                    if (request == "connect")
                        return state->sessions.connectSession();
                    if (request.rfind("disconnect ", 0) == 0) {
                        state->sessions.disconnectSession(std::stoi(request.substr(11)));
                        return 1;
                    }
                    if (request == "lockall")
                        return state->sessions.lockAllSlots() ? 1 : 0;
                    if (request == "unlockall") {
                        state->sessions.unlockAllSlots();
                        return 1;
                    }
                    if (request == "holdmutex")
                        return state->mutex.lockFile() ? 1 : 0;
                } catch (const Exception& e) {
                    return e.code();
                }
                return -2;
            });
    }

    struct State {
        State(const std::string& path, PageNo start, bool multiUser)
            : sessions(manager), mutex(manager, PageType::ActiveSessionList) {
            Password password;
            OpenOptions options{.multiUser = multiUser};
            bool needsRepair = false;
            manager.openDatabaseFile(path, password, options, needsRepair);
            sessions.open(start);
            mutex.open(start);
        }
        DiskPageManager manager;
        ActiveSessionsFile sessions;
        DirectInternalFile mutex;
    };

    test::TempDir dir;
    std::string path = dir.file("videos.rkdb");
    PageNo start = kNoPage;
    DiskPageManager manager;
    ActiveSessionsFile sessions{manager};
};

class ActiveSessionsTest : public SlotsTest {
protected:
    ActiveSessionsTest() : SlotsTest(kSlots) {}
};

class ManySlotsTest : public SlotsTest {
protected:
    ManySlotsTest() : SlotsTest(kManySlots) {}
};

TEST_F(ActiveSessionsTest, SlotsGoToTheLowestFreeNumberAndComeBackWhenAProcessDies) {
    EXPECT_EQ(sessions.slotCount(), kSlots);
    auto a = child(), b = child(), c = child();
    EXPECT_EQ(a->call("connect"), 0);
    EXPECT_EQ(b->call("connect"), 1);
    // A second session of this process takes the next slot as another process would.
    EXPECT_EQ(sessions.connectSession(), 2);
    EXPECT_EQ(c->call("connect"), 20094);
    EXPECT_EQ(sessions.countActiveSlots(), 3);

    EXPECT_EQ(b->call("disconnect 1"), 1);
    EXPECT_EQ(c->call("connect"), 1);
    // Killed without disconnecting: its slot is free at once.
    a->kill();
    EXPECT_EQ(sessions.countActiveSlots(), 2);
    EXPECT_EQ(sessions.connectSession(), 0);
    sessions.disconnectSession(0);
    sessions.disconnectSession(2);
    EXPECT_EQ(test::errorCodeOf([&] { sessions.disconnectSession(2); }), 20095);
}

TEST_F(ActiveSessionsTest, ASingleUserOpenerHoldsEverySlot) {
    auto multi = child();
    ASSERT_EQ(multi->call("connect"), 0);
    // Somebody works on the file: a single-user opener gets false (and works read-only).
    EXPECT_FALSE(sessions.lockAllSlots());
    EXPECT_EQ(sessions.countActiveSlots(), 1);
    EXPECT_EQ(multi->call("disconnect 0"), 1);

    ASSERT_TRUE(sessions.lockAllSlots());
    EXPECT_EQ(multi->call("connect"), 20094);
    EXPECT_EQ(multi->call("lockall"), 0);
    sessions.unlockAllSlots();
    EXPECT_EQ(multi->call("connect"), 0);
}

TEST_F(ManySlotsTest, HoldingEverySlotIsAllOrNothingAcrossPages) {
    ASSERT_EQ(sessions.slotCount(), kManySlots);
    ASSERT_GT(sessions.file().fileSize(), test::kLockTestPageSize);
    // A slot far into the run, on a later page of the file, is held by another process.
    auto multi = child();
    for (int32_t taken = 0; taken <= kManySlots - 2; ++taken)
        ASSERT_EQ(sessions.connectSession(), taken);
    ASSERT_EQ(multi->call("connect"), kManySlots - 1);
    for (int32_t taken = 0; taken <= kManySlots - 2; ++taken)
        sessions.disconnectSession(taken);
    // Refused, and nothing of the pages before it stays claimed.
    EXPECT_FALSE(sessions.lockAllSlots());
    EXPECT_EQ(sessions.countActiveSlots(), 1);
    EXPECT_EQ(multi->call("disconnect " + std::to_string(kManySlots - 1)), 1);

    ASSERT_TRUE(sessions.lockAllSlots());
    EXPECT_EQ(sessions.countActiveSlots(), kManySlots);
    EXPECT_EQ(multi->call("connect"), 20094);
    sessions.unlockAllSlots();
    EXPECT_EQ(sessions.countActiveSlots(), 0);
    EXPECT_EQ(multi->call("connect"), 0);
}

TEST_F(ActiveSessionsTest, AHeldMutexFailsTheConnectAfterTheBudget) {
    auto holder = child();
    ASSERT_EQ(holder->call("holdmutex"), 1);
    manager.setRetryBudget(RetryBudget{3, 1});
    EXPECT_EQ(test::errorCodeOf([&] { sessions.connectSession(); }), 30615);
    holder->kill();
    EXPECT_EQ(sessions.connectSession(), 0);
}

TEST_F(ActiveSessionsTest, ADatabaseNotSharedHasOneSessionNumber) {
    manager.closeDatabaseFile();
    Password password;
    OpenOptions options{.multiUser = false};
    bool needsRepair = false;
    manager.openDatabaseFile(path, password, options, needsRepair);
    ActiveSessionsFile single(manager);
    single.open(start);
    EXPECT_EQ(single.connectSession(), 0);
    EXPECT_EQ(single.connectSession(), 0);
    EXPECT_EQ(single.countActiveSlots(), 0);
}

TEST_F(ActiveSessionsTest, ADamagedSlotCountIsBoundedByTheChain) {
    // The stored size claims far more slots than the one page holds.
    manager.closeDatabaseFile();
    {
        DiskPageManager writer;
        test::openShared(writer, path);
        const int32_t huge = 1 << 30;
        writer.fileStore().writePageBytes(&huge, start, 4, page_header::kSize + internal_file_header::kStoredSize);
        writer.closeDatabaseFile();
    }
    test::openShared(manager, path);
    ActiveSessionsFile damaged(manager);
    damaged.open(start);
    EXPECT_EQ(damaged.slotCount(), test::kLockTestPageSize - page_header::kSize - 10);
    EXPECT_EQ(damaged.connectSession(), 0);
}

}  // namespace
}  // namespace rk
