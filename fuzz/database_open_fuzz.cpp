// Opens arbitrary bytes as a database file, checks it and reads its pages, then repairs it as the
// catalogue repairs a damaged file (a copy of every table into a fresh file put in its place):
// every input must either work or fail with an engine error (or a component's own check), never
// crash or hang. Each input is written to a file of its own in the temporary folder, which is
// removed again once the input has been tried, with every file the repair left beside it. The
// seed corpus comes from database_open_seeds.cpp.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "components/database.h"
#include "components/database_error.h"
#include "engine/base/exception.h"
#include "engine/storage/blob_page.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/file_checker.h"
#include "engine/storage/page.h"
#include "engine/storage/system_files.h"
#include "engine/storage/table_locks_file.h"

namespace {

// The system files, the table list's lock files and the session slots.
void readSystemFiles(rk::DiskPageManager& manager) {
    rk::SystemFiles files(manager);
    files.open();
    files.sessions().countActiveSlots();
    const int32_t session = files.sessions().connectSession();
    std::vector<std::string> names;
    files.tableList().getTableNames(names);
    for (const std::string& name : names) {
        try {
            rk::TableLocksFile locks(manager);
            locks.open(files.tableList().getTableInfo(name).locksStart);
            if (locks.sessionCount() > 0 && locks.lockFile()) {
                locks.canLock(0, rk::TableLockKind::Exclusive);
                locks.isRecordLockedByOthers(0, rk::RecordId{1, 1});
                (void)locks.unlockFile();
            }
        } catch (const rk::Exception&) {
        }
    }
    files.sessions().disconnectSession(session);
}

// A page of BLOB values, read as small entries and as the first page of a large value.
void readBlobPage(rk::DiskPageManager& manager, rk::PageNo pageNo) {
    try {
        rk::PageGuard page = manager.getPage(0, pageNo, false, static_cast<uint16_t>(rk::PageType::TableBlob));
        rk::SmallBlobPage small(*page);
        small.usedBytes();
        if (small.blobCount() > 0)
            small.readEntry(0);
    } catch (const rk::Exception&) {
    }
    try {
        rk::LargeBlobStore(manager, 0).read(pageNo);
    } catch (const rk::Exception&) {
    }
}

// The repair of the file through a database component; its messages are dropped.
void repair(const std::string& path) {
    rk::Database database;
    database.setDatabaseName("fuzz");
    database.setDatabaseFileName(path);
    database.setPassword("fuzz");
    database.setLockRetryBudget(rk::RetryBudget{1, 0});
    try {
        (void)database.repairDatabase();
    } catch (const rk::Exception&) {
    } catch (const rk::DatabaseError&) {
    }
}

// Removes the input's file and whatever the repair made beside it (its name followed by more).
void removeFiles(const std::string& path) {
    const std::filesystem::path file(path);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
        if (entry.path().filename().string().rfind(file.filename().string(), 0) == 0)
            std::filesystem::remove(entry.path(), ec);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
        if (ec)
            folder = "/tmp";
        return (folder / ("rkdb-open-fuzz-" + std::to_string(::getpid()))).string();
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) {
        std::remove(path.c_str());
        return 0;
    }
    struct RemoveFile {
        ~RemoveFile() { removeFiles(path); }
    } removeFile;

    rk::DiskPageManager manager;
    manager.setRetryBudget({1, 0});
    rk::Password password{"fuzz", 0};
    rk::OpenOptions options{.multiUser = true};
    bool needsRepair = false;
    try {
        manager.openDatabaseFile(path, password, options, needsRepair);
        manager.fileStore().storedNextObjectId();
        const int32_t pages = manager.pageCount();
        rk::checkDatabaseFile(manager);
        try {
            readSystemFiles(manager);
        } catch (const rk::Exception&) {
        }
        for (int32_t pageNo = 0; pageNo < pages && pageNo < 64; ++pageNo) {
            uint16_t type = 0;
            try {
                rk::PageGuard page = manager.getPage(0, pageNo, false, rk::kAnyPageType);
                type = page->pageType();
            } catch (const rk::Exception&) {
            }
            if (type == static_cast<uint16_t>(rk::PageType::TableBlob))
                readBlobPage(manager, pageNo);
        }
    } catch (const rk::Exception&) {
    }
    manager.closeDatabaseFile();
    repair(path);
    return 0;
}
