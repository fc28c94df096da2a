// rk::DataSet's filters and searches: the Filter text and the OnFilterRecord handler applied to
// the cursor, the find operations, Locate and Lookup (see dataset.h).
#include <algorithm>
#include <cstring>
#include <exception>

#include "components/dataset.h"
#include "components/value_conversion.h"
#include "engine/base/exception.h"

namespace rk {

using data::DataSetState;

// ---- Filters ----

void DataSet::applyFilter(std::string_view text, data::FilterOptions options, bool withHandler) {
    // Sets both cursor filters together: an empty text clears the text filter, and the handler
    // callback is installed or removed separately, so the caller chooses which filters the cursor
    // evaluates.
    Cursor& cursor = requireCursor();
    if (!text.empty())
        cursor.setFilter(text, options.caseInsensitive, !options.noPartialCompare);
    else
        cursor.clearFilter();
    if (!withHandler) {
        cursor.setFilterCallback({});
        return;
    }
    // For each record the cursor tests, this builds a complete buffer in m_filterCandidate. That
    // buffer holds the image, the position stored as bookmark, the Current flag and recomputed
    // calculated fields. The handler can then read any field without disturbing the framework's
    // record buffers.
    cursor.setFilterCallback([this](std::span<const std::uint8_t> record, const RecordId& position) {
        try {
            Cursor& current = requireCursor();
            std::uint8_t* candidate = m_filterCandidate.data();
            const std::size_t imageSize = static_cast<std::size_t>(current.bookmarkOffset());
            // The copy is limited to the smaller of the two sizes; if the record is shorter than
            // R, the remaining image bytes keep what the candidate held before.
            std::memcpy(candidate, record.data(), std::min(record.size(), imageSize));
            position.store(candidate + current.bookmarkOffset());
            setBookmarkFlag(candidate, data::BookmarkFlag::Current);
            clearCalcFields(candidate);
            getCalcFields(candidate);
            return filterRecord(candidate);
        } catch (...) {
            // A failure while the candidate is prepared counts as accepted, as one of the handler.
            internalHandleException(std::current_exception());
            return true;
        }
    });
}

void DataSet::clearCursorFilter() {
    Cursor& cursor = requireCursor();
    cursor.clearFilter();
    cursor.setFilterCallback({});
}

// On an active dataset the cursor changes only when the flag actually flips. The framework's own
// flag is set in every case, including on an inactive dataset.
void DataSet::setFiltered(bool value) {
    if (active()) {
        checkBrowseMode();
        if (value != filtered()) {
            if (value)
                applyFilter(filter(), filterOptions(), static_cast<bool>(onFilterRecord()));
            else
                clearCursorFilter();
        }
    }
    data::DataSet::setFiltered(value);
}

// The new text is passed directly because the framework still holds the old text until the base
// call below.
void DataSet::setFilterText(std::string text) {
    if (active()) {
        checkBrowseMode();
        if (filtered())
            applyFilter(text, filterOptions(), static_cast<bool>(onFilterRecord()));
    }
    data::DataSet::setFilterText(std::move(text));
}

void DataSet::setFilterOptions(data::FilterOptions options) {
    if (active()) {
        checkBrowseMode();
        if (filtered())
            applyFilter(filter(), options, static_cast<bool>(onFilterRecord()));
    }
    data::DataSet::setFilterOptions(options);
}

// The cursor is reconfigured only when a handler appears or disappears; when filtering is off, the
// cursor's filters are cleared instead.
void DataSet::setOnFilterRecord(data::FilterRecordEvent handler) {
    if (active()) {
        checkBrowseMode();
        if (static_cast<bool>(handler) != static_cast<bool>(onFilterRecord())) {
            if (filtered())
                applyFilter(filter(), filterOptions(), static_cast<bool>(handler));
            else
                clearCursorFilter();
        }
    }
    data::DataSet::setOnFilterRecord(std::move(handler));
}

bool DataSet::findRecord(bool restart, bool forward) {
    // The framework's scan asks the OnFilterRecord handler for each record the cursor passes;
    // the cursor meanwhile applies the Filter text alone, so that the handler is asked once.
    if (!active())
        return data::DataSet::findRecord(restart, forward);
    checkBrowseMode();
    // During the scan the text filter stays on but the callback is removed. restoreFilter
    // reinstalls what the dataset's properties describe, on both the normal and the exception
    // path.
    applyFilter(filter(), filterOptions(), false);
    const auto restoreFilter = [this] {
        if (filtered())
            applyFilter(filter(), filterOptions(), static_cast<bool>(onFilterRecord()));
        else
            clearCursorFilter();
    };
    bool found = false;
    try {
        found = data::DataSet::findRecord(restart, forward);
    } catch (...) {
        restoreFilter();
        throw;
    }
    restoreFilter();
    return found;
}

// ---- Locate and lookup ----

bool DataSet::locate(std::string_view keyFields, const data::Value& keyValues, data::LocateOptions options) {
    // This checks m_cursor directly rather than calling requireCursor, so a closed dataset raises
    // the locate-specific error.
    if (m_cursor == nullptr)
        throw Exception(error::kLocateClosedDataSet);
    checkBrowseMode();
    cursorPosChanged();
    const std::vector<Variant> keys = keyVariants(keyValues);
    // The cursor writes the found record into the temp buffer under a temporary Filter state. The
    // state is restored on both paths before any scroll event fires.
    const DataSetState previous = setTempState(DataSetState::Filter);
    bool found = false;
    try {
        m_cursor->setRecordBuffer(bufferSpan(tempBuffer()));
        found = m_cursor->locate(keyFields, keys, options.caseInsensitive, options.partialKey);
    } catch (...) {
        restoreState(previous);
        throw;
    }
    restoreState(previous);
    // Only a found record moves the dataset: resync is called between the before-scroll and
    // after-scroll events.
    if (found) {
        doBeforeScroll();
        resync(true, true);
        doAfterScroll();
    }
    return found;
}

data::Value DataSet::lookup(std::string_view keyFields, const data::Value& keyValues, std::string_view resultFields) {
    if (m_cursor == nullptr)
        throw Exception(error::kLocateClosedDataSet);
    checkBrowseMode();
    cursorPosChanged();
    const std::vector<Variant> keys = keyVariants(keyValues);
    data::RecordBuffer scratch = tempBuffer();
    m_cursor->setRecordBuffer(bufferSpan(scratch));
    // A miss returns an empty Value. Lookup never calls resync, so the framework's record buffers
    // are left as they were on both outcomes.
    if (!m_cursor->locate(keyFields, keys, false, false))
        return {};
    // The scratch buffer is made to look like a current record (bookmark, flag and calculated
    // fields), so fields read under the CalcFields state take their values from it.
    m_cursor->position().store(scratch + m_cursor->bookmarkOffset());
    setBookmarkFlag(scratch, data::BookmarkFlag::Current);
    getCalcFields(scratch);
    const DataSetState previous = setTempState(DataSetState::CalcFields);
    // exchangeCalcBuffer installs the scratch buffer and returns the previous one, which is put
    // back on both the normal and the exception path.
    const data::RecordBuffer previousCalc = exchangeCalcBuffer(scratch);
    std::vector<data::Value> results;
    try {
        for (const std::string& name : data::splitFieldNames(resultFields))
            results.push_back(fieldByName(name).value());
    } catch (...) {
        exchangeCalcBuffer(previousCalc);
        restoreState(previous);
        throw;
    }
    exchangeCalcBuffer(previousCalc);
    restoreState(previous);
    // A single result field yields its value alone. Two or more yield an array Value in the order
    // named; for example, "Name;City" gives [name, city].
    if (results.size() == 1)
        return results.front();
    return data::Value(std::move(results));
}

}  // namespace rk
