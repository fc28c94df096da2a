// RecordCopier: the loop that copies every record of a source dataset into a target table
// component, shared by restructuring, importing and copying a table (table.h) and so by the repair
// of a database file.
//
// Protocol. Make a copier over an open source dataset, an open target and the log the copy writes
// to; set what it needs (the table name its messages give, the progress range and callback, how
// columns are matched, whether errors are ignored) and run() it once. The copy starts at the
// source's first record and puts the source back on the record it stood on.
//
// Matching. For each field definition of the source, its field object is the data field bound to
// that definition, else the field of that name; a definition without one has a type the dataset
// framework does not support (logged once, and 10499 unless errors are ignored). The target field is
// the one of the same name, or, when matching by column identity, the one whose component
// definition has the source column's object id (so a renamed column keeps its values). Source
// columns without a target column are skipped.
//
// Errors. A field that cannot be copied logs "Error copying table ... Record #N, field 'F' was
// copied with Null value due to error: ..." (the target field is left null); a record that cannot
// be posted logs "... Record #N was not imported due to error: ..." and is cancelled. Unless
// errors are ignored the error is passed on after its log line, with the target back in browse
// mode. Every log line ends with a line break.
//
// Progress. The callback gets start + (records done x (end - start) / record count), rounded,
// every `step` records (step = count / (end - start) + 1, 1 when start equals end); when it answers
// false the copy appends "Terminated by User." to the log and stops.
//
// Not thread-safe; the datasets, the log and the callback must outlive the copier.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "components/adv_field_defs.h"
#include "data/dataset.h"

namespace rk {

class DataSet;

class RecordCopier {
public:
    // Percent done; returns whether to go on.
    using Progress = std::function<bool(int percentDone)>;

    RecordCopier(data::DataSet& source, DataSet& target, std::string& log);

    // The table the messages name; "unknown" when empty.
    void setTableName(std::string name) { m_tableName = std::move(name); }
    void setProgress(int start, int end, Progress progress);
    // Matches columns by object id: a source column's id is the one of its item in
    // `sourceColumns`, and its target is the item of `targetColumns` with that id. Both lists must
    // outlive run().
    void matchByIdentity(const AdvFieldDefs& sourceColumns, const AdvFieldDefs& targetColumns);
    void setIgnoreErrors(bool ignore) { m_ignoreErrors = ignore; }
    // Target records are posted as a batch committed every `records` records and at the end
    // (0: each post commits on its own, as outside a batch).
    void setBatchSize(int records) { m_batchSize = records; }

    // Copies the records. True when every record and field was copied; false when an error was
    // ignored (logged) or the progress callback stopped the copy. Throws, unless errors are
    // ignored, what a failing field or record raised.
    bool run();

    // Whether the progress callback answered false.
    bool stopped() const { return m_stopped; }
    // Records posted into the target.
    std::int64_t copied() const { return m_copied; }

private:
    struct FieldPair;

    std::vector<FieldPair> pairFields();
    data::Field* sourceFieldOf(int definition) const;
    data::Field* targetFieldOf(const std::string& sourceName) const;
    void copyRecord(const std::vector<FieldPair>& pairs, std::int64_t recordNo);
    void postRecord(std::int64_t recordNo);
    void reportProgress(std::int64_t recordNo, std::int64_t count, std::int64_t step);
    void commitBatch();
    void logLine(std::string line);

    data::DataSet& m_source;
    DataSet& m_target;
    DataSet* m_engineSource;
    std::string& m_log;
    std::string m_tableName;
    int m_progressStart = 0;
    int m_progressEnd = 100;
    Progress m_progress;
    const AdvFieldDefs* m_sourceColumns = nullptr;
    const AdvFieldDefs* m_targetColumns = nullptr;
    bool m_ignoreErrors = false;
    int m_batchSize = 0;
    bool m_failed = false;
    bool m_stopped = false;
    std::int64_t m_copied = 0;
    std::int64_t m_pendingInBatch = 0;
};

}  // namespace rk
