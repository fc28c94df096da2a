/*
 * Tests the transacted internal file, which stores its content in a chain of linked pages on a
 * disk page manager. It covers writes that grow and shrink the chain, pages reused after shrinking
 * or deleting, Zlib content, misuse refused with engine error codes, and damaged chains or
 * headers. The fixture creates a fresh database with 512-byte pages and commits each change with
 * applyChanges on session 0. It then usually reopens the file so later checks read committed
 * pages. Chains are checked by following each page's stored next link, and damage is written
 * either through pages or into the raw file image before reopening.
 */
#include "engine/storage/internal_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"
#include "engine/storage/disk_page_manager.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "support/thrown.h"

namespace rk {
namespace {

constexpr int32_t kSession = 0;
constexpr uint16_t kPageSize = 512;

// Each byte depends on its position and the seed, so each write differs from the one before. The i
// / 251 term breaks the 256-byte cycle of seed + 7i, so pages at different offsets do not repeat.
// Example: byte 251 is seed + 1757 + 1, which wraps to seed + 222.
std::vector<uint8_t> pattern(int32_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

class InternalFileTest : public ::testing::Test {
protected:
    InternalFileTest() { manager.createDatabaseFile(path, {}, 8, kPageSize); }

    // Closes and reopens the file in multi-user mode, so what the test checks afterward comes from
    // the file as committed.
    void reopen() {
        manager.closeDatabaseFile();
        Password password;
        OpenOptions options{.multiUser = true};
        bool needsRepair = false;
        manager.openDatabaseFile(path, password, options, needsRepair);
    }

    // The page numbers of the chain from `start`, read with the links as stored.
    std::vector<PageNo> chain(PageNo start) {
        std::vector<PageNo> pages;
        // The walk stops on a negative link, a link at or past pageCount, or after 1000 pages.
        // This lets the damage tests that make loops or bad links still end.
        for (PageNo pageNo = start; pageNo >= 0 && pageNo < manager.pageCount() && pages.size() < 1000;) {
            pages.push_back(pageNo);
            // kAnyPageType lets the walk read a page of any type, so a link into another kind of
            // page is still followed and counted.
            PageGuard page = manager.getPage(kSession, pageNo, true, kAnyPageType);
            pageNo = page->nextPageNo();
        }
        return pages;
    }

    std::vector<uint8_t> readBack(TransactedInternalFile& file) {
        // The buffer is sized from the uncompressed size, so for Zlib content it holds the
        // decompressed bytes.
        std::vector<uint8_t> bytes(static_cast<size_t>(file.getUncompressedSize(kSession)));
        file.readFile(kSession, bytes.data(), true, static_cast<int32_t>(bytes.size()));
        return bytes;
    }

    // A committed plain file of `size` bytes of TableMetaData pages.
    PageNo committedFile(int32_t size) {
        TransactedInternalFile file(manager, PageType::TableMetaData);
        file.createFile(kSession);
        const std::vector<uint8_t> bytes = pattern(size, 1);
        file.writeFile(kSession, bytes.data(), 0, CompressionAlgorithm::None, size);
        manager.applyChanges(kSession);
        return file.startPageNo();
    }

    test::TempDir dir;
    std::string path = dir.file("videos.rkdb");
    DiskPageManager manager;
    // Content bytes per page once the page header is taken off; the sizes in the tests are given
    // in these units.
    const int dataSize = kPageSize - page_header::kSize;
};

TEST_F(InternalFileTest, GrowsAndShrinksAcrossPagesAndReadsBackAfterReopening) {
    TransactedInternalFile file(manager, PageType::TableMetaData);
    file.createFile(kSession);
    // Committing the newly created, empty file leaves a chain of exactly one page.
    manager.applyChanges(kSession);
    const PageNo start = file.startPageNo();
    EXPECT_EQ(chain(start).size(), 1u);

    // Each size is written over the previous one: growing, shrinking, and the one-page boundary.
    const int32_t sizes[] = {0, dataSize - 10, dataSize - 9, 20 * dataSize + 3, 5 * dataSize, dataSize - 10,
                             1, 7 * dataSize};
    uint8_t seed = 0;
    for (const int32_t size : sizes) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> bytes = pattern(size, ++seed);
        file.writeFile(kSession, bytes.data(), 0, CompressionAlgorithm::None, size);
        manager.applyChanges(kSession);
        // Reopening after each size makes the next write start from the chain as committed, not
        // from pages still held in memory.
        reopen();

        TransactedInternalFile again(manager, PageType::TableMetaData);
        again.open(start);
        const InternalFileSize stored = again.getSize(kSession, true);
        EXPECT_EQ(stored.storedSize, size);
        EXPECT_EQ(stored.uncompressedSize, size);
        EXPECT_EQ(stored.algorithm, CompressionAlgorithm::None);
        EXPECT_EQ(readBack(again), bytes);
        // The chain must hold exactly as many pages as the size needs, so shrinking has to cut the
        // tail off the chain, not just lower the stored size.
        EXPECT_EQ(static_cast<int32_t>(chain(start).size()), internalFilePageCount(size, dataSize));
    }
    // The first page holds dataSize - 10 content bytes, so one more byte spills into a second
    // page.
    EXPECT_EQ(internalFilePageCount(dataSize - 10, dataSize), 1);
    EXPECT_EQ(internalFilePageCount(dataSize - 9, dataSize), 2);
}

TEST_F(InternalFileTest, ShrinkingAndDeletingGiveThePagesBack) {
    // This size needs 31 pages, because 30 pages give only 30 * dataSize - 10 content bytes.
    const PageNo start = committedFile(30 * dataSize);
    const int32_t grown = manager.pageCount();

    TransactedInternalFile file(manager, PageType::TableMetaData);
    file.open(start);
    const std::vector<uint8_t> small = pattern(10, 3);
    // Rewriting to 10 bytes shrinks the chain to one page and frees the other 30.
    file.writeFile(kSession, small.data(), 0, CompressionAlgorithm::None, 10);
    manager.applyChanges(kSession);
    // The freed pages serve the next file: the database does not grow.
    const PageNo other = committedFile(29 * dataSize);
    EXPECT_EQ(manager.pageCount(), grown);

    TransactedInternalFile second(manager, PageType::TableMetaData);
    second.open(other);
    // Deleting also closes the object, and its 30 pages become free once the change is committed.
    second.deleteFile(kSession);
    EXPECT_FALSE(second.isOpen());
    manager.applyChanges(kSession);
    // The deleted file's 30 pages are reused, and the first file is left intact.
    committedFile(29 * dataSize);
    EXPECT_EQ(manager.pageCount(), grown);
    EXPECT_EQ(readBack(file), small);
}

TEST_F(InternalFileTest, CompressedContentReadsBackAfterReopening) {
    // A 20-byte phrase repeated 20 pages long compresses far below one page.
    std::vector<uint8_t> bytes(20 * dataSize);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>("catalogue of videos "[i % 20]);
    TransactedInternalFile file(manager, PageType::TableMetaData);
    file.createFile(kSession);
    file.writeFile(kSession, bytes.data(), 6, CompressionAlgorithm::Zlib, static_cast<int32_t>(bytes.size()));
    manager.applyChanges(kSession);
    reopen();

    TransactedInternalFile again(manager, PageType::TableMetaData);
    again.open(file.startPageNo());
    const InternalFileSize size = again.getSize(kSession, true);
    EXPECT_EQ(size.algorithm, CompressionAlgorithm::Zlib);
    EXPECT_EQ(size.uncompressedSize, static_cast<int32_t>(bytes.size()));
    // The stored size is under one page's data, so the whole file stays in its start page.
    EXPECT_LT(size.storedSize, dataSize);
    EXPECT_EQ(chain(file.startPageNo()).size(), 1u);
    EXPECT_EQ(readBack(again), bytes);
    // A prefix of the content is the prefix of the decompressed bytes.
    std::vector<uint8_t> prefix(100);
    // A 100-byte read of Zlib content returns the first 100 decompressed bytes.
    again.readFile(kSession, prefix.data(), true, 100);
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), bytes.begin()));
}

// A compressed file's UncompressedSize is checked against what its stored bytes can decode to
// before anything is allocated for it: a damaged header is refused, not handed to the decompressor.
TEST_F(InternalFileTest, UncompressedSizeBeyondTheCompressorsBestRatioIsDamage) {
    // One repeated byte compresses as far as Zlib allows, so the stored size is as small as it
    // gets.
    const std::vector<uint8_t> bytes(20 * dataSize, uint8_t{'v'});
    TransactedInternalFile file(manager, PageType::TableMetaData);
    file.createFile(kSession);
    file.writeFile(kSession, bytes.data(), 9, CompressionAlgorithm::Zlib, static_cast<int32_t>(bytes.size()));
    manager.applyChanges(kSession);
    const int32_t stored = file.getSize(kSession, true).storedSize;
    // The bound is 1032 bytes per stored byte, and it is computed in int64_t, so a large stored
    // size cannot overflow it.
    ASSERT_EQ(maxUncompressedSize(CompressionAlgorithm::Zlib, stored), int64_t{stored} * 1032);

    // One claim lies just past the bound, and the others are far past it, up to the largest
    // int32_t.
    const int32_t claims[] = {stored * 1032 + 1, 2'000'000'000, INT32_MAX};
    for (const int32_t claim : claims) {
        SCOPED_TRACE(claim);
        // The database is closed before its raw image is edited, so the manager does not write
        // over the edit.
        manager.closeDatabaseFile();
        test::Bytes image = test::readFile(path);
        // Byte offset of the UncompressedSize field: past the empty database area, to the start
        // page, past the page header, then into the internal file header.
        const int64_t at = kEmptyDatabaseSize + int64_t{file.startPageNo()} * kPageSize + page_header::kSize +
                           internal_file_header::kUncompressed;
        // The field is stored little-endian, like the rest of the page.
        storeLE<int32_t>(&image[static_cast<size_t>(at)], claim);
        test::writeFile(path, image);
        Password password;
        OpenOptions options{.multiUser = true};
        bool needsRepair = false;
        manager.openDatabaseFile(path, password, options, needsRepair);

        TransactedInternalFile damaged(manager, PageType::TableMetaData);
        damaged.open(file.startPageNo());
        std::vector<uint8_t> buffer(100);
        const Exception e = test::thrown([&] { damaged.readFile(kSession, buffer.data(), true, 100); });
        EXPECT_EQ(e.code(), 30391);
        // getSize refuses the same header, so the size is never reported either.
        EXPECT_EQ(test::errorCodeOf([&] { damaged.getSize(kSession, true); }), 30391);
    }
}

TEST_F(InternalFileTest, MisuseIsRefused) {
    TransactedInternalFile file(manager, PageType::TableMetaData);
    uint8_t buffer[100] = {};
    // A file object that was never created or opened refuses every operation with 30389, and the
    // message names the operation.
    const Exception closed = test::thrown([&] { file.readFile(kSession, buffer, true, 1); });
    EXPECT_EQ(closed.code(), 30389);
    EXPECT_EQ(closed.text(), "Cannot perform this operation (ReadFile) on closed internal file");
    EXPECT_EQ(test::errorCodeOf([&] { file.deleteFile(kSession); }), 30389);
    EXPECT_EQ(test::errorCodeOf([&] { file.getSize(kSession, true); }), 30389);

    file.createFile(kSession);
    // A second create on an open file is refused, and the message names the page where it already
    // starts.
    const Exception exists = test::thrown([&] { file.createFile(kSession); });
    EXPECT_EQ(exists.code(), 30383);
    EXPECT_EQ(exists.text(),
              "Cannot create Internal file. File already exists. StartPageNo=" + std::to_string(file.startPageNo()));

    file.writeFile(kSession, buffer, 0, CompressionAlgorithm::None, 50);
    // Reading more bytes than the 50 stored is refused, and the message gives both sizes.
    const Exception tooMuch = test::thrown([&] { file.readFile(kSession, buffer, true, 100); });
    EXPECT_EQ(tooMuch.code(), 30387);
    EXPECT_EQ(tooMuch.text(), "Cannot Read internal file. FileSize=50. ReadSize=100");
    // Commits the session's pages so the fixture does not end with changes pending.
    manager.applyChanges(kSession);
}

enum class Damage {
    LinkToOtherType,
    LoopToStart,
    LoopToItself,
    LinkPastEnd,
    NegativeLink,
    ChainCutShort,
    BadStoredSize
};

struct DamageCase {
    Damage damage;
    int code;
};

class DamagedChainTest : public InternalFileTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedChainTest, GivesTheEngineErrorAndLeavesTheFileAsItWas) {
    // 4 * dataSize bytes need 5 pages, because the first page holds 10 bytes less.
    const PageNo start = committedFile(4 * dataSize);
    const std::vector<PageNo> pages = chain(start);
    ASSERT_EQ(pages.size(), 5u);
    PageNo otherType;
    {
        // A page of another type is added and marked dirty so it is committed with the damage,
        // giving a valid page number that does not belong to the file.
        PageGuard page = manager.addPage(kSession, PageType::TableRecord);
        otherType = page->pageNo();
        page->setDirty(true);
    }
    {
        // BadStoredSize writes into the start page, where the file's sizes are read; every other
        // case rewrites the link of the third page.
        PageGuard page = manager.getPage(kSession, GetParam().damage == Damage::BadStoredSize ? start : pages[2], true,
                                         kAnyPageType);
        switch (GetParam().damage) {
            case Damage::LinkToOtherType:
                page->setNextPageNo(otherType);
                break;
            case Damage::LoopToStart:
                page->setNextPageNo(start);
                break;
            case Damage::LoopToItself:
                page->setNextPageNo(pages[2]);
                break;
            case Damage::LinkPastEnd:
                page->setNextPageNo(manager.pageCount() + 10);
                break;
            case Damage::NegativeLink:
                page->setNextPageNo(-7);
                break;
            case Damage::ChainCutShort:
                page->setNextPageNo(kNoPage);
                break;
            case Damage::BadStoredSize:
                page->data()[1] = 0xFF;
                page->data()[4] = 0x7F;
                break;
        }
        page->setDirty(true);
    }
    // The damage is committed and the file reopened, so the file is read back from disk with the
    // damage in it.
    manager.applyChanges(kSession);
    reopen();
    // Reads the third page's link as it is stored. It is checked again at the end to show that no
    // failing call rewrote it.
    const auto linkOfThirdPage = [&] { return manager.getPage(kSession, pages[2], true, kAnyPageType)->nextPageNo(); };
    const PageNo damagedLink = linkOfThirdPage();

    TransactedInternalFile file(manager, PageType::TableMetaData);
    file.open(start);
    std::vector<uint8_t> buffer(4 * dataSize);
    const int code = GetParam().code;
    EXPECT_EQ(test::errorCodeOf([&] { file.readFile(kSession, buffer.data(), true, 4 * dataSize); }), code);
    if (GetParam().damage == Damage::ChainCutShort) {
        const Exception e = test::thrown([&] { file.readFile(kSession, buffer.data(), true, 4 * dataSize); });
        EXPECT_EQ(e.text(), "Cannot Read % bytes from internal file. FileSize=" + std::to_string(4 * dataSize) +
                                ". ReadSize=" + std::to_string(3 * dataSize - 10) +
                                ", Count=" + std::to_string(4 * dataSize));
    } else if (GetParam().damage == Damage::BadStoredSize) {
        // getSize is refused with the same code, so the damaged sizes never reach a caller.
        EXPECT_EQ(test::errorCodeOf([&] { file.getSize(kSession, true); }), code);
    } else {
        // Growing and deleting walk the chain too; neither may change a page of it on the way.
        EXPECT_EQ(test::errorCodeOf([&] { file.setSize(kSession, 40 * dataSize, CompressionAlgorithm::None, 0); }),
                  code);
        EXPECT_EQ(test::errorCodeOf([&] { file.deleteFile(kSession); }), code);
        // A refused delete leaves the object open, and no page of the chain is queued for removal.
        EXPECT_TRUE(file.isOpen());
        const SessionPages* session = manager.session(kSession);
        EXPECT_TRUE(session == nullptr || session->removedPages.empty());
    }
    // Cancelling the session discards anything the failed calls staged, and the link is then still
    // the damaged one.
    manager.cancelChanges(kSession);
    EXPECT_EQ(linkOfThirdPage(), damagedLink);
}

// A link to a page of another type gives its own code, while loops and links outside the file
// share one code.
INSTANTIATE_TEST_SUITE_P(
    Chains, DamagedChainTest,
    ::testing::Values(DamageCase{Damage::LinkToOtherType, 20153}, DamageCase{Damage::LoopToStart, 30390},
                      DamageCase{Damage::LoopToItself, 30390}, DamageCase{Damage::LinkPastEnd, 30390},
                      DamageCase{Damage::NegativeLink, 30390}, DamageCase{Damage::BadStoredSize, 30391}));

}  // namespace
}  // namespace rk
