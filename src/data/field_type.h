// FieldType: the framework's field types, numbered as the type tables of the catalogue's
// storage name them (0 unknown ... 25 large integer; 22 is unused). A field's type decides its
// native data form, the bytes exchanged through DataSet::getFieldData()/setFieldData():
//
//   String, FixedChar           size + 1 bytes: UTF-8 text, then a zero byte
//   WideString                  2 x (size + 1) bytes: UTF-16 code units, then a zero unit
//   SmallInt                    signed 16-bit          Word          unsigned 16-bit
//   Integer, AutoInc            signed 32-bit          LargeInt      signed 64-bit
//   Boolean                     16-bit, 0 false, anything else true (true written as 0xFFFF)
//   Float, Currency, Bcd        IEEE double
//   Date                        signed 32-bit day number (1 = 0001-01-01)
//   Time                        signed 32-bit milliseconds since midnight
//   DateTime                    IEEE double: day number x 86400000 + milliseconds of the day
//   Bytes                       size bytes
//   VarBytes                    unsigned 16-bit length, then size bytes
//   Blob, Memo, Graphic, FmtMemo, OleObject, OleContainer, TypedBinary
//                               no field data: content through DataSet::createBlobStream()
// All integers are in the machine's byte order.
#pragma once

#include <cstdint>
#include <string_view>

namespace rk::data {

enum class FieldType : std::uint8_t {
    Unknown = 0,
    String = 1,
    SmallInt = 2,
    Integer = 3,
    Word = 4,
    Boolean = 5,
    Float = 6,
    Currency = 7,
    Bcd = 8,
    Date = 9,
    Time = 10,
    DateTime = 11,
    Bytes = 12,
    VarBytes = 13,
    AutoInc = 14,
    Blob = 15,
    Memo = 16,
    Graphic = 17,
    FmtMemo = 18,
    OleObject = 19,
    OleContainer = 20,
    TypedBinary = 21,
    FixedChar = 23,
    WideString = 24,
    LargeInt = 25,
};

// The type's name as definitions and messages show it ("String", "Integer", ...).
std::string_view fieldTypeName(FieldType type);

// Types whose content is read and written through BLOB streams.
bool isBlobFieldType(FieldType type);
// Types whose declared size is a length (text characters or bytes).
bool isSizedFieldType(FieldType type);

// The native data size of a field of `type` with declared `size` (see above); 0 for BLOB types
// and Unknown.
int nativeDataSize(FieldType type, int size);

}  // namespace rk::data
