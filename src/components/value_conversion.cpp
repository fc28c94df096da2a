/*
 * Converts single values between the framework's data::Value and the engine's Variant by switching
 * on the source's type tag. toVariant keeps one engine kind per framework kind, leaves a null
 * value as a default-constructed variant, and throws for arrays. toValue folds several engine
 * storage types into fewer framework kinds, and any storage type it does not name is read as text.
 * keyVariants applies toVariant to each key value.
 */
#include "components/value_conversion.h"

#include "data/data_errors.h"

namespace rk {

Variant toVariant(const data::Value& value) {
    Variant variant;
    switch (value.type()) {
        case data::ValueType::Null:
            break;
        case data::ValueType::Boolean:
            variant.setAsBoolean(value.toBoolean());
            break;
        case data::ValueType::Int16:
            variant.setAsSmallInt(value.toInt16());
            break;
        case data::ValueType::Int32:
            variant.setAsInteger(value.toInt32());
            break;
        case data::ValueType::Int64:
            variant.setAsLargeInt(value.toInt64());
            break;
        case data::ValueType::Double:
            variant.setAsDouble(value.toDouble());
            break;
        case data::ValueType::Currency:
            // Only the currency's amount is passed to the engine.
            variant.setAsCurrency(value.toCurrency().amount);
            break;
        case data::ValueType::Date:
            variant.setAsDateNumber(value.toDate().dayNumber);
            break;
        case data::ValueType::Time:
            variant.setAsTimeNumber(value.toTime().milliseconds);
            break;
        case data::ValueType::DateTime: {
            const data::DateTime moment = value.toDateTime();
            // A framework DateTime is split into its day and time parts. Day 738000 at noon
            // becomes {738000, 43200000}, which the framework counts as 738000 x 86400000 +
            // 43200000.
            variant.setAsTimeStamp(TimeStamp{moment.date().dayNumber, moment.time().milliseconds});
            break;
        }
        case data::ValueType::Text:
            variant.setAsString(value.toString());
            break;
        case data::ValueType::Bytes: {
            const data::Bytes bytes = value.toBytes();
            // The byte count is narrowed to std::int32_t for setData.
            variant.setData(bytes.data(), static_cast<std::int32_t>(bytes.size()), true, StorageType::Bytes);
            break;
        }
        case data::ValueType::Array:
            // An array holds several values, so it is refused here; the message names the array's
            // type.
            throw data::DataError(data::formatMessage(data::message::kCannotConvert,
                                                      {data::valueTypeName(value.type()), "a single value"}));
    }
    return variant;
}

data::Value toValue(const Variant& value) {
    if (value.isNull())
        return {};
    const StorageType type = value.dataType();
    switch (type) {
        // ShortInt and SmallInt come back as 16-bit values; Byte and Word are widened to Integer;
        // Cardinal is widened to LargeInt.
        case StorageType::ShortInt:
        case StorageType::SmallInt:
            return data::Value(value.asSmallInt());
        case StorageType::Integer:
        case StorageType::Byte:
        case StorageType::Word:
            return data::Value(value.asInteger());
        case StorageType::LargeInt:
        case StorageType::Cardinal:
            return data::Value(value.asLargeInt());
        case StorageType::Single:
        case StorageType::Double:
        case StorageType::Extended:
            return data::Value(value.asDouble());
        case StorageType::Currency:
            return data::Value(data::Currency{value.asCurrency()});
        case StorageType::Logical:
            return data::Value(value.asBoolean());
        case StorageType::Date:
            return data::Value(data::Date{value.asDateNumber()});
        case StorageType::Time:
            return data::Value(data::Time{value.asTimeNumber()});
        case StorageType::DateTime: {
            const TimeStamp stamp = value.asTimeStamp();
            return data::Value(data::makeDateTime(data::Date{stamp.date}, data::Time{stamp.time}));
        }
        case StorageType::Bytes:
        case StorageType::VarBytes:
        case StorageType::Blob:
            return data::Value(data::Bytes(value.bytes().begin(), value.bytes().end()));
        // Any storage type not listed above, such as text, is taken through asString.
        default:
            return data::Value(value.asString());
    }
}

std::vector<Variant> keyVariants(const data::Value& keys) {
    std::vector<Variant> variants;
    // An element that is itself an array makes toVariant throw.
    for (const data::Value& key : keys.elements())
        variants.push_back(toVariant(key));
    return variants;
}

}  // namespace rk
