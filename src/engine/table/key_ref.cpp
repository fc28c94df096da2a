/*
 * Builds and compares the fixed-size keys of the B-trees. PageKeyRef compares page numbers.
 * RecordKeyRef lays out one part per index column, copies record fields into stored keys (text cut
 * to whole characters) and into full keys, and compares them part by part. When truncated prefixes
 * cannot settle an order, compareStored() reads the whole values through the RecordKeySource into
 * reusable buffers and decides with compareFull(). The search settings (part count, partial
 * lengths) change what every later comparison uses until resetSearchSettings().
 */
#include "engine/table/key_ref.h"

#include <cstring>

#include "engine/base/exception.h"
#include "engine/types/collation.h"
#include "engine/types/value_buffer.h"

namespace rk {
namespace {

bool isUtf8Text(StorageType type) {
    return isStringType(type) && !isWideStorageType(type);
}

// Length in bytes of the text in `value` (up to its terminator or `size`).
int32_t textLength(StorageType type, const uint8_t* value, int32_t size) {
    // UTF-16 text ends at an aligned pair of zero bytes; a trailing odd byte is not counted, so
    // size 5 with no terminator gives 4.
    if (isWideStorageType(type)) {
        int32_t i = 0;
        while (i + 1 < size && (value[i] != 0 || value[i + 1] != 0))
            i += 2;
        return i;
    }
    const void* end = std::memchr(value, 0, static_cast<size_t>(size));
    return end ? static_cast<int32_t>(static_cast<const uint8_t*>(end) - value) : size;
}

// The UTF-16 text of `length` bytes at `value` (which need not be aligned).
std::u16string wideText(const uint8_t* value, int32_t length) {
    // An odd length drops its last byte; the copy byte by byte avoids reading unaligned 16-bit
    // units.
    std::u16string text(static_cast<size_t>(length / 2), u'\0');
    std::memcpy(text.data(), value, text.size() * 2);
    return text;
}

// Zeroes the end of a text prefix `kept` bytes long that would otherwise end inside a character;
// `continues` tells whether the source text goes on behind the prefix.
void cutAtCharacter(StorageType type, uint8_t* value, int32_t kept, bool continues) {
    // A text that ends inside the prefix, or a source that ends with it, has no cut character to
    // remove.
    if (!continues || textLength(type, value, kept) < kept)
        return;
    if (isUtf8Text(type)) {
        int32_t lead = kept - 1;
        // Steps back over at most three continuation bytes to the byte that starts the last
        // character.
        while (lead > 0 && (value[lead] & 0xC0) == 0x80 && kept - lead < 4)
            --lead;
        const uint8_t first = value[lead];
        const int32_t length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        // For kept 3 and bytes 'a', E2, 82: lead is 1 and the sequence needs 3 bytes, 1 + 3 > 3,
        // so bytes 1 and 2 are zeroed.
        if (lead + length > kept)
            std::memset(value + lead, 0, static_cast<size_t>(kept - lead));
    } else if (isWideStorageType(type)) {
        int32_t end = kept;
        // An odd kept length ends inside a UTF-16 unit, so that half unit is zeroed first.
        if (end % 2 != 0)
            value[--end] = 0;
        if (end >= 2) {
            const uint16_t unit = loadLE<uint16_t>(value + end - 2);
            // A high surrogate at the end lost its low half to the cut and is zeroed.
            if (unit >= 0xD800 && unit <= 0xDBFF)
                std::memset(value + end - 2, 0, 2);
        }
    }
}

}  // namespace

int KeyRef::compareRefs(const uint8_t* a, const uint8_t* b) const {
    // Normalised to -1, 0 or 1 whatever magnitude memcmp returns.
    const int result = std::memcmp(a, b, static_cast<size_t>(m_refSize));
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

PageKeyRef::PageKeyRef() {
    m_storedKeySize = kKeySize;
    m_fullKeySize = kKeySize;
    m_refSize = kRefSize;
}

int PageKeyRef::compareStored(const uint8_t* a, const uint8_t* b, const TieBreak*) const {
    // Little-endian signed values, so negative page numbers order before positive ones; no tie can
    // arise, so `tie` is ignored.
    const int32_t x = loadLE<int32_t>(a);
    const int32_t y = loadLE<int32_t>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

RecordKeyRef::RecordKeyRef(const IndexDef& index, const FieldDefs& fields, RecordKeySource* source) : m_source(source) {
    m_refSize = kRefSize;
    for (const IndexColumn& column : index.columns()) {
        const int fieldNo = fields.indexOfName(column.fieldName);
        if (fieldNo < 0)
            throw Exception(error::kIndexFieldMissing, column.fieldName);
        const FieldDef& field = fields[fieldNo];
        if (isBlobStorageType(field.dataType()))
            throw Exception(error::kIndexBlobField, column.fieldName);
        RecordKeyPart part;
        part.fieldNo = fieldNo;
        part.memoryOffset = field.memoryOffset();
        part.type = field.dataType();
        part.descending = column.descending;
        part.caseInsensitive = column.caseInsensitive;
        // The extra byte is the null flag in front of the value.
        part.fullSize = field.memoryDataSize() + 1;
        // With a memory size of 100 and MaxIndexedSize 40, the slot is 43 bytes: a null byte, 40
        // value bytes and 2 pad bytes, against 101 in the full key.
        if (column.maxIndexedSize < field.memoryDataSize()) {
            part.slotSize = column.maxIndexedSize + 3;
            part.truncationPad = 2;
            m_truncated = true;
        } else {
            part.slotSize = part.fullSize;
        }
        // Parts follow one another in column order in both layouts, starting at the offsets left
        // by the base class.
        part.storedOffset = m_storedKeySize;
        part.fullOffset = m_fullKeySize;
        m_storedKeySize += part.slotSize;
        m_fullKeySize += part.fullSize;
        m_parts.push_back(part);
    }
    m_partCount = static_cast<int>(m_parts.size());
    m_partialLengths.assign(m_parts.size(), kWholeValue);
}

void RecordKeyRef::setPartCount(int count) {
    // Clamped to [0, parts]: with 3 parts, 5 becomes 3 and -1 becomes 0.
    m_partCount = count < 0 ? 0 : count > static_cast<int>(m_parts.size()) ? static_cast<int>(m_parts.size()) : count;
}

void RecordKeyRef::resetSearchSettings() {
    m_partCount = static_cast<int>(m_parts.size());
    m_partialLengths.assign(m_parts.size(), kWholeValue);
}

void RecordKeyRef::makeStoredKey(const uint8_t* record, uint8_t* key) const {
    // Zeroing first gives NULL parts and the pad bytes their zero bytes.
    std::memset(key, 0, static_cast<size_t>(m_storedKeySize));
    for (const RecordKeyPart& part : m_parts) {
        uint8_t* slot = key + part.storedOffset;
        // The record begins with null flags, one bit per field number: bit fieldNo % 8 of byte
        // fieldNo / 8.
        if (record[part.fieldNo / 8] & (1u << (part.fieldNo % 8))) {
            slot[0] = 1;
            continue;
        }
        // For an untruncated part this is the whole memory slot; for a truncated one,
        // MaxIndexedSize bytes.
        const int32_t kept = part.slotSize - part.truncationPad - 1;
        std::memcpy(slot + 1, record + part.memoryOffset, static_cast<size_t>(kept));
        // Only a prefix can end mid-character, and it is cut only when the source text goes on
        // past it.
        if (part.truncationPad != 0)
            cutAtCharacter(part.type, slot + 1, kept,
                           textLength(part.type, record + part.memoryOffset, part.fullSize - 1) > kept);
    }
}

void RecordKeyRef::makeFullKey(const uint8_t* record, uint8_t* key) const {
    std::memset(key, 0, static_cast<size_t>(m_fullKeySize));
    for (const RecordKeyPart& part : m_parts) {
        uint8_t* slot = key + part.fullOffset;
        if (record[part.fieldNo / 8] & (1u << (part.fieldNo % 8)))
            slot[0] = 1;
        else
            std::memcpy(slot + 1, record + part.memoryOffset, static_cast<size_t>(part.fullSize - 1));
    }
}

int RecordKeyRef::comparePart(const RecordKeyPart& part, size_t index, const uint8_t* a, const uint8_t* b,
                              int32_t offset, int32_t valueSize) const {
    const bool nullA = a[offset] != 0;
    const bool nullB = b[offset] != 0;
    int result;
    if (nullA || nullB) {
        // NULL orders before any value; the descending flip below reverses this together with the
        // values.
        result = nullA == nullB ? 0 : nullA ? -1 : 1;
    } else if (isIntegerStorageType(part.type)) {
        // Integers of one type order as their values; the common case of identifier keys.
        const int64_t x = loadInteger(part.type, a + offset + 1);
        const int64_t y = loadInteger(part.type, b + offset + 1);
        result = x < y ? -1 : x > y ? 1 : 0;
    } else {
        const auto size = static_cast<size_t>(valueSize);
        const ValueRef x{part.type, {a + offset + 1, size}, false};
        const ValueRef y{part.type, {b + offset + 1, size}, false};
        CompareOptions options;
        // The partial length applies only here, to non-integer values.
        options.partialLength = m_partialLengths[index];
        options.caseInsensitive = part.caseInsensitive;
        result = compareValuesSigned(x, y, options);
    }
    return part.descending ? -result : result;
}

bool RecordKeyRef::isPlainAscii(const RecordKeyPart& part, const uint8_t* value) const {
    // Only the kept prefix up to its terminator is checked.
    const int32_t length = textLength(part.type, value, part.slotSize - part.truncationPad - 1);
    if (isWideStorageType(part.type)) {
        for (int32_t i = 0; i + 1 < length; i += 2) {
            if (loadLE<uint16_t>(value + i) >= 0x80)
                return false;
        }
        return true;
    }
    for (int32_t i = 0; i < length; ++i) {
        if (value[i] >= 0x80)
            return false;
    }
    return true;
}

bool RecordKeyRef::samePrimaryPrefix(const RecordKeyPart& part, size_t index, const uint8_t* a,
                                     const uint8_t* b) const {
    // Non-text parts and searches on a partial length never count as an accent, case or length
    // difference.
    if (!isStringType(part.type) || m_partialLengths[index] != kWholeValue)
        return false;
    const int32_t size = part.slotSize - part.truncationPad - 1;
    const int32_t lengthA = textLength(part.type, a, size);
    const int32_t lengthB = textLength(part.type, b, size);
    if (isWideStorageType(part.type))
        return oneStartsWithOther(wideText(a, lengthA), wideText(b, lengthB));
    return oneStartsWithOther(std::string_view(reinterpret_cast<const char*>(a), static_cast<size_t>(lengthA)),
                              std::string_view(reinterpret_cast<const char*>(b), static_cast<size_t>(lengthB)));
}

bool RecordKeyRef::mayContinue(const RecordKeyPart& part, const uint8_t* value) const {
    const int32_t kept = part.slotSize - part.truncationPad - 1;
    if (!isStringType(part.type))
        return true;
    // A cut at a character boundary drops at most three bytes of the prefix.
    return textLength(part.type, value, kept) >= kept - 3;
}

int RecordKeyRef::compareStored(const uint8_t* a, const uint8_t* b, const TieBreak* tie) const {
    for (int i = 0; i < m_partCount; ++i) {
        const RecordKeyPart& part = m_parts[static_cast<size_t>(i)];
        const int result = comparePart(part, static_cast<size_t>(i), a, b, part.storedOffset, part.slotSize - 1);
        // An untruncated part, or a NULL on either side, is decided by its stored bytes alone.
        if (part.truncationPad == 0 || a[part.storedOffset] != 0 || b[part.storedOffset] != 0) {
            if (result != 0)
                return result;
            continue;
        }
        // A truncated part: its prefixes decide unless the whole values could order otherwise:
        // equal prefixes of which one may be cut, or two cut texts whose prefixes differ only in
        // accents, case or length. Plain ASCII prefixes compared ignoring case are left to the
        // prefixes (see docs/btree_format.md for the one case that misses).
        const uint8_t* valueA = a + part.storedOffset + 1;
        const uint8_t* valueB = b + part.storedOffset + 1;
        const bool cutA = mayContinue(part, valueA);
        const bool cutB = mayContinue(part, valueB);
        const bool undecided =
            result == 0 ? cutA || cutB
                        : cutA && cutB &&
                              (!part.caseInsensitive || !isPlainAscii(part, valueA) || !isPlainAscii(part, valueB)) &&
                              samePrimaryPrefix(part, static_cast<size_t>(i), valueA, valueB);
        if (!undecided) {
            if (result != 0)
                return result;
            continue;
        }
        // Without the whole values the keys count as equal: the parts behind cannot decide either.
        if (tie == nullptr)
            return 0;
        const uint8_t* x = tie->fullA;
        const uint8_t* y = tie->fullB;
        // A side whose full key the caller did not give is read from its record into a buffer kept
        // for later calls.
        if (x == nullptr) {
            m_fullA.resize(static_cast<size_t>(m_fullKeySize));
            readFullKey(tie->sessionId, tie->refA, m_fullA.data());
            x = m_fullA.data();
        }
        if (y == nullptr) {
            m_fullB.resize(static_cast<size_t>(m_fullKeySize));
            readFullKey(tie->sessionId, tie->refB, m_fullB.data());
            y = m_fullB.data();
        }
        // The whole keys decide from here on, the remaining stored parts included.
        return compareFull(x, y);
    }
    return 0;
}

int RecordKeyRef::compareFull(const uint8_t* a, const uint8_t* b) const {
    for (int i = 0; i < m_partCount; ++i) {
        const RecordKeyPart& part = m_parts[static_cast<size_t>(i)];
        const int result = comparePart(part, static_cast<size_t>(i), a, b, part.fullOffset, part.fullSize - 1);
        if (result != 0)
            return result;
    }
    return 0;
}

int RecordKeyRef::compareRefs(const uint8_t* a, const uint8_t* b) const {
    return compareRecordIds(RecordId::load(a), RecordId::load(b));
}

void RecordKeyRef::readFullKey(int32_t sessionId, const uint8_t* ref, uint8_t* key) const {
    // Full keys can be read only with a source and a reference.
    if (m_source == nullptr || ref == nullptr)
        throw Exception(error::kIndexRecordUnreadable);
    std::vector<uint8_t>& record = m_record;
    if (!m_source->readRecord(sessionId, RecordId::load(ref), record))
        throw Exception(error::kIndexRecordUnreadable);
    for (const RecordKeyPart& part : m_parts) {
        const auto end = static_cast<size_t>(part.memoryOffset) + static_cast<size_t>(part.fullSize - 1);
        // Each part's memory slot and null flag bit must lie inside the record read, or
        // makeFullKey() would read beyond it.
        if (record.size() < end || record.size() * 8 <= static_cast<size_t>(part.fieldNo))
            throw Exception(error::kIndexRecordUnreadable);
    }
    makeFullKey(record.data(), key);
}

}  // namespace rk
