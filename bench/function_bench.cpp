// Expression function workloads: one parsed expression evaluated over 100 000 catalogue rows.
//
// Ours: the rows are memory record images of a table with the columns Title (String 50),
// Category (String 30), Year and Runtime (Integer) and Price (Double), taken from the generated
// catalogue entries. The expression is parsed once and bound to a cursor binding; the timed part
// moves the cursor over every record and evaluates the expression for each, as a dataset filter
// or a query's select list does. SQLite: the same rows in an in-memory table, and a prepared
// SELECT of the same expression stepped through every row, each value taken out. Both sides add
// up the result (its length for text, its value for numbers), and the sums are compared before
// timing.
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "catalogue_data.h"
#include "engine/expr/expression.h"
#include "engine/expr/lexer.h"
#include "engine/meta/field_def.h"
#include "function_bench.h"
#include "pair_table.h"

namespace rk::bench {
namespace {

// Every row loop, the SQLite fill and the numeric tolerance in checkSameResults use this count, so
// both sides always cover the same rows.
constexpr int kRows = kCatalogueEntries;

// The rows as record images of one table, and a cursor over them.
class FunctionRows : public CursorBinding {
public:
    FunctionRows() {
        add("Title", ColumnType::String, 50);
        add("Category", ColumnType::String, 30);
        add("Year", ColumnType::Integer);
        add("Runtime", ColumnType::Integer);
        add("Price", ColumnType::Double);
        // Offsets are computed only after all five fields are added and before the record size is
        // read. The buffer starts zeroed, so every null flag starts clear.
        m_fields.calculateOffsets();
        m_recordSize = m_fields.memoryRecordSize();
        m_records.assign(static_cast<size_t>(m_recordSize) * kRows, 0);
        for (int row = 0; row < kRows; ++row) {
            const CatalogueEntry entry = catalogueEntry(row);
            const std::span<uint8_t> record = mutableRecord(row);
            Variant value(StorageType::String);
            // Catalogue columns in field order. The three numbered ones feed Year, Runtime and
            // Price, and functionTable reads the same three for year, runtime and price, so both
            // sides hold the same data. Each value is set as text, and writeField converts it to
            // the field's type.
            const int columns[] = {kTitleColumn, kCategoryColumn, 17, 5, 22};
            for (int field = 0; field < 5; ++field) {
                value.setAsString(entry.value(columns[field]));
                writeField(record, field, value);
            }
        }
    }

    int rows() const { return kRows; }
    void moveTo(int row) { m_current = row; }

    std::optional<CursorColumn> findColumn(std::string_view, std::string_view name) const override {
        const int index = m_fields.indexOfName(name);
        if (index < 0) {
            return std::nullopt;
        }
        return CursorColumn{&m_fields[index], index};
    }
    // Returns the current row's slice of the flat buffer: row r starts at r times the record size.
    // Calling moveTo is therefore all it takes to change what the bound expression reads.
    std::span<const uint8_t> recordBuffer() const override {
        return std::span<const uint8_t>(m_records).subspan(static_cast<size_t>(m_current) * m_recordSize,
                                                           static_cast<size_t>(m_recordSize));
    }
    // Null flags are one bit per field in the record's leading bytes. For example, field 10 is bit
    // 2 of byte 1. writeField sets and clears the same bits.
    bool isFieldNull(std::span<const uint8_t> record, int32_t fieldNo) const override {
        return (record[static_cast<size_t>(fieldNo / 8)] >> (fieldNo % 8)) & 1;
    }
    // None of the five columns is a blob, so this only has to hand back an empty value of the
    // field's type.
    void readBlob(std::span<const uint8_t>, int32_t fieldNo, Variant& value) const override {
        value.clear(m_fields[fieldNo].dataType());
    }
    int32_t sessionId() const override { return 1; }
    int32_t recordSize() const override { return m_recordSize; }
    // Sets the null flag for the field first. The slot is then zeroed, so a shorter value leaves
    // no bytes of an earlier one, and a null stops there. Otherwise the value is converted to the
    // field's type and its bytes are copied. The copy is cut to the slot's size, so a text longer
    // than the column's memory size is truncated.
    void writeField(std::span<uint8_t> record, int32_t fieldNo, const Variant& value) const override {
        const FieldDef& field = m_fields[fieldNo];
        const auto bit = static_cast<uint8_t>(1u << (fieldNo % 8));
        uint8_t& flags = record[static_cast<size_t>(fieldNo / 8)];
        flags = static_cast<uint8_t>(value.isNull() ? flags | bit : flags & ~bit);
        auto slot =
            record.subspan(static_cast<size_t>(field.memoryOffset()), static_cast<size_t>(field.memoryDataSize()));
        std::fill(slot.begin(), slot.end(), uint8_t{0});
        if (value.isNull()) {
            return;
        }
        Variant converted = value;
        converted.convertTo(field.dataType());
        const auto bytes = converted.bytes();
        std::copy_n(bytes.begin(), std::min(bytes.size(), slot.size()), slot.begin());
    }
    // One-based: the first record reports row number 1.
    int64_t rowNumber() override { return m_current + 1; }

private:
    // Fields are numbered in the order they are added. The constructor's columns array and its
    // field loop rely on that order.
    void add(const char* name, ColumnType type, int32_t size = 0) {
        FieldDef& field = m_fields.createAndAdd();
        field.setName(name);
        field.setDataType(type, size);
    }
    std::span<uint8_t> mutableRecord(int row) {
        return std::span<uint8_t>(m_records).subspan(static_cast<size_t>(row) * m_recordSize,
                                                     static_cast<size_t>(m_recordSize));
    }

    FieldDefs m_fields;
    int32_t m_recordSize = 0;
    std::vector<uint8_t> m_records;
    int m_current = 0;
};

// One shared instance, built on first use. The expression is bound to this object and oursRun
// moves this same object's cursor, so both must see it.
FunctionRows& functionRows() {
    static FunctionRows rows;
    return rows;
}

// The same rows in an in-memory SQLite table.
SqliteDb& functionTable() {
    static SqliteDb db(":memory:");
    // The lambda runs only on the first call, so the table is created and filled once. One
    // transaction wraps all the inserts instead of one commit per row.
    static const bool filled = [] {
        db.exec("CREATE TABLE details(title TEXT, category TEXT, year INTEGER, runtime INTEGER, price REAL)");
        db.exec("BEGIN");
        {
            SqliteStatement insert(db, "INSERT INTO details VALUES(?1, ?2, ?3, ?4, ?5)");
            for (int row = 0; row < kRows; ++row) {
                const CatalogueEntry entry = catalogueEntry(row);
                const std::string_view title = entry.value(kTitleColumn);
                const std::string_view category = entry.value(kCategoryColumn);
                // SQLITE_TRANSIENT makes SQLite copy the text, because the views point into an
                // entry that ends with this iteration.
                sqlite3_bind_text(insert.get(), 1, title.data(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(insert.get(), 2, category.data(), static_cast<int>(category.size()),
                                  SQLITE_TRANSIENT);
                // The texts become numbers here, matching the Integer and Double fields on our
                // side. std::stoi and std::stod throw on text that is not a number.
                sqlite3_bind_int(insert.get(), 3, std::stoi(std::string(entry.value(17))));
                sqlite3_bind_int(insert.get(), 4, std::stoi(std::string(entry.value(5))));
                sqlite3_bind_double(insert.get(), 5, std::stod(std::string(entry.value(22))));
                insert.step();
                // Reset lets the same prepared statement run again with the next row's bindings.
                insert.reset();
            }
        }
        db.exec("COMMIT");
        return true;
    }();
    benchmark::DoNotOptimize(filled);
    return db;
}

// One comparison: the expression text for our parser, the equivalent SQLite expression, and how
// its result is summed.
struct Workload {
    const char* name;
    const char* ours;
    const char* sqlite;
    bool text;  // the result is text: its length is summed, else its value
};

// Each entry becomes two benchmarks and one pair. checkSameResults confirms that the two texts
// compute the same thing.
const Workload kWorkloads[] = {
    {"upper", "UPPER(Title)", "upper(title)", true},
    {"substring", "SUBSTRING(Title FROM 5 FOR 10)", "substr(title, 5, 10)", true},
    {"cast", "CAST([Year] AS VARCHAR(4))", "CAST(year AS TEXT)", true},
    {"round", "ROUND(Price * 1.15, 1)", "round(price * 1.15, 1)", false},
    {"case", "CASE WHEN [Year] < 1960 THEN 'classic' WHEN [Year] < 2000 THEN 'modern' ELSE 'recent' END",
     "CASE WHEN year < 1960 THEN 'classic' WHEN year < 2000 THEN 'modern' ELSE 'recent' END", true},
};

// The expression is bound to the shared rows before parsing, so its column names refer to that
// table's fields. A parse that yields nothing, or leaves a token behind, is rejected rather than
// benchmarked.
std::unique_ptr<Expression> oursExpression(const Workload& workload) {
    Lexer lexer{workload.ours, nullptr};
    lexer.nextCommand();
    auto expression = std::make_unique<Expression>();
    expression->bindToCursor(&functionRows());
    expression->parseValue(lexer);
    if (expression->isEmpty() || lexer.peekToken()) {
        throw std::runtime_error(std::string("not one value expression: ") + workload.ours);
    }
    return expression;
}

// Evaluates the already parsed expression on every row by moving the shared cursor. A null adds
// nothing. Text adds its length, so UPPER of a 12-character title adds 12. Numbers add their
// value.
double oursRun(Expression& expression, bool text) {
    FunctionRows& rows = functionRows();
    double total = 0;
    for (int row = 0; row < rows.rows(); ++row) {
        rows.moveTo(row);
        const Variant& value = expression.getValue(true);
        if (value.isNull()) {
            continue;
        }
        total += text ? static_cast<double>(value.stringLength()) : value.asDouble();
    }
    return total;
}

// Steps the SELECT to its end. The text is fetched before its byte count, so the count is of that
// text. Reset makes the statement ready for the next timed pass.
double sqliteRun(SqliteStatement& select, bool text) {
    double total = 0;
    while (select.step()) {
        if (text) {
            benchmark::DoNotOptimize(sqlite3_column_text(select.get(), 0));
            total += sqlite3_column_bytes(select.get(), 0);
        } else {
            total += sqlite3_column_double(select.get(), 0);
        }
    }
    select.reset();
    return total;
}

// For the upper workload this gives SELECT upper(title) FROM details.
std::string sqliteSelect(const Workload& workload) {
    return std::string("SELECT ") + workload.sqlite + " FROM details";
}

// Both sides give the same sum (ROUND: within a cent per row, for the ties the two round apart).
void checkSameResults(const Workload& workload) {
    auto expression = oursExpression(workload);
    SqliteStatement select(functionTable(), sqliteSelect(workload));
    const double ours = oursRun(*expression, workload.text);
    const double theirs = sqliteRun(select, workload.text);
    // With 100 000 rows the numeric tolerance is 1000. Text sums must match exactly.
    const double tolerance = workload.text ? 0 : 0.01 * kRows;
    if (std::fabs(ours - theirs) > tolerance) {
        throw std::runtime_error(std::string(workload.name) + ": ours sums to " + std::to_string(ours) +
                                 ", SQLite to " + std::to_string(theirs));
    }
}

// The result check and the parse both happen before the timed loop, so only evaluation is
// measured. The sum counter shows the last pass's total, and items processed counts rows.
void oursFunction(benchmark::State& state, const Workload& workload) {
    guarded(state, [&] {
        checkSameResults(workload);
        auto expression = oursExpression(workload);
        double total = 0;
        for (auto _ : state) {
            total = oursRun(*expression, workload.text);
            benchmark::DoNotOptimize(total);
        }
        state.counters["sum"] = total;
        state.SetItemsProcessed(state.iterations() * kRows);
    });
}

void sqliteFunction(benchmark::State& state, const Workload& workload) {
    guarded(state, [&] {
        checkSameResults(workload);
        // Prepared once, outside the loop; sqliteRun resets it after each pass.
        SqliteStatement select(functionTable(), sqliteSelect(workload));
        double total = 0;
        for (auto _ : state) {
            total = sqliteRun(select, workload.text);
            benchmark::DoNotOptimize(total);
        }
        state.counters["sum"] = total;
        state.SetItemsProcessed(state.iterations() * kRows);
    });
}

}  // namespace

void registerFunctionBenchmarks() {
    // The lambdas capture each workload by reference. This holds because kWorkloads is a
    // namespace-level array that outlives every run.
    for (const Workload& workload : kWorkloads) {
        const std::string ours = std::string("functions_") + workload.name + "/reelkeep";
        const std::string theirs = std::string("functions_") + workload.name + "/sqlite";
        registerWorkload(
            ours, [&workload](benchmark::State& state) { oursFunction(state, workload); }, benchmark::kMillisecond,
            Timing::WallClock);
        registerWorkload(
            theirs, [&workload](benchmark::State& state) { sqliteFunction(state, workload); }, benchmark::kMillisecond,
            Timing::WallClock);
        // Uses the default baseline, so the row joins the SQLite table. For example,
        // functions_round/reelkeep is set against functions_round/sqlite.
        addPair(std::string(workload.ours) + " over 100 000 rows (SQLite: with table scan)", ours, theirs);
    }
}

}  // namespace rk::bench
