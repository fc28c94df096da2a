// Shared set-up of the program's tests: a catalogue dataset in memory that counts the records it
// reads, the columns of the catalogue table, and a capture of the messages the controls show.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/widgets/message_sink.h"
#include "data/data_source.h"
#include "data/memory_dataset.h"

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace rk::app::test {

using data::test::Column;

// A MemoryDataSet that counts getRecord() calls (records read) and, while its rows keep the order
// they were added in, finds record numbers directly (the base scans every row), so that tables of
// 100 000 rows stay quick to move in.
class CountingDataSet : public data::test::MemoryDataSet {
public:
    using MemoryDataSet::MemoryDataSet;

    std::int64_t reads() const { return m_reads; }
    void resetReads() { m_reads = 0; }

protected:
    data::GetResult getRecord(data::RecordBuffer buffer, data::GetMode mode, bool check) override {
        ++m_reads;
        return MemoryDataSet::getRecord(buffer, mode, check);
    }
    std::int64_t getRecordCount() override {
        return filtered() ? MemoryDataSet::getRecordCount() : static_cast<std::int64_t>(rowCount());
    }
    std::int64_t getRecNo() override {
        data::RecordBuffer buffer = state() == data::DataSetState::CalcFields ? calcBuffer() : activeBuffer();
        if (!positional() || buffer == nullptr || state() == data::DataSetState::Insert) {
            return MemoryDataSet::getRecNo();
        }
        std::uint32_t id = 0;
        getBookmarkData(buffer, reinterpret_cast<std::uint8_t*>(&id));
        return id;
    }
    bool internalSetRecNo(std::int64_t recNo) override {
        if (!positional()) {
            return MemoryDataSet::internalSetRecNo(recNo);
        }
        if (recNo < 1 || recNo > static_cast<std::int64_t>(rowCount())) {
            return false;
        }
        const auto id = static_cast<std::uint32_t>(recNo);
        std::uint8_t bookmark[4];
        std::memcpy(bookmark, &id, 4);
        internalGotoBookmark(bookmark);
        return true;
    }
    void internalPost() override {
        m_reordered = m_reordered || state() == data::DataSetState::Insert;
        MemoryDataSet::internalPost();
    }
    void internalDelete() override {
        m_reordered = true;
        MemoryDataSet::internalDelete();
    }

private:
    // Row ids are 1, 2, 3... in row order until a record is inserted or deleted.
    bool positional() const { return !m_reordered && !filtered(); }

    std::int64_t m_reads = 0;
    bool m_reordered = false;
};

// The catalogue table's columns in table order: a required 50-byte title, text columns, the memo
// summary and the logical mark.
inline std::vector<Column> catalogueColumns() {
    using data::FieldType;
    const auto text = [](const char* name, int size) { return Column{name, FieldType::String, size, false}; };
    return {Column{"Title", FieldType::String, 50, true},
            text("Category", 30),
            text("Director", 20),
            text("Producer", 20),
            text("Format", 20),
            text("Runtime", 20),
            text("User1", 30),
            text("User2", 30),
            text("User3", 30),
            text("User4", 30),
            text("Rated", 20),
            text("Rating", 20),
            Column{"Summary", FieldType::Memo, 0, false},
            text("Star1", 30),
            text("Star2", 30),
            text("Star3", 30),
            text("Star4", 30),
            text("Year", 20),
            text("Speed", 20),
            text("Sound", 20),
            text("Close_cap", 20),
            text("Content", 20),
            text("Price", 20),
            Column{"Marked", FieldType::Boolean, 0, false},
            text("Multiset", 20),
            text("Tapes", 20),
            text("Av_clip", 20),
            text("Picture", 20),
            text("Surround", 20),
            text("Clipfile", 100),
            text("Display", 20),
            text("ID", 20)};
}

// The Master View's column widths in characters, in table order (the memo column keeps its own).
inline std::vector<int> masterViewWidths() {
    return {40, 25, 20, 20, 10, 10, 30, 30, 30, 30, 20, 12, 0,  20,  20, 20,
            20, 10, 15, 10, 10, 10, 10, 8,  10, 10, 10, 10, 10, 100, 15, 20};
}

// A catalogue of `rows` entries named "Title 1", "Title 2"... with a few columns filled; the
// fields are made persistent so that the Master View widths can be set before opening.
inline std::unique_ptr<CountingDataSet> makeCatalogue(int rows) {
    auto dataSet = std::make_unique<CountingDataSet>(catalogueColumns());
    dataSet->setComponentName("Query1");
    for (int i = 1; i <= rows; ++i) {
        std::vector<data::Value> values(catalogueColumns().size());
        values[0] = data::Value("Title " + std::to_string(i));
        values[1] = data::Value(i % 2 == 0 ? std::string("Drama") : std::string("Comedy"));
        values[12] = data::Value("Summary of " + std::to_string(i) + "\nsecond line");
        values[20] = data::Value(i % 3 == 0 ? std::string("True") : std::string("False"));
        values[21] = data::Value(std::string("Movie"));
        values[23] = data::Value(i % 2 == 0);
        dataSet->addRow(values);
    }
    return dataSet;
}

// Captures what the controls show instead of opening message boxes.
class MessageCapture {
public:
    MessageCapture() {
        m_previous = setMessageSink([this](const QString& message) { m_messages << message; });
    }
    ~MessageCapture() { setMessageSink(m_previous); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    const QStringList& messages() const { return m_messages; }
    void clear() { m_messages.clear(); }

private:
    MessageSink m_previous;
    QStringList m_messages;
};

}  // namespace rk::app::test
