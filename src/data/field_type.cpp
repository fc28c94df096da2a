/*
 * Holds the fixed facts per FieldType: its name, whether it is a BLOB kind, whether its size
 * argument matters, and how many bytes its native data takes in a record.
 */
#include "data/field_type.h"

namespace rk::data {

std::string_view fieldTypeName(FieldType type) {
    switch (type) {
        case FieldType::Unknown:
            return "Unknown";
        case FieldType::String:
            return "String";
        case FieldType::SmallInt:
            return "SmallInt";
        case FieldType::Integer:
            return "Integer";
        case FieldType::Word:
            return "Word";
        case FieldType::Boolean:
            return "Boolean";
        case FieldType::Float:
            return "Float";
        case FieldType::Currency:
            return "Currency";
        case FieldType::Bcd:
            return "BCD";
        case FieldType::Date:
            return "Date";
        case FieldType::Time:
            return "Time";
        case FieldType::DateTime:
            return "DateTime";
        case FieldType::Bytes:
            return "Bytes";
        case FieldType::VarBytes:
            return "VarBytes";
        case FieldType::AutoInc:
            return "AutoInc";
        case FieldType::Blob:
            return "Blob";
        case FieldType::Memo:
            return "Memo";
        case FieldType::Graphic:
            return "Graphic";
        case FieldType::FmtMemo:
            return "FmtMemo";
        case FieldType::OleObject:
            return "OleObject";
        case FieldType::OleContainer:
            return "OleContainer";
        case FieldType::TypedBinary:
            return "TypedBinary";
        case FieldType::FixedChar:
            return "FixedChar";
        case FieldType::WideString:
            return "WideString";
        case FieldType::LargeInt:
            return "LargeInt";
    }
    // Reached only for values outside the listed enumerators.
    return "Unknown";
}

bool isBlobFieldType(FieldType type) {
    switch (type) {
        case FieldType::Blob:
        case FieldType::Memo:
        case FieldType::Graphic:
        case FieldType::FmtMemo:
        case FieldType::OleObject:
        case FieldType::OleContainer:
        case FieldType::TypedBinary:
            return true;
        default:
            return false;
    }
}

// These are exactly the types whose native size in nativeDataSize depends on the size argument.
bool isSizedFieldType(FieldType type) {
    switch (type) {
        case FieldType::String:
        case FieldType::FixedChar:
        case FieldType::WideString:
        case FieldType::Bytes:
        case FieldType::VarBytes:
            return true;
        default:
            return false;
    }
}

int nativeDataSize(FieldType type, int size) {
    // A negative size counts as 0.
    const int length = size < 0 ? 0 : size;
    switch (type) {
        case FieldType::String:
        case FieldType::FixedChar:
            // One extra byte holds the terminating zero, so String size 20 takes 21 bytes.
            // WideString size 10 takes 2 × 11 = 22 bytes.
            return length + 1;
        case FieldType::WideString:
            return 2 * (length + 1);
        case FieldType::SmallInt:
        case FieldType::Word:
        case FieldType::Boolean:
            return 2;
        case FieldType::Integer:
        case FieldType::AutoInc:
        case FieldType::Date:
        case FieldType::Time:
            return 4;
        case FieldType::LargeInt:
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::Bcd:
        case FieldType::DateTime:
            return 8;
        case FieldType::Bytes:
            return length;
        case FieldType::VarBytes:
            // VarBytes adds the 2-byte length prefix that BytesField writes before the data.
            return length + 2;
        default:
            // The BLOB types and Unknown take no bytes here.
            return 0;
    }
}

}  // namespace rk::data
