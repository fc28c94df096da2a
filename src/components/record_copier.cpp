/*
 * Copies every record of a source dataset into a target table component and logs each field or
 * record it could not copy. run() pairs each source field definition with a target field once,
 * then walks the source from its first record: insert, copyRecord, postRecord, and commit the
 * batch when it is full. The failure flag, the stop flag and the counters are shared by these
 * steps and reset at the start of each run. Both datasets keep their controls disabled for the
 * whole loop, and the source goes back to the record it started on.
 */
#include "components/record_copier.h"

#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "components/component_messages.h"
#include "components/dataset.h"
#include "engine/base/error_codes.h"
#include "engine/base/exception.h"
#include "engine/base/format.h"

namespace rk {

namespace {

// When formatting fails, the message is the unformatted text, so a log line is never lost.
std::string formatted(std::string_view format, std::initializer_list<FormatArg> args) {
    return formatText(format, std::span<const FormatArg>(args.begin(), args.size())).value_or(std::string(format));
}

std::string messageOf(const std::exception& error) {
    return error.what();
}

// Undoes disableControls() on every way out.
class ControlsDisabled {
public:
    explicit ControlsDisabled(data::DataSet& dataSet) : m_dataSet(dataSet) { m_dataSet.disableControls(); }
    ~ControlsDisabled() { m_dataSet.enableControls(); }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    data::DataSet& m_dataSet;
};

}  // namespace

// One entry per source field definition, in definition order, computed once per run and reused for
// every record.
struct RecordCopier::FieldPair {
    // Null for a definition without a field object.
    data::Field* source = nullptr;
    // Null for a source column without a target column.
    data::Field* target = nullptr;
    std::string name;
    // Both fields reach their records through engine cursors.
    bool engineCopy = false;
};

RecordCopier::RecordCopier(data::DataSet& source, DataSet& target, std::string& log)
    : m_source(source), m_target(target), m_engineSource(dynamic_cast<DataSet*>(&source)), m_log(log) {}

void RecordCopier::setProgress(int start, int end, Progress progress) {
    m_progressStart = start;
    m_progressEnd = end;
    m_progress = std::move(progress);
}

void RecordCopier::matchByIdentity(const AdvFieldDefs& sourceColumns, const AdvFieldDefs& targetColumns) {
    m_sourceColumns = &sourceColumns;
    m_targetColumns = &targetColumns;
}

void RecordCopier::logLine(std::string line) {
    m_log += line;
    m_log += '\n';
}

// The first choice is the data field bound to this definition: fieldNo is 1-based, so definition 0
// matches fieldNo 1, and its name must also match. Otherwise it is a data field of the same name.
// Calculated or lookup fields are never returned.
data::Field* RecordCopier::sourceFieldOf(int definition) const {
    const data::FieldDef& def = m_source.fieldDefs().at(definition);
    for (int i = 0; i < m_source.fields().count(); ++i) {
        data::Field& field = m_source.fields().at(i);
        if (field.fieldKind() == data::FieldKind::Data && field.fieldNo() == definition + 1 &&
            field.fieldName() == def.name)
            return &field;
    }
    data::Field* byName = m_source.findField(def.name);
    return byName != nullptr && byName->fieldKind() == data::FieldKind::Data ? byName : nullptr;
}

data::Field* RecordCopier::targetFieldOf(const std::string& sourceName) const {
    std::string name = sourceName;
    // With identity matching, a source column that is not listed or has an id below 0 gets no
    // target. The target name is taken from the first target column with the same id, so renamed
    // columns still pair up.
    if (m_sourceColumns != nullptr) {
        const AdvFieldDef* column = m_sourceColumns->find(sourceName);
        if (column == nullptr || column->objectId < 0)
            return nullptr;
        const AdvFieldDef* match = nullptr;
        for (int i = 0; i < m_targetColumns->count() && match == nullptr; ++i) {
            if (m_targetColumns->at(i).objectId == column->objectId)
                match = &m_targetColumns->at(i);
        }
        if (match == nullptr)
            return nullptr;
        name = match->name;
    }
    data::Field* field = m_target.findField(name);
    return field != nullptr && field->fieldKind() == data::FieldKind::Data ? field : nullptr;
}

std::vector<RecordCopier::FieldPair> RecordCopier::pairFields() {
    std::vector<FieldPair> pairs;
    const int count = m_source.fieldDefs().count();
    for (int i = 0; i < count; ++i) {
        FieldPair pair;
        pair.name = m_source.fieldDefs().at(i).name;
        pair.source = sourceFieldOf(i);
        if (pair.source != nullptr) {
            pair.target = targetFieldOf(pair.source->fieldName());
            // The engine copy needs both cursors and real field numbers. Otherwise the value goes
            // through the framework's Field objects.
            pair.engineCopy = pair.target != nullptr && m_engineSource != nullptr &&
                              m_engineSource->cursor() != nullptr && m_target.cursor() != nullptr &&
                              pair.source->fieldNo() > 0 && pair.target->fieldNo() > 0;
        }
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

void RecordCopier::copyRecord(const std::vector<FieldPair>& pairs, std::int64_t recordNo) {
    for (const FieldPair& pair : pairs) {
        // A definition with no field object fails every record, but it is logged only for record
        // 1.
        if (pair.source == nullptr) {
            // Said once: every record would say the same.
            if (recordNo == 1)
                logLine(formatted(error::kCopyFieldTypeUnsupported.text, {m_tableName, pair.name}));
            m_failed = true;
            if (!m_ignoreErrors)
                throw Exception(error::kCopyFieldTypeUnsupported, m_tableName, pair.name);
            continue;
        }
        if (pair.target == nullptr)
            continue;
        try {
            // Field numbers are 1-based and the engine takes 0-based indexes, hence the - 1 on
            // both sides.
            if (pair.engineCopy)
                m_target.copyFieldFrom(*m_engineSource, pair.source->fieldNo() - 1, pair.target->fieldNo() - 1);
            else
                pair.target->setValue(pair.source->value());
        } catch (const std::exception& error) {
            // This is the only message that names the field. It is written before any rethrow, so
            // the log has it even when the copy stops.
            logLine(formatted(messages::kCopyFieldFailed,
                              {m_tableName, recordNo, pair.target->fieldName(), messageOf(error)}));
            m_failed = true;
            if (!m_ignoreErrors)
                throw;
            try {
                // Clearing leaves the field null, so the record can still be posted without the
                // value that failed.
                pair.target->clear();
            } catch (...) {
                // The field keeps whatever the failed write left; the record is still tried.
            }
        }
    }
}

// Only successful posts count toward copied() and the batch. A failed post is cancelled, so the
// target leaves insert mode before any rethrow.
void RecordCopier::postRecord(std::int64_t recordNo) {
    try {
        m_target.post();
        ++m_copied;
        ++m_pendingInBatch;
    } catch (const std::exception& error) {
        logLine(formatted(messages::kCopyRecordFailed, {m_tableName, recordNo, messageOf(error)}));
        m_failed = true;
        m_target.cancel();
        if (!m_ignoreErrors)
            throw;
    }
}

void RecordCopier::commitBatch() {
    Cursor* cursor = m_target.cursor();
    if (cursor == nullptr || !cursor->batchMode())
        return;
    // Each commit opens the next batch straight away, so the posts that follow stay batched until
    // the final commit in run().
    cursor->commitBatch();
    cursor->beginBatch();
    m_pendingInBatch = 0;
}

void RecordCopier::reportProgress(std::int64_t recordNo, std::int64_t count, std::int64_t step) {
    // This runs after recordNo has been advanced, so recordNo - 1 records are done. With count
    // 1000 and range 0 to 100, step is 11, so it reports after records 1, 12, 23 and so on. After
    // record 12 that is 12 x 100 / 1000 = 1.2, rounded to 1 percent.
    if ((recordNo - 2) % step != 0 || !m_progress)
        return;
    const double span = static_cast<double>(m_progressEnd) - m_progressStart;
    // A count of 0 reports the whole span, that is, the end of the range.
    const double done = count > 0 ? static_cast<double>(recordNo - 1) * span / static_cast<double>(count) : span;
    const int percent = m_progressStart + static_cast<int>(std::lround(done));
    if (!m_progress(percent)) {
        logLine(std::string(messages::kTerminatedByUser));
        // The flag ends the loop in run() after the current record, which has already been posted.
        m_stopped = true;
    }
}

bool RecordCopier::run() {
    if (m_tableName.empty())
        m_tableName = "unknown";
    m_failed = false;
    m_stopped = false;
    m_copied = 0;
    // The check is made before any state is touched, so a source still being edited fails before
    // the copy starts.
    m_source.checkBrowseMode();
    const std::int64_t count = m_source.recordCount();
    const std::int64_t span = static_cast<std::int64_t>(m_progressEnd) - m_progressStart;
    // A zero span would divide by zero, so it reports every record. The + 1 keeps the step at 1 or
    // more when count is smaller than span.
    const std::int64_t step = span == 0 ? 1 : std::max<std::int64_t>(1, count / span + 1);

    ControlsDisabled sourceQuiet(m_source);
    ControlsDisabled targetQuiet(m_target);
    m_source.refresh();
    // The start position is taken after the refresh and restored while controls are still
    // disabled. The guards re-enable controls when run returns or throws.
    const data::Bookmark start = m_source.bookmark();
    Cursor* targetCursor = m_target.cursor();
    // A batch that was already open around this copy is left to its opener. Only a batch begun
    // here is committed or rolled back.
    const bool batch = m_batchSize > 0 && targetCursor != nullptr && !targetCursor->batchMode();
    if (batch)
        targetCursor->beginBatch();
    try {
        const std::vector<FieldPair> pairs = pairFields();
        std::int64_t recordNo = 1;
        m_source.first();
        while (!m_source.eof() && !m_stopped) {
            m_target.insert();
            try {
                copyRecord(pairs, recordNo);
            } catch (...) {
                // A field error that is passed on first cancels the open insert, so the target is
                // back in browse mode.
                m_target.cancel();
                throw;
            }
            postRecord(recordNo);
            if (batch && m_pendingInBatch >= m_batchSize)
                commitBatch();
            m_source.next();
            ++recordNo;
            reportProgress(recordNo, count, step);
        }
        // Records posted since the last full batch are committed here, including when the user
        // stopped the copy.
        if (batch)
            targetCursor->commitBatch();
    } catch (...) {
        if (batch)
            targetCursor->rollbackBatch();
        throw;
    }
    if (!start.empty() && m_source.bookmarkValid(start))
        m_source.gotoBookmark(start);
    return !m_failed && !m_stopped;
}

}  // namespace rk
