/*
 * Converts each framework parameter into an engine Variant of the storage type its field type maps
 * to, and appends these with their names, in order, to the processor's list.
 */
#include "query/query_params.h"

#include "components/definition_conversions.h"
#include "components/value_conversion.h"

namespace rk {

Variant sqlParamValue(const data::Param& param) {
    const data::FieldType fieldType = param.dataType();
    if (fieldType == data::FieldType::Unknown) {
        return param.isNull() ? Variant() : toVariant(param.value());
    }
    const StorageType storageType = columnTypeToStorageType(columnTypeOf(fieldType));
    // A time converts first to a Time value, which drops any date, and then to a DateTime; a null
    // time becomes a null DateTime.
    if (fieldType == data::FieldType::Time) {
        if (param.isNull()) {
            return Variant(StorageType::DateTime);
        }
        Variant time = toVariant(param.value());
        time.convertTo(StorageType::Time);
        time.convertTo(StorageType::DateTime);
        return time;
    }
    Variant value(storageType);
    if (param.isNull()) {
        return value;
    }
    // BLOB storage is filled from the bytes of the value's text instead of being converted.
    if (isBlobStorageType(storageType)) {
        const std::string bytes = param.value().toString();
        value.setData(bytes.data(), static_cast<int32_t>(bytes.size()), true, storageType);
        return value;
    }
    value = toVariant(param.value());
    value.convertTo(storageType);
    return value;
}

void appendSqlParams(const data::Params& params, SQLParams& target) {
    for (const data::Param& param : params) {
        Variant value = sqlParamValue(param);
        SQLParam& added = target.addParam();
        added.name = param.name();
        added.value = std::move(value);
    }
}

}  // namespace rk
