// Key references: how the keys of a B-tree are laid out, built and compared.
//
// A tree stores fixed-size keys. KeyRef describes them for the tree: the stored key size (bytes
// in a tree page), the full key size (bytes of an untruncated key), the reference size (bytes
// after the key in a leaf entry) and the comparison. PageKeyRef serves the page indexes (the key
// is a page number, the reference a 16-bit counter); RecordKeyRef serves the record indexes (one
// part per index column, the reference a RecordId).
//
// A key part is a null byte (1 = NULL, 0 = value present) followed by the value bytes; a NULL
// part keeps its value bytes zero. A stored key keeps at most the column's MaxIndexedSize bytes of
// a longer value (text is cut at a character boundary) plus two zero pad bytes; the full key keeps
// the whole value. When two stored keys tie on a truncated part, an exact comparison decides by
// their full keys, which it gets from the records through a RecordKeySource; so do two cut texts
// whose prefixes differ only in accents, case or length, where prefixes and whole texts can order
// differently. The order of an index is thus the order of its whole values.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/meta/field_def.h"
#include "engine/meta/index_def.h"
#include "engine/storage/record_id.h"
#include "engine/types/data_types.h"

namespace rk {

// What an exact comparison of two stored keys needs when truncated parts tie: the references
// (record IDs) of both keys, and the full key of either one where the caller already has it.
struct TieBreak {
    int32_t sessionId = 0;
    const uint8_t* refA = nullptr;
    const uint8_t* fullA = nullptr;
    const uint8_t* refB = nullptr;
    const uint8_t* fullB = nullptr;
};

// The description of a tree's keys. Immutable once built except for the search settings of
// RecordKeyRef (part count, partial lengths), which belong to one caller at a time.
class KeyRef {
public:
    virtual ~KeyRef() = default;

    int32_t storedKeySize() const { return m_storedKeySize; }
    int32_t fullKeySize() const { return m_fullKeySize; }
    int32_t refSize() const { return m_refSize; }

    // Whether leaf entries of equal keys are ordered by their references (record indexes); the
    // references of a page index are counters that change in place.
    virtual bool refsOrdered() const = 0;
    // Whether some part keeps only a prefix of its values.
    virtual bool truncated() const { return false; }
    // Compares stored keys a and b: negative, 0 or positive. With `tie`, parts that tie on their
    // stored prefixes are compared on their full keys (throws 20170 when a record cannot be read);
    // without it they count as equal.
    virtual int compareStored(const uint8_t* a, const uint8_t* b, const TieBreak* tie) const = 0;
    // Compares two references: unsigned bytes, or record IDs by page number then item number.
    virtual int compareRefs(const uint8_t* a, const uint8_t* b) const;

protected:
    int32_t m_storedKeySize = 0;
    int32_t m_fullKeySize = 0;
    int32_t m_refSize = 0;
};

// The key of a page index: the page number, signed 32-bit, compared numerically; the reference
// is a 16-bit counter.
class PageKeyRef final : public KeyRef {
public:
    static constexpr int32_t kKeySize = 4;
    static constexpr int32_t kRefSize = 2;

    PageKeyRef();
    bool refsOrdered() const override { return false; }
    int compareStored(const uint8_t* a, const uint8_t* b, const TieBreak* tie) const override;
};

// Reads a table's record by its ID for a record index that must compare full keys. The table
// core implements it over its record pages. The record is a memory record image (null flags,
// then each field's slot at its memory offset).
class RecordKeySource {
public:
    virtual ~RecordKeySource() = default;
    // Fills `record` with the record `id` as `sessionId` sees it; false when it cannot be read.
    virtual bool readRecord(int32_t sessionId, const RecordId& id, std::vector<uint8_t>& record) = 0;
};

// One part of a record key.
struct RecordKeyPart {
    int32_t storedOffset = 0;
    int32_t fullOffset = 0;
    int32_t memoryOffset = 0;
    int32_t fieldNo = 0;
    int32_t slotSize = 0;       // bytes in a stored key: null byte, kept value bytes, pad
    int32_t fullSize = 0;       // bytes in a full key: null byte and the whole memory slot
    int32_t truncationPad = 0;  // 2 when the part keeps a prefix, else 0
    StorageType type = StorageType::None;
    bool descending = false;
    bool caseInsensitive = false;
};

// The key of a record index, built from an index definition and the table's fields. Not
// thread-safe: partCount() and the partial lengths are settings of the comparison in progress.
class RecordKeyRef final : public KeyRef {
public:
    static constexpr int32_t kRefSize = RecordId::kStoredSize;
    static constexpr int32_t kWholeValue = -1;

    // Throws 20043 for a column whose field does not exist and 20295 for a BLOB field. The fields
    // must have their offsets calculated. `source` may be null when no part is truncated.
    RecordKeyRef(const IndexDef& index, const FieldDefs& fields, RecordKeySource* source);

    bool refsOrdered() const override { return true; }
    bool truncated() const override { return m_truncated; }
    int compareStored(const uint8_t* a, const uint8_t* b, const TieBreak* tie) const override;
    int compareRefs(const uint8_t* a, const uint8_t* b) const override;

    const std::vector<RecordKeyPart>& parts() const { return m_parts; }
    // How many leading parts the comparisons use (all by default).
    int partCount() const { return m_partCount; }
    void setPartCount(int count);
    // Characters of part i's text the comparisons use; kWholeValue (the default) for all. Search
    // keys set them; they apply to the second operand of a comparison.
    int32_t partialLength(int part) const { return m_partialLengths[static_cast<size_t>(part)]; }
    void setPartialLength(int part, int32_t length) { m_partialLengths[static_cast<size_t>(part)] = length; }
    // Back to all parts, whole values.
    void resetSearchSettings();

    // The keys of a memory record; `key` must hold storedKeySize() / fullKeySize() bytes.
    void makeStoredKey(const uint8_t* record, uint8_t* key) const;
    void makeFullKey(const uint8_t* record, uint8_t* key) const;
    // Compares full keys on the parts in use.
    int compareFull(const uint8_t* a, const uint8_t* b) const;
    // The full key of record `ref` (a stored RecordId) read through the source; throws 20170.
    void readFullKey(int32_t sessionId, const uint8_t* ref, uint8_t* key) const;

private:
    int comparePart(const RecordKeyPart& part, size_t index, const uint8_t* a, const uint8_t* b, int32_t offset,
                    int32_t valueSize) const;
    // Whether one stored text of a part starts with the base letters of the other (a difference
    // in accents, case or length only).
    bool samePrimaryPrefix(const RecordKeyPart& part, size_t index, const uint8_t* a, const uint8_t* b) const;
    // Whether a stored text holds ASCII characters only.
    bool isPlainAscii(const RecordKeyPart& part, const uint8_t* value) const;
    // Whether the stored value of a truncated part may be cut (it reaches the end of the prefix).
    bool mayContinue(const RecordKeyPart& part, const uint8_t* value) const;

    std::vector<RecordKeyPart> m_parts;
    std::vector<int32_t> m_partialLengths;
    int m_partCount = 0;
    bool m_truncated = false;
    RecordKeySource* m_source;
    // Buffers of the full-key comparisons, kept between calls.
    mutable std::vector<uint8_t> m_record;
    mutable std::vector<uint8_t> m_fullA;
    mutable std::vector<uint8_t> m_fullB;
};

}  // namespace rk
