// RecordReader: visits records of a dataset by record number while the dataset stays on its
// current record, for views (a grid's table model) that show many records at once. Qt-free; it
// works through DataSet's public interface only.
//
// Protocol: read(first, count, visit) answers only in browse state (moving the cursor in edit or
// insert state would post or cancel the change) and returns how many records it visited, 0 when
// it cannot read now. For each record it calls visit(recNo) with the dataset positioned on that
// record, so the visitor reads it through the fields (value(), displayText()); the visitor must
// not move or change the dataset. While it reads, the dataset's data links are held
// (disableControls()) and its beforeScroll/afterScroll handlers are set aside, so no control sees
// a scroll and no program handler runs. Afterwards the dataset is back on its record with the
// same Bof/Eof, and its links are told once that the records shown changed (DataSetChange); a
// link tells that notification apart from a real change through isReading(dataSet), which is
// true while any reader reads the dataset.
//
// Cost: one move by record number to `first`, one record read per further record, and one move
// back (each move re-reads the dataset's ring of shown records). Not thread-safe.
#pragma once

#include <cstdint>
#include <functional>

#include "data/dataset.h"

namespace rk::data {

class RecordReader {
public:
    explicit RecordReader(DataSet& dataSet) : m_dataSet(dataSet) {}

    // Visits records first .. first + count - 1 (numbers from 1; fewer at the end of the
    // dataset) and returns how many it visited; 0 outside browse state, for an empty dataset or
    // a record number that does not exist. Throws what the dataset or the visitor throws; the
    // dataset is then put back on its record as far as it can be reached.
    int read(std::int64_t first, int count, const std::function<void(std::int64_t recNo)>& visit);

    // True while read() runs: notifications arriving meanwhile come from the read.
    bool reading() const { return m_reading; }
    // True while some reader reads `dataSet` (the links of every view of it can ignore what the
    // read sends them).
    static bool isReading(const DataSet& dataSet);

private:
    DataSet& m_dataSet;
    bool m_reading = false;
};

}  // namespace rk::data
