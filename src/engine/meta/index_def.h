// IndexDef and IndexDefs: the indexes of a table, their key columns and options, and the search
// for an index that delivers rows in a wanted order.
//
// Indexes made on the fly for sorting are temporary: they belong to the session that made them,
// are in step with one modification count of the table, and are never stored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/meta/field_def.h"
#include "engine/meta/meta_object_def.h"

namespace rk {

// One key part of an index. A plain record; the field name holds at most 255 bytes when stored.
struct IndexColumn {
    static constexpr int32_t kDefaultMaxIndexedSize = 20;

    std::string fieldName;
    bool descending = false;
    bool caseInsensitive = false;
    // How many bytes of a longer value the key holds; above 0.
    int32_t maxIndexedSize = kDefaultMaxIndexedSize;

    bool operator==(const IndexColumn&) const = default;
};

// One index. Ownership: owned by one IndexDefs; owns its columns. Thread-safety: none.
class IndexDef : public MetaObjectDef {
public:
    std::string_view className() const override { return "IndexDef"; }

    // Always 0: the one kind of index there is.
    uint8_t indexKind() const { return m_indexKind; }

    int columnCount() const { return static_cast<int>(m_columns.size()); }
    // Throws 30611 "List index out of bounds (%d)".
    IndexColumn& column(int index);
    const IndexColumn& column(int index) const;
    const std::vector<IndexColumn>& columns() const { return m_columns; }
    // Grows with empty columns or drops the last ones.
    void setColumnCount(int count);
    // Column i gets the i-th name, descends exactly when the i-th direction is "DESC", ignores case
    // exactly when the i-th case option is "NO_CASE", and keys 20 bytes of longer values. Lists of
    // other lengths than the names throw 10278 (directions) or 10279 (case options) "Error -
    // different lists length. L1 = %d, L2 = %d"; a name over 255 bytes throws 30610.
    void setColumns(const std::vector<std::string>& fieldNames, const std::vector<std::string>& directions,
                    const std::vector<std::string>& caseOptions);

    bool unique() const { return m_unique; }
    void setUnique(bool unique) { m_unique = unique; }
    bool primary() const { return m_primary; }
    void setPrimary(bool primary) { m_primary = primary; }
    // The B-tree's root page; -1 until the index is built. Throws 30613 "Invalid %s: %d" below -1.
    int32_t rootPageNo() const { return m_rootPageNo; }
    void setRootPageNo(int32_t pageNo);

    bool temporary() const { return m_temporary; }
    void setTemporary(bool temporary) { m_temporary = temporary; }
    // The session that made a temporary index; -1 when none.
    int32_t ownerSessionId() const { return m_ownerSessionId; }
    void setOwnerSessionId(int32_t sessionId) { m_ownerSessionId = sessionId; }
    // The table modification count a temporary index is in step with.
    int32_t version() const { return m_version; }
    void setVersion(int32_t version) { m_version = version; }

    void assign(const MetaObjectDef& other) override;
    // A read index is never temporary, belongs to no session and has version 0.
    void loadFromStream(Stream& stream) override;
    // A column name over 255 bytes (30610) or a maximum indexed size below 1 (30613 "Invalid %s:
    // %d") throws before anything is written.
    void saveToStream(Stream& stream) const override;

protected:
    std::unique_ptr<MetaObjectDef> createEmpty() const override { return std::make_unique<IndexDef>(); }

private:
    uint8_t m_indexKind = 0;
    std::vector<IndexColumn> m_columns;
    bool m_unique = false;
    bool m_primary = false;
    int32_t m_rootPageNo = -1;
    bool m_temporary = false;
    int32_t m_ownerSessionId = -1;
    int32_t m_version = 0;
};

// The indexes of a table, temporary ones included. Thread-safety: none.
class IndexDefs : public TypedDefs<IndexDef> {
public:
    std::string_view className() const override { return "IndexDefs"; }

    // The ObjectID of the first index that delivers rows ordered by `fieldNames` with the given
    // directions ("ASC" / "DESC") and case options ("CASE" / "NO_CASE"; other texts impose
    // nothing), or -1. A temporary index qualifies only for the session `sessionId` that made it.
    // "CASE" asks for a case-sensitive column only where `fields` says the field holds text.
    // Missing lists throw 10389, 10390, 10391 "Nil pointer occured"; lists of other lengths than
    // the names throw 10276 (directions) or 10277 (case options).
    int32_t findIndexForSort(const std::vector<std::string>* fieldNames, const std::vector<std::string>* directions,
                             const std::vector<std::string>* caseOptions, const FieldDefs& fields,
                             int32_t sessionId) const;

    // Writes the count and the definitions of the indexes that are not temporary.
    void saveToStream(Stream& stream) const override;

protected:
    std::unique_ptr<MetaObjectDef> createDef() const override { return std::make_unique<IndexDef>(); }
    const ErrorDef& countWriteError() const override;
    const ErrorDef& countReadError() const override;
    const ErrorDef& badCountError() const override;
    int64_t minStoredSize() const override;
};

}  // namespace rk
