/*
 * Converts table definitions between three forms: the framework's field and index definitions, the
 * components' AdvFieldDefs and AdvIndexDefs, and the engine's FieldDefs, IndexDefs and
 * ConstraintDefs. Each conversion clears its target and rebuilds it from the source in order. The
 * constraint passes rely on this when they use a field's index in the source as its index in the
 * target. Going to the engine, required flags, value ranges, and unique or primary indexes become
 * named constraints; coming back, NOT NULL and range constraints are folded into the field items.
 * The normalize functions prepare component definitions for table creation.
 */
#include "components/definition_conversions.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "engine/base/exception.h"
#include "engine/expr/default_expression_parser.h"

namespace rk {

namespace {

// Longer names are cut, so a 300-character name keeps only its first 255 characters.
constexpr std::size_t kMaxNameLength = 255;
constexpr std::int32_t kGuidSize = 38;

std::string engineName(std::string_view name) {
    return std::string(name.substr(0, kMaxNameLength));
}

// Matching uses data::sameName rather than exact string equality.
bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return data::sameName(n, name); });
}

// The reverse of splitting for the plain case: {"A","B"} gives "A;B", and an empty list gives an
// empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty())
            text += ';';
        text += name;
    }
    return text;
}

// The number at `text`, or nothing when it is not one.
std::optional<std::int32_t> parseSize(std::string_view text) {
    std::int32_t value = 0;
    // The whole text must be a number: "12x", an empty text or a value outside the int32 range all
    // give nothing.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Finds the field's index by object id and returns the target item at that same index, which
// assumes the target was built from `fields` in order. An unknown id gives null.
AdvFieldDef* itemOfField(const FieldDefs& fields, AdvFieldDefs& items, std::int32_t fieldId) {
    const int index = fields.indexOfId(fieldId);
    return index < 0 ? nullptr : &items.at(index);
}

}  // namespace

// The static_cast keeps the numeric value, so these two functions treat data::FieldType and the
// engine's FieldType as having the same values.
data::FieldType frameworkFieldType(ColumnType type) {
    return static_cast<data::FieldType>(columnTypeToFieldType(type));
}

ColumnType columnTypeOf(data::FieldType type) {
    return fieldTypeToColumnType(static_cast<FieldType>(type));
}

// Commas become semicolons first, so "A,B;C" gives three names.
std::vector<std::string> parseFieldList(std::string_view text) {
    std::string list(text);
    std::replace(list.begin(), list.end(), ',', ';');
    return data::splitFieldNames(list);
}

// Only name, type and size are carried over; offsets are computed once, after all fields exist.
void fieldDefsToEngine(const data::FieldDefs& source, FieldDefs& target) {
    target.clear();
    for (const data::FieldDef& def : source) {
        FieldDef& field = target.createAndAdd();
        field.setName(engineName(def.name));
        field.setDataType(columnTypeOf(def.dataType), def.size);
    }
    target.calculateOffsets();
}

void advToFieldDefs(const AdvFieldDefs& source, data::FieldDefs& target) {
    target.clear();
    for (int i = 0; i < source.count(); ++i) {
        const AdvFieldDef& item = source.at(i);
        // Only name, type, size and required reach the framework; the other component properties
        // are dropped.
        target.add(item.name, frameworkFieldType(item.columnType), item.size, item.required);
    }
}

void fieldDefsToAdv(const data::FieldDefs& source, AdvFieldDefs& target) {
    target.clear();
    for (const data::FieldDef& def : source) {
        AdvFieldDef& item = target.add();
        item.name = def.name;
        item.columnType = columnTypeOf(def.dataType);
        item.size = static_cast<std::int16_t>(def.size);
        item.required = def.required;
    }
}

void advToEngine(const AdvFieldDefs& source, FieldDefs& fields, const IndexDefs& indexes, ConstraintDefs& constraints,
                 bool temporaryTable) {
    fields.clear();
    constraints.clear();
    for (int i = 0; i < source.count(); ++i) {
        const AdvFieldDef& item = source.at(i);
        FieldDef& field = fields.createAndAdd();
        field.setName(engineName(item.name));
        field.setDataType(item.columnType, item.size);
        field.setBlobCompressionAlgorithm(item.blobCompressionAlgorithm);
        field.setBlobCompressionMode(item.blobCompressionMode);
        // A block size of zero or less falls back to the engine's default.
        field.setBlobBlockSize(item.blobBlockSize > 0 ? item.blobBlockSize : FieldDef::kDefaultBlobBlockSize);
        field.setAutoincIncrement(item.autoincIncrement);
        field.setAutoincInitialValue(item.autoincInitialValue);
        field.setAutoincMinValue(item.autoincMinValue);
        field.setAutoincMaxValue(item.autoincMaxValue);
        field.setAutoincCycled(item.autoincCycled);
        field.setDefaultValue(item.defaultValue);
        // Temporary tables get no NOT NULL or range constraints; their column properties are still
        // set.
        if (temporaryTable)
            continue;
        // Named after their column, so that a table's list of constraints never holds two
        // unnamed ones.
        if (item.required) {
            NotNullConstraintDef& notNull = constraints.addNotNull();
            notNull.setName("C_NotNull$" + field.name());
            notNull.setTargetName(field.name());
        }
        // A range constraint is added when either bound is set, and the other bound is copied as
        // null.
        if (!item.minValue.isNull() || !item.maxValue.isNull()) {
            CheckConstraintDef& range = constraints.addCheck();
            range.setName("C_Check$" + field.name());
            range.setTargetName(field.name());
            range.setMinValue(item.minValue);
            range.setMaxValue(item.maxValue);
        }
    }
    fields.calculateOffsets();
    // Only primary and unique indexes become key constraints, named after their columns. For
    // example, a primary index on ID and Code gives "C_PK$ID$Code", with the index's name as
    // target.
    for (int i = 0; i < indexes.count(); ++i) {
        const IndexDef& index = indexes[i];
        if (!index.primary() && !index.unique())
            continue;
        UniqueConstraintDef& key = index.primary() ? constraints.addPrimary() : constraints.addUnique();
        std::string name = index.primary() ? "C_PK" : "C_Unique";
        for (const IndexColumn& column : index.columns()) {
            name += "$" + column.fieldName;
            key.columns().push_back(KeyColumn{column.fieldName, -1});
        }
        key.setName(name);
        key.setTargetName(index.name());
    }
}

// Indexes are not read. Primary and unique constraints are skipped here because advToEngine
// rebuilds them from the indexes.
void engineToAdv(const FieldDefs& fields, const IndexDefs& /*indexes*/, const ConstraintDefs& constraints,
                 AdvFieldDefs& target) {
    target.clear();
    for (int i = 0; i < fields.count(); ++i) {
        const FieldDef& field = fields[i];
        AdvFieldDef& item = target.add();
        item.name = field.name();
        item.objectId = field.objectId();
        item.columnType = field.columnType();
        // Guid columns get size 0 here; normalizeFieldsForCreate sets them to kGuidSize before
        // creation.
        item.size = field.columnType() == ColumnType::Guid ? 0 : field.size();
        item.autoincIncrement = field.autoincIncrement();
        item.autoincInitialValue = field.autoincInitialValue();
        item.autoincMinValue = field.autoincMinValue();
        item.autoincMaxValue = field.autoincMaxValue();
        item.autoincCycled = field.autoincCycled();
        const std::uint8_t algorithm = field.blobCompressionAlgorithm();
        // Any algorithm number outside 1 to 3 is stored as 0.
        item.blobCompressionAlgorithm = algorithm >= 1 && algorithm <= 3 ? algorithm : 0;
        item.blobCompressionMode = field.blobCompressionMode();
        item.blobBlockSize = field.blobBlockSize();
        item.defaultValue = field.defaultValue();
    }
    for (int i = 0; i < constraints.count(); ++i) {
        const ConstraintDef& constraint = constraints[i];
        switch (constraint.constraintType()) {
            case ConstraintType::Primary:
            case ConstraintType::Unique:
                break;
            case ConstraintType::NotNull: {
                AdvFieldDef* item = itemOfField(fields, target, constraint.targetId());
                if (!item)
                    throw Exception(error::kNotNullFieldNotFound, constraint.targetId());
                item->required = true;
                break;
            }
            case ConstraintType::Check: {
                AdvFieldDef* item = itemOfField(fields, target, constraint.targetId());
                if (!item)
                    throw Exception(error::kRangeCheckFieldNotFound, constraint.targetId());
                const auto& range = static_cast<const CheckConstraintDef&>(constraint);
                item->minValue = range.minValue();
                item->maxValue = range.maxValue();
                break;
            }
            default:
                // Any other constraint type stops the whole conversion with an error, leaving the
                // target partly filled.
                throw Exception(error::kConstraintTypeNotConverted);
        }
    }
}

void engineToFieldDefs(const FieldDefs& fields, const ConstraintDefs& constraints, data::FieldDefs& target) {
    target.clear();
    for (int i = 0; i < fields.count(); ++i) {
        const FieldDef& field = fields[i];
        // Only sized column types keep their size for the framework, others get 0, and required
        // starts false for every field.
        target.add(field.name(), frameworkFieldType(field.columnType()),
                   isSizedColumnType(field.columnType()) ? field.size() : 0, false);
    }
    for (int i = 0; i < constraints.count(); ++i) {
        const ConstraintDef& constraint = constraints[i];
        if (constraint.constraintType() != ConstraintType::NotNull)
            continue;
        // A constraint is matched by id first, then by name. A constraint that matches neither is
        // ignored, and AutoInc fields are never marked required.
        int index = fields.indexOfId(constraint.targetId());
        if (index < 0)
            index = fields.indexOfName(constraint.targetName());
        if (index < 0)
            continue;
        data::FieldDef& def = target.at(index);
        if (def.dataType != data::FieldType::AutoInc)
            def.required = true;
    }
}

// The name and the field list are checked before the target changes. An undefined field throws
// after the name and options have already been set, leaving the target partly filled.
void indexPartsToEngine(IndexDef& target, std::string_view name, std::string_view fields,
                        const data::FieldDefs& fieldDefs, std::string_view maxIndexedSizes,
                        std::string_view caseInsFields, std::string_view descFields, bool temporary,
                        data::IndexOptions options) {
    if (name.empty())
        throw Exception(error::kInvalidIndexName, name);
    const std::vector<std::string> names = parseFieldList(fields);
    if (names.empty())
        throw Exception(error::kIndexWithoutFields, std::string_view());
    target.setName(name);
    target.setUnique(options.has(data::IndexOption::Unique));
    target.setPrimary(options.has(data::IndexOption::Primary));
    target.setTemporary(temporary);
    const std::vector<std::string> descending = parseFieldList(descFields);
    const std::vector<std::string> caseInsensitive = parseFieldList(caseInsFields);
    const std::vector<std::string> sizes = parseFieldList(maxIndexedSizes);
    for (const std::string& fieldName : names) {
        if (!fieldDefs.find(fieldName))
            throw Exception(error::kIndexFieldNotDefined, fieldName);
    }
    target.setColumnCount(static_cast<int>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        IndexColumn& column = target.column(static_cast<int>(i));
        column.fieldName = names[i];
        // An index-wide option applies to every column; otherwise only the columns listed are
        // descending or case-insensitive.
        column.descending = contains(descending, names[i]) || options.has(data::IndexOption::Descending);
        column.caseInsensitive = contains(caseInsensitive, names[i]) || options.has(data::IndexOption::CaseInsensitive);
        column.maxIndexedSize = IndexColumn::kDefaultMaxIndexedSize;
        // Sizes match columns by position. For example, fields "A;B" with sizes "20" give A 20 and
        // B the default, and an unparsable entry also leaves the default.
        if (i < sizes.size()) {
            if (const auto size = parseSize(sizes[i]))
                column.maxIndexedSize = *size;
        }
    }
}

void advIndexesToEngine(const AdvIndexDefs& source, const data::FieldDefs& fieldDefs, IndexDefs& target) {
    target.clear();
    for (int i = 0; i < source.count(); ++i) {
        const AdvIndexDef& item = source.at(i);
        indexPartsToEngine(target.createAndAdd(), item.name, item.fields, fieldDefs, item.maxIndexedSizes,
                           item.caseInsFields, item.descFields, item.temporary, item.options);
    }
}

// Only name, fields, options and the descending and case-insensitive lists reach the framework;
// the sizes and the temporary flag are dropped.
void advIndexesToIndexDefs(const AdvIndexDefs& source, data::IndexDefs& target) {
    target.clear();
    for (int i = 0; i < source.count(); ++i) {
        const AdvIndexDef& item = source.at(i);
        data::IndexDef& def = target.add(item.name, item.fields, item.options);
        def.descFields = item.descFields;
        def.caseInsFields = item.caseInsFields;
    }
}

void indexDefsToAdvIndexes(const data::IndexDefs& source, AdvIndexDefs& target) {
    target.clear();
    for (const data::IndexDef& def : source) {
        AdvIndexDef& item = target.add();
        item.name = def.name;
        item.fields = def.fields;
        item.descFields = def.descFields;
        item.caseInsFields = def.caseInsFields;
        item.options = def.options;
    }
}

void engineIndexToAdv(const IndexDef& source, AdvIndexDef& target) {
    std::vector<std::string> names;
    std::vector<std::string> descending;
    std::vector<std::string> caseInsensitive;
    std::vector<std::string> sizes;
    for (const IndexColumn& column : source.columns()) {
        names.push_back(column.fieldName);
        if (column.descending)
            descending.push_back(column.fieldName);
        if (column.caseInsensitive)
            caseInsensitive.push_back(column.fieldName);
        // Every column contributes a size, so maxIndexedSizes has one entry per field.
        sizes.push_back(std::to_string(column.maxIndexedSize));
    }
    target.name = source.name();
    target.fields = joined(names);
    target.descFields = joined(descending);
    target.caseInsFields = joined(caseInsensitive);
    target.maxIndexedSizes = joined(sizes);
    // Only Unique and Primary are set here; descending and case-insensitive order come back as
    // per-column lists instead.
    data::IndexOptions options;
    options.set(data::IndexOption::Unique, source.unique());
    options.set(data::IndexOption::Primary, source.primary());
    target.options = options;
    target.temporary = source.temporary();
}

void engineIndexesToAdv(const IndexDefs& source, AdvIndexDefs& target) {
    target.clear();
    for (int i = 0; i < source.count(); ++i)
        engineIndexToAdv(source[i], target.add());
}

void normalizeFieldsForCreate(AdvFieldDefs& fields) {
    const ExpressionDefaultParser expressions;
    for (int i = 0; i < fields.count(); ++i) {
        AdvFieldDef& item = fields.at(i);
        const StorageType storage = columnTypeToStorageType(item.columnType);
        // A null or empty-string default is cleared to the column's storage type. A string the
        // default-expression parser accepts is kept as text, and anything else is converted to the
        // storage type.
        if (item.defaultValue.isNull() || (item.defaultValue.isString() && item.defaultValue.asString().empty())) {
            item.defaultValue.clear(storage);
        } else if (!(item.defaultValue.isString() && expressions.parse(item.defaultValue.asString()))) {
            item.defaultValue.convertTo(storage);
        }
        // Both bounds follow the same rule, except that no expression is allowed for them.
        for (Variant* bound : {&item.minValue, &item.maxValue}) {
            if (bound->isNull() || (bound->isString() && bound->asString().empty()))
                bound->clear(storage);
            else
                bound->convertTo(storage);
        }
        // Guid sizes are forced to kGuidSize, unsized types get 0, and sized types keep their
        // size.
        if (item.columnType == ColumnType::Guid)
            item.size = kGuidSize;
        else if (item.size != 0 && !isSizedColumnType(item.columnType))
            item.size = 0;
    }
}

// Each index goes through indexPartsToEngine, which validates it and parses its sizes. The
// resulting engine definition is discarded, and only maxIndexedSizes is rewritten.
void normalizeIndexesForCreate(AdvIndexDefs& indexes, const AdvFieldDefs& fields) {
    data::FieldDefs fieldDefs;
    advToFieldDefs(fields, fieldDefs);
    for (int i = 0; i < indexes.count(); ++i) {
        AdvIndexDef& item = indexes.at(i);
        IndexDef engine;
        indexPartsToEngine(engine, item.name, item.fields, fieldDefs, item.maxIndexedSizes, item.caseInsFields,
                           item.descFields, item.temporary, item.options);
        std::vector<std::string> sizes;
        for (int c = 0; c < engine.columnCount(); ++c) {
            IndexColumn& column = engine.column(c);
            const AdvFieldDef* field = fields.find(column.fieldName);
            // A size is reset to the default when it is not positive, its field is not in the
            // component definitions, or the field's type is unsized. For example, "0;40" on two
            // sized fields becomes the default followed by 40.
            if (column.maxIndexedSize <= 0 || !field || !isSizedColumnType(field->columnType))
                column.maxIndexedSize = IndexColumn::kDefaultMaxIndexedSize;
            sizes.push_back(std::to_string(column.maxIndexedSize));
        }
        item.maxIndexedSizes = joined(sizes);
    }
}

}  // namespace rk
