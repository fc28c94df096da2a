// DiskTableFiles: the three internal files of a disk table and what they hold.
//
//   locks file        a direct file of 12 bytes per session slot (table_locks_file.h)
//   metadata file     a transacted file holding the table header, compressed with zlib at mode 1:
//                     the field, index (temporary ones left out) and constraint definitions in
//                     their stored forms, then the root pages of the record page index and of the
//                     BLOB page index (int32 each; -1 for a table without BLOB fields)
//   most-updated file a transacted file, stored plain: n (int32), n autoincrement counters
//                     (int64), ChangeCount (int32), RecordCount (int32, the low 32 bits)
// docs/file_format.md has the byte tables. Creating, deleting and writing the metadata happen in
// the system session, committed by the caller; the most-updated data change in the writer's
// session. Loading checks what it reads against the file's sizes (20164 for content that does not
// hold together).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/meta/constraint_def.h"
#include "engine/meta/field_def.h"
#include "engine/meta/index_def.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/internal_file.h"
#include "engine/storage/system_directory.h"
#include "engine/storage/table_locks_file.h"

namespace rk {

// The table header, as the metadata file holds it.
struct TableHeader {
    FieldDefs fields;
    IndexDefs indexes;
    ConstraintDefs constraints;
    PageNo recordIndexRoot = kNoPage;
    PageNo blobIndexRoot = kNoPage;
};

// The counters every write changes, as the most-updated file holds them.
struct MostUpdated {
    std::vector<int64_t> lastValues;
    int32_t changeCount = 0;
    int64_t recordCount = 0;
};

// Owned by the table data while the table is in use; does not own the page manager. Not
// thread-safe.
class DiskTableFiles {
public:
    // zlib at mode 1, as the metadata is stored.
    static constexpr int kMetaDataMode = 1;

    explicit DiskTableFiles(DiskPageManager& manager);

    // Creates the locks file for `sessionSlots` sessions, then the metadata and most-updated files,
    // all in the system session; returns their start pages (tableId left 0). The files are open
    // afterwards (the locks file once the system session is committed: call openLocks()).
    TableFiles createFiles(int32_t sessionSlots);
    // Opens the files of an existing table (the locks file's chain is read from the file).
    void open(const TableFiles& starts);
    void openLocks();
    // Removes the locks file, then the two transacted files, in the system session.
    void deleteFiles();

    void saveHeader(const TableHeader& header);
    // The header of the table's own definitions, written in `session`.
    void saveHeader(int32_t session, const FieldDefs& fields, const IndexDefs& indexes,
                    const ConstraintDefs& constraints, PageNo recordIndexRoot, PageNo blobIndexRoot);
    // Throws 20164 when the header does not hold together, and the stored forms' errors.
    void loadHeader(int32_t session, TableHeader& header);
    void saveMostUpdated(int32_t session, const MostUpdated& data);
    // `synchronize` reads the file's pages again when the session's cached copies may be stale
    // (another process may have changed them).
    MostUpdated loadMostUpdated(int32_t session, bool synchronize = true);

    TableLocksFile& locks() { return m_locks; }
    const TableFiles& starts() const { return m_starts; }

private:
    DiskPageManager& m_manager;
    TableFiles m_starts;
    TableLocksFile m_locks;
    TransactedInternalFile m_metaData;
    TransactedInternalFile m_mostUpdated;
};

}  // namespace rk
