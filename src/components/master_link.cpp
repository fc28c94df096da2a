/*
 * Restricts a detail table to the records matching the current master record, using the cursor's
 * range. fillRangeKeys() writes the master field values into the RangeStart key buffer and copies
 * it to RangeEnd. apply() then installs that range only when it differs from the Current range
 * buffers, which record what was last set. dropRange() resets those Current buffers and clears the
 * cursor's range. Each key buffer is a record image of keyInfoOffset() bytes followed by a
 * modified byte, an exclusive byte and a 32-bit field count.
 */
#include "components/master_link.h"

#include <cstring>
#include <span>

#include "components/table.h"
#include "data/data_errors.h"
#include "data/data_source.h"

namespace rk {

namespace {

// The key state after a key buffer's record image: modified, exclusive, field count.
constexpr std::size_t kModifiedOffset = 0;
constexpr std::size_t kExclusiveOffset = 1;
constexpr std::size_t kFieldCountOffset = 2;

// Reads the native 32-bit field count from a key buffer's info trailer, the same way
// fillRangeKeys() wrote it.
std::int32_t fieldCountOf(const std::uint8_t* key, std::size_t infoOffset) {
    std::int32_t count = 0;
    std::memcpy(&count, key + infoOffset + kFieldCountOffset, sizeof count);
    return count;
}

}  // namespace

MasterLink::MasterLink(Table& detail) : m_detail(detail), m_link(&detail) {
    // The link's notifications go straight to the detail table, which decides how to react to
    // master changes.
    m_link.onMasterChange = [this] { m_detail.masterChanged(); };
    m_link.onMasterDisable = [this] { m_detail.masterDisabled(); };
}

void MasterLink::setSource(data::DataSource* source) {
    // The check runs before the link is changed, so the detail's dataSetError handles
    // kCircularDataLink while the old source is still in place.
    if (source != nullptr && m_detail.isLinkedTo(source))
        m_detail.dataSetError(data::message::kCircularDataLink);
    m_link.setDataSource(source);
}

void MasterLink::fillRangeKeys() {
    Cursor& cursor = m_detail.requireCursor();
    const auto keySize = static_cast<std::size_t>(cursor.keyBufferSize());
    const auto infoOffset = static_cast<std::size_t>(cursor.keyInfoOffset());
    std::uint8_t* start = m_detail.keyBufferOf(KeyBuffer::RangeStart);
    const std::vector<data::Field*>& masterFields = m_link.fields();

    // The start buffer is reinitialised so index fields past the master field count keep no values
    // from an earlier range.
    cursor.initKeyBuffer({start, keySize});
    m_detail.setCurrentKeyBuffer(KeyBuffer::RangeStart);
    // SetKey state with RangeStart as the current buffer makes indexField().setValue() write into
    // the key buffer rather than a record.
    const data::DataSetState saved = m_detail.setTempState(data::DataSetState::SetKey);
    try {
        for (std::size_t i = 0; i < masterFields.size(); ++i)
            m_detail.indexField(static_cast<int>(i)).setValue(masterFields[i]->value());
    } catch (...) {
        m_detail.restoreState(saved);
        m_detail.setCurrentKeyBuffer(KeyBuffer::Lookup);
        throw;
    }
    m_detail.restoreState(saved);
    m_detail.setCurrentKeyBuffer(KeyBuffer::Lookup);
    // The range is marked set and inclusive, over as many leading index fields as the link has
    // master fields.
    start[infoOffset + kModifiedOffset] = 1;
    start[infoOffset + kExclusiveOffset] = 0;
    const auto count = static_cast<std::int32_t>(masterFields.size());
    std::memcpy(start + infoOffset + kFieldCountOffset, &count, sizeof count);
    // The end is a byte copy of the start, so the range covers exactly the records whose leading
    // index fields equal the master values.
    std::memcpy(m_detail.keyBufferOf(KeyBuffer::RangeEnd), start, keySize);
}

bool MasterLink::apply() {
    if (!linked())
        return false;
    fillRangeKeys();
    Cursor& cursor = m_detail.requireCursor();
    const auto keySize = static_cast<std::size_t>(cursor.keyBufferSize());
    const auto infoOffset = static_cast<std::size_t>(cursor.keyInfoOffset());
    for (KeyBuffer which :
         {KeyBuffer::RangeStart, KeyBuffer::RangeEnd, KeyBuffer::CurrentRangeStart, KeyBuffer::CurrentRangeEnd})
        cursor.normalizeRecord({m_detail.keyBufferOf(which), infoOffset});

    const std::uint8_t* start = m_detail.keyBufferOf(KeyBuffer::RangeStart);
    const std::uint8_t* end = m_detail.keyBufferOf(KeyBuffer::RangeEnd);
    std::uint8_t* currentStart = m_detail.keyBufferOf(KeyBuffer::CurrentRangeStart);
    std::uint8_t* currentEnd = m_detail.keyBufferOf(KeyBuffer::CurrentRangeEnd);
    // Comparing whole buffers, trailer included, skips resetting the cursor when the master values
    // have not changed. The false return tells the caller nothing moved.
    if (std::memcmp(start, currentStart, keySize) == 0 && std::memcmp(end, currentEnd, keySize) == 0)
        return false;
    std::memcpy(currentStart, start, keySize);
    std::memcpy(currentEnd, end, keySize);
    // The Current buffers are what the cursor is given, so they keep the installed range for the
    // next comparison in apply().
    cursor.setRange({currentStart, keySize}, {currentEnd, keySize}, currentStart[infoOffset + kExclusiveOffset] != 0,
                    currentEnd[infoOffset + kExclusiveOffset] != 0, fieldCountOf(currentStart, infoOffset),
                    fieldCountOf(currentEnd, infoOffset));
    return true;
}

bool MasterLink::dropRange() {
    Cursor& cursor = m_detail.requireCursor();
    const auto keySize = static_cast<std::size_t>(cursor.keyBufferSize());
    const auto infoOffset = static_cast<std::size_t>(cursor.keyInfoOffset());
    std::uint8_t* currentStart = m_detail.keyBufferOf(KeyBuffer::CurrentRangeStart);
    std::uint8_t* currentEnd = m_detail.keyBufferOf(KeyBuffer::CurrentRangeEnd);
    // A range counts as set if either Current buffer is marked modified. Reinitialising them makes
    // the next apply() see a difference.
    const bool wasSet =
        currentStart[infoOffset + kModifiedOffset] != 0 || currentEnd[infoOffset + kModifiedOffset] != 0;
    if (wasSet) {
        cursor.initKeyBuffer({currentStart, keySize});
        cursor.initKeyBuffer({currentEnd, keySize});
    }
    // The cursor's range is cleared even when no range was marked set.
    cursor.clearRange();
    return wasSet;
}

void MasterLink::copyMasterValues() {
    if (!linked())
        return;
    const std::vector<data::Field*>& masterFields = m_link.fields();
    // The values go wherever indexField() currently writes. Unlike fillRangeKeys(), this sets no
    // state or key buffer of its own.
    for (std::size_t i = 0; i < masterFields.size(); ++i)
        m_detail.indexField(static_cast<int>(i)).setValue(masterFields[i]->value());
}

}  // namespace rk
