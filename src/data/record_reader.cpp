#include "data/record_reader.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace rk::data {
namespace {

// The datasets being read now (datasets belong to one thread; reads of one dataset do not nest).
std::vector<const DataSet*>& datasetsBeingRead() {
    static std::vector<const DataSet*> dataSets;
    return dataSets;
}

// Holds the dataset's links and scroll handlers for the time of one read, and puts the dataset
// back on its record afterwards: at the first or last record through first()/last(), which also
// restore Bof/Eof, elsewhere by bookmark.
class ReadScope {
public:
    ReadScope(DataSet& dataSet, bool& reading)
        : m_dataSet(dataSet),
          m_reading(reading),
          m_bookmark(dataSet.bookmark()),
          m_bof(dataSet.bof()),
          m_eof(dataSet.eof()) {
        m_reading = true;
        datasetsBeingRead().push_back(&m_dataSet);
        m_dataSet.disableControls();
        m_beforeScroll = std::exchange(m_dataSet.beforeScroll, nullptr);
        m_afterScroll = std::exchange(m_dataSet.afterScroll, nullptr);
    }
    ~ReadScope() {
        try {
            if (m_dataSet.active()) {
                if (m_bof) {
                    m_dataSet.first();
                } else if (m_eof) {
                    m_dataSet.last();
                } else if (!m_bookmark.empty()) {
                    m_dataSet.gotoBookmark(m_bookmark);
                }
            }
        } catch (...) {
            handleApplicationException(std::current_exception());
        }
        m_dataSet.beforeScroll = std::move(m_beforeScroll);
        m_dataSet.afterScroll = std::move(m_afterScroll);
        m_dataSet.enableControls();
        std::erase(datasetsBeingRead(), &m_dataSet);
        m_reading = false;
    }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    DataSet& m_dataSet;
    bool& m_reading;
    Bookmark m_bookmark;
    bool m_bof;
    bool m_eof;
    DataSetNotifyEvent m_beforeScroll;
    DataSetNotifyEvent m_afterScroll;
};

}  // namespace

bool RecordReader::isReading(const DataSet& dataSet) {
    const std::vector<const DataSet*>& dataSets = datasetsBeingRead();
    return std::find(dataSets.begin(), dataSets.end(), &dataSet) != dataSets.end();
}

int RecordReader::read(std::int64_t first, int count, const std::function<void(std::int64_t recNo)>& visit) {
    if (m_reading || isReading(m_dataSet) || count <= 0 || first < 1 || m_dataSet.state() != DataSetState::Browse ||
        m_dataSet.isEmpty()) {
        return 0;
    }
    ReadScope scope(m_dataSet, m_reading);
    m_dataSet.setRecNo(first);
    if (m_dataSet.recNo() != first) {
        return 0;
    }
    int visited = 0;
    do {
        visit(first + visited);
        ++visited;
    } while (visited < count && m_dataSet.moveBy(1) == 1);
    return visited;
}

}  // namespace rk::data
