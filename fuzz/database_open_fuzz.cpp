// Opens arbitrary bytes as a database file, checks it and reads its pages: every input must either
// work or fail with an engine error, never crash or hang. Each input is written to a file of its
// own in the temporary folder, which is removed again once the input has been tried. The seed
// corpus comes from database_open_seeds.cpp.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/base/exception.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/file_checker.h"
#include "engine/storage/page.h"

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
        ~RemoveFile() { std::remove(path.c_str()); }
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
        for (int32_t pageNo = 0; pageNo < pages && pageNo < 64; ++pageNo) {
            try {
                rk::PageGuard page = manager.getPage(0, pageNo, false, rk::kAnyPageType);
            } catch (const rk::Exception&) {
            }
        }
    } catch (const rk::Exception&) {
    }
    manager.closeDatabaseFile();
    return 0;
}
