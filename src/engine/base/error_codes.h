// Every error the engine raises, named once with its number and its message text.
//
// Throw sites use the name: `throw Exception(error::kInvalidPageNo, pageNo)`. The text is a format
// for the engine's formatting routine (see format.h) when arguments follow, and is used as it
// stands when none do. This table is the one place where an error number is written; the numbers
// are part of the engine's interface (programs test for them) and never change.
//
// A few numbers carry two texts, one for each operation that reports them (the number tells the
// caller what failed, the text how); those entries sit side by side below.
//
// Lower layers that fail on an operating-system call do not pick an engine error: they report the
// errno with the operation, and the caller that knows what it was doing names the error here.
#pragma once

#include <string_view>

namespace rk {

// One engine error: its number and its message text (or format).
struct ErrorDef {
    // The number a program tests for. It is not unique in this table: 10118, 10162, 10174, 10462,
    // 10469, 10470, 20034, 30320, 30430 and 30600, among others, each sit on two or more entries.
    // Mapping a number back to a definition can therefore only give a set of candidates, and the
    // text is what tells them apart.
    int code;
    // A view of a string literal, whose storage lasts for the whole run, so each ErrorDef can be a
    // constexpr constant that is copied freely. When the throw site passes arguments, the %s and
    // %d markers must match them in number and order. With no arguments the text is shown
    // unchanged, so a marker in it stays visible as written.
    std::string_view text;
};

namespace error {

// The text of every failed read or write of a database file; the caller names the error.
inline constexpr std::string_view kFileIoText =
    "Cannot %s file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s";
// Takes no arguments. Seven entries share it, one for each access that needs the file open: header
// read 10459 and write 10460, object id 30399, crypt header read 30436 and write 30437, lock area
// read 30441 and write 30443.
inline constexpr std::string_view kNotOpenText = "Error - database file is not opened.";
// No arguments. 20213 (commit), 20230 (open), 20231 (allocate), 20232 (free) and 20236 (page
// count) share it, so only the number says which operation found the database locked.
inline constexpr std::string_view kDatabaseLockedText = "Database is locked";
// No arguments, and the most widely shared text here. It never says which object was missing; the
// number of each entry does: a record manager, a record buffer, a BLOB value, a stream, a table,
// an index manager or a locks file with no open file.
inline constexpr std::string_view kNilPointerText = "Nil pointer occured";
// Two strings, the page type found first and the type wanted second. The bitmap entries 30423,
// 30424, 30428, 30430 and 30432 use it.
inline constexpr std::string_view kWrongPageTypeText = "Wrong page type. Found '%s', but wanted: '%s'";
// Takes no arguments, unlike kStreamWriteText further down, which reports the position and sizes.
// BLOB rewrites (10095, 10096), temporary record writes (10125) and value writes (10179 to 10182)
// use this bare form.
inline constexpr std::string_view kWriteStreamText = "Error writing to stream";
// The bare read counterpart of the text above, again with no arguments; the value reads 10183 to
// 10186 use it.
inline constexpr std::string_view kReadStreamText = "Error reading from stream";
// A short read or write of a stream; the number says which member of which structure it was.
inline constexpr std::string_view kStreamReadText =
    "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";
// Four numbers in this order: stream position, stream size, block size, and the bytes actually
// written. For example, a 4096-byte block at position 8192 of an 8192-byte stream that took 100
// bytes reads "Cannot write to stream. Position = 8192, Stream size = 8192, Block size = 4096,
// Bytes Write = 100".
inline constexpr std::string_view kStreamWriteText =
    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";
// No arguments. 10418 and 10419 (bulk save and load), 10420 (a BLOB value of an in-memory table)
// and 20149 share it. kBlobBlockSizeZero (10421) has its own text instead, one that names the
// field.
inline constexpr std::string_view kZeroBlockSizeText = "Stream block size = 0 is not allowed";
// A value read from a stream that no stored definition can hold (a damaged table header); the
// number is the one of the member's short read.
inline constexpr std::string_view kDamagedDefinitionText = "Invalid %s read from stream: %d. Position = %d";

// Three numbers: the position asked for, the current position, and the stream size. Seeking to
// 5000 while at 0 in a 4096-byte stream reads "Cannot set stream position to 5000. Position = 0,
// Size = 4096".
inline constexpr std::string_view kStreamPositionText = "Cannot set stream position to %d. Position = %d, Size = %d";
// Two numbers: the size found, then the least size needed. 10081 uses it for the plain data of a
// compressed BLOB stream and 10082 for its block headers. A 10-byte stream that needs 16 reads
// "Stream size = 10 too small. Should be at least = 16".
inline constexpr std::string_view kStreamTooSmallText = "Stream size = %d too small. Should be at least = %d";
// Parse errors of SQL text: a word or sign that was expected, and a condition that was expected.
inline constexpr std::string_view kTokenExpectedText = "Token '%s' expected, but '%s' found at line %d, column %d";
// The function name, then the line and column where the argument was wanted. Unlike
// kTokenExpectedText, it has no slot for the token that was found.
inline constexpr std::string_view kArgumentExpectedText = "Argument expected for function '%s' at line %d, column %d";
// Four values: the function name, the token found in place of a string, and that token's line and
// column. The string functions (30092) and MIMETOBIN (30480) use it.
inline constexpr std::string_view kStringArgumentExpectedText =
    "String argument expected for function '%s', but '%s' found at line %d, column %d";
// Three values: the token found where a constant format string had to stand, then its line and
// column. TOSTRING (30096) and TODATE (30109) use it.
inline constexpr std::string_view kDateFormatExpectedText =
    "Const DateFormat string expected, but '%s' found at line %d, column %d";
// The token found, its line and its column. The simple CASE (30469) and the searched CASE (30476)
// both raise it, each under its own number.
inline constexpr std::string_view kCaseWhenExpectedText =
    "When Expression for CASE function expected, but '%s' found at line %d, column %d";
// Same three values as the text above. The ELSE result of the simple CASE (30471) and of the
// searched CASE (30477) use it.
inline constexpr std::string_view kCaseElseExpectedText =
    "'Else Result Expression' for CASE function expected, but '%s' found at line %d, column %d";
// The token found, its line and its column. A missing condition (30066), a missing AND operand
// (30069) and a missing OR operand (30070) use it.
inline constexpr std::string_view kConditionExpectedText =
    "Boolean expression expected, but '%s' found at line %d, column %d";
// Only a line and a column, because no token is left to show at the end of the text. Many parsers
// share it, each with its own number, for example 30148 for CREATE, 30150 for DROP and 30152 for
// ALTER.
inline constexpr std::string_view kEndOfCommandText = "Unexpected end of SQL command found at line %d, column %d";
// One string, the operator. The logical, comparison, date, string, aggregate, date-type and system
// evaluations raise it as 30116, 30117, 30130, 30131, 30134, 30287 and 30338.
inline constexpr std::string_view kUnknownOperatorText = "Unknown operator: '%s'";
// No arguments. It is worded differently from kNilPointerText but used the same way: the number
// tells which pointer was nil. Examples are an index in planning (20058) or scanning (20273), a
// column (20054, 20055, 20254) and a missing table object (20151).
inline constexpr std::string_view kPointerIsNilText = "Pointer is nil";
// No arguments. An index condition raises it when the chosen index has no columns to use (20057
// for comparisons, 20255 for IS NULL tests).
inline constexpr std::string_view kInvalidSearchIndexText = "Invalid index for search";
// Two numbers: the field number asked for and the record's field count. Asking for field 7 of a
// five-field record reads "Invalid field number - FieldNo = 7, FieldCount = 5". Record buffers,
// cursors, operators and field copies each give it a number of their own.
inline constexpr std::string_view kInvalidFieldNoText = "Invalid field number - FieldNo = %d, FieldCount = %d";

// Texts that several errors share, each error naming its own code.
inline constexpr std::string_view kInvalidPageNoText = "Invalid page number";
// One string, the field name, shown in quotes. Ten entries share it, from value resolution (30027)
// to the ALTER TABLE parser (30259) and the components' definitions (30349).
inline constexpr std::string_view kFieldNotFoundText = "Field '%s' not found";
// No arguments. The searches and positioning of a disk table (20214 to 20220) and the table locks
// of the SQL statements (20223 to 20225) share it.
inline constexpr std::string_view kTableLockedText = "Table is locked";
// No arguments. It is 20204 for a table unlock, and 20226 and 20227 for the locks that a SELECT's
// operator tree releases.
inline constexpr std::string_view kCannotUnlockTableText = "Cannot unlock table";
// No arguments. Constraint handling raises it for a constraint kind with no case: 30035 to 30040
// and 30058, each for a different step.
inline constexpr std::string_view kNotImplementedText = "Not implemented yet";
// One string, the operator's name. Addition (30124), multiplication (30126), division (30127), SUM
// (30132) and AVG (30133) use it.
inline constexpr std::string_view kNotNumericArgumentText = "Not numeric argument in numeric operator '%s'";
// Two numbers, the page and then the entry. For example, entry 3 of page 120 reads "Index
// integrity violated. PageNo=120 EntryNo=3". The leaf and node order checks (20028, 20029), the
// child-separator checks (20030, 20031) and the equal-key order check (20194) use it.
inline constexpr std::string_view kIndexIntegrityText = "Index integrity violated. PageNo=%d EntryNo=%d";
// Two numbers, the lengths of the first and second lists. A list of 3 against a list of 2 reads
// "L1 = 3, L2 = 2". Sort lists, index columns, projections, join keys and union columns each use
// their own number.
inline constexpr std::string_view kListLengthsDifferText = "Error - different lists length. L1 = %d, L2 = %d";
// No arguments. A null value read as a value (30016), an expression result (30110), a comparison
// with no buffer (30140) and a cursor to bind (30202) use it.
inline constexpr std::string_view kValueIsNullText = "Value is Null";
// Names the table without quotes, unlike kTableNotFoundText. The table-object lookups of in-memory
// tables use it when deleting (10027), opening (10028), emptying (10073) and renaming (10151).
inline constexpr std::string_view kTableNameNotFoundText = "Table not found, table name = %s";
// No arguments. The memory manager raises it for free, realloc and size on a pointer it does not
// hold (30001, 30002, 30005), and 30482 raises it for a temporary page manager with no file.
inline constexpr std::string_view kInvalidPointerText = "Invalid pointer";
// One number, the field number, printed after "#". The NOT NULL, check, range-check and autoinc
// lookups use it.
inline constexpr std::string_view kFieldNoNotFoundText = "Field #%d not found";
// No arguments. Table creation uses it for in-memory tables (10025), temporary tables (10132) and
// disk tables (20128), and 10131 uses it too.
inline constexpr std::string_view kNoFieldsSpecifiedText = "Error creating table - no fields were specified";
// No arguments. The sessions file gives it four numbers: after a connect (20093), a disconnect
// (20096), a lock of all tables (20240) and an unlock of all tables (20241).
inline constexpr std::string_view kUnlockSessionsFileText = "Cannot unlock sessions file";
// One string, the index name in quotes. 20046 (adding an index) and 20048 (converting a
// definition) use it.
inline constexpr std::string_view kInvalidIndexNameText = "Invalid index name '%s'";
// A table operation asked for while the session runs a transaction; the operation's name follows.
inline constexpr std::string_view kOperationInTransactionText =
    "Cannot perform '%s' operation on a database in transaction";
// One string, the type's name. Ordering (30047), storage (30050) and field types (30289) use it.
inline constexpr std::string_view kUnknownDataTypeText = "Unknown DataType: '%s'";
// One string, in quotes. Deleting (20132), emptying (20133) and renaming (20134) a disk table use
// it.
inline constexpr std::string_view kTableNotFoundText = "Table '%s' not found";
// Same slot as the text above, but with a closing period. 30396, 30397 (rename) and 30405 (delete)
// use it.
inline constexpr std::string_view kTableNotExistsText = "Table '%s' not exists.";
// Three numbers: the index number, then the record ID printed as a pair. Searches moving forward
// (10386), moving backward (10387) and numbering records (10415) raise it.
inline constexpr std::string_view kRecordNotInIndexText = "Cannot find record position in index %d, RecordID = %d %d";
inline constexpr std::string_view kUnsupportedDataTypeText = "Unsupported data type '%s'";
// One number, the return code the caller did not expect. Collation (30045) and wide collation
// (30046) use it.
inline constexpr std::string_view kUnknownReturnCodeText = "Unknown return code: %d";
// No arguments. A table's locks left over (20201) and a transaction's locks left over (20234) use
// it.
inline constexpr std::string_view kTableLocksRemainText = "Some table locks still exist";
// A line and a column. The lexer (30059) and a subquery (30492) use it when the closing
// parenthesis is missing.
inline constexpr std::string_view kMissingRightParenText = "Missing symbol ')' at line %d, column %d";
// No arguments. In-memory tables (10011) and temporary tables (10124) use it.
inline constexpr std::string_view kRecordSizeZeroText = "Invalid record size = 0";
// No arguments. Two key paths that differ in depth (20051) or in their pages (20052) raise it.
inline constexpr std::string_view kInvalidKeyPathText = "Invalid index key path";
inline constexpr std::string_view kInternalIndexErrorText = "Internal index error";
// A page and an entry, like kIndexIntegrityText. A bad previous link is 20033 and a bad next link
// is 20034.
inline constexpr std::string_view kIndexLeafLinkText = "Index integrity violated. Invlaid leaf link. PageNo=%d EntryNo=%d";
inline constexpr std::string_view kIndexPageEmptyText = "Index error: page is empty";
// No arguments. An index delete (20027) and an index update (20250) raise it when the key is
// absent.
inline constexpr std::string_view kIndexEntryNotFoundText = "Index error: cannot delete entry. Entry not found";
inline constexpr std::string_view kIndexNotFoundText = "Index '%s' not found";
// No arguments. In-memory record copies (10019) and temporary record reads (10127) use it.
inline constexpr std::string_view kRecordRetrieveText = "Error retreiving record";
// Two numbers: the offset, then the page size. A direct read (10476) or write (10477) at offset
// 5000 of a 4096-byte page reads "Error - invalid page offset = 5000, page size = 4096".
inline constexpr std::string_view kInvalidPageOffsetText = "Error - invalid page offset = %d, page size = %d";
// One string, the file name. Creating (10461) or opening (10462) while a file is already open
// raises it.
inline constexpr std::string_view kDatabaseInUseText = "Error - database file %s is in use.";
// Two strings: the constraint's name, then the field's name. NOT NULL (30026) and a null primary
// key (30330) use it.
inline constexpr std::string_view kNotNullViolatedText = "Constraint '%s' violated. Value in field '%s' cannot be null";
// No arguments. A write (10115) or a size change (10116) through a stream opened for reading
// raises it.
inline constexpr std::string_view kReadOnlyStreamText = "Cannot write to read only stream";
inline constexpr std::string_view kRecNoBeyondCountText = "Cannot set RecNo greater than RecordCount";
// Two strings: the field being renamed, then the name that is already taken. The table (30344) and
// a cursor's own definitions (30346) use it.
inline constexpr std::string_view kRenameFieldExistsText = "Cannot rename field '%s'. Field '%s' already exists";
inline constexpr std::string_view kReadBlobValueText = "Cannot read BLOB field value";
// One string, the operation's name. Internal files raise it as 20156 and 30389.
inline constexpr std::string_view kClosedInternalFileText = "Cannot perform this operation (%s) on closed internal file";
// Two type names, the source and then the target. A conversion that fails (30051) and a pair with
// no cast rule (30052) use it.
inline constexpr std::string_view kCastText = "Cannot cast from '%s' to '%s'";
// One string, the field reference. The first join operand (10404) and a select-list column (10404)
// share both this text and the number; the second join operand is 10405.
inline constexpr std::string_view kAmbiguousFieldText = "Ambiguous field reference to '%s'";
// One string. An index field missing from the table (20043, 20047) or from the components'
// definitions (20049, 20050) uses it.
inline constexpr std::string_view kIndexFieldNotFoundText = "Cannot find index field '%s'";
inline constexpr std::string_view kDataSetNotOpenedText = "Dataset is not opened";
inline constexpr std::string_view kDataSetNotEditingText = "Dataset is not in insert or edit mode";
inline constexpr std::string_view kDataSetReadOnlyText = "Dataset is in read only mode";
inline constexpr std::string_view kBlankCommandText = "Blank SQL command";
// The token, its line and its column. Name and field lists, joins, ORDER BY, autoinc, the BLOB
// algorithm and trailing filter text each give it their own number.
inline constexpr std::string_view kUnexpectedTokenText = "Unexpected token '%s' found at line %d, column %d";
// Parse errors of SQL statements: what the statement expected where it found the token.
inline constexpr std::string_view kSqlTokenExpectedText = "SQL token expected, but '%s' found at line %d, column %d";
// The token found after CREATE (30147), DROP (30149) or ALTER (30151) where the kind of object was
// wanted.
inline constexpr std::string_view kObjectTypeExpectedText =
    "Object type keyword expected, but '%s' found at line %d, column %d";
// The token found where a table name was wanted. SELECT, INTO, joins, INSERT, UPDATE and DROP
// INDEX each use a number of their own.
inline constexpr std::string_view kTableNameExpectedText = "Table name expected, but '%s' found at line %d, column %d";
inline constexpr std::string_view kFieldNameExpectedText = "Field name expected, but '%s' found at line %d, column %d";
// The expression text is followed by three dots, so the message shows it as cut short. Name lists
// and field lists use it for 10407, 10408, 10409, 10411 and 10412.
inline constexpr std::string_view kFieldNotExpressionText =
    "Field name expected, but expression '%s...' found at line %d, column %d";
inline constexpr std::string_view kPseudonymExpectedText =
    "Field pseudonym expected, but '%s' found at line %d, column %d";
// The token, its line and its column. The two TOP numbers (30158, 30159) and autoinc (30292) use
// it.
inline constexpr std::string_view kIntegerExpectedText = "Integer expected, but '%s' found at line %d, column %d";
// The token found where the quoted password was wanted. The table name (30238), a joined reference
// (30178), INSERT (30210) and DROP INDEX (30282) use it.
inline constexpr std::string_view kQuotedPasswordExpectedText =
    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d";
inline constexpr std::string_view kSortSpecificationExpectedText =
    "Sort specification expected, but '%s' found at line %d, column %d";
// Used where '(' must open a VALUES row (30214), a column size (30233), index columns (30257) or
// CREATE INDEX (30273).
inline constexpr std::string_view kOpenParenExpectedText = "'(' symbol expected, but '%s' found at line %d, column %d";
// Used after an INSERT column (30212) or a CREATE TABLE column (30229), where one of the two
// closing signs must follow.
inline constexpr std::string_view kCloseOrCommaExpectedText =
    "')' or ',' symbol expected, but '%s' found at line %d, column %d";
// The parameter's name, then its line and column. INSERT values (30357) and column values in
// definitions (30297) use it.
inline constexpr std::string_view kParameterParseText = "Error parsing parameter '%s' at line %d, column %d";
// The token found after CREATE (30267) or after UNIQUE (30268).
inline constexpr std::string_view kIndexKeywordExpectedText =
    "'INDEX' keyword expected, but '%s' found at line %d, column %d";
// The token found where a table's index (30256) or CREATE INDEX (30269) needed a name.
inline constexpr std::string_view kIndexNameExpectedText = "index name expected, but '%s' found at line %d, column %d";
// CREATE INDEX (30270, 30271) and DROP INDEX (30279) use it.
inline constexpr std::string_view kOnKeywordExpectedText = "'ON' keyword expected, but '%s' found at line %d, column %d";
// ALTER TABLE raises it as two numbers, 30252 and 30253, for the word it expected.
inline constexpr std::string_view kAlterActionExpectedText =
    "ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d";

// Field values in a record buffer.
inline constexpr ErrorDef kGetFieldNoInvalid{10000, kInvalidFieldNoText};
// Three numbers: the field number, its offset in the record's memory, and the size of the data
// there.
inline constexpr ErrorDef kGetFieldDataFailed{
    10002, "Error getting field data - FieldNo = %d, MemoryOffset = %d, MemoryDataSize = %d"};
// A field read given no record raises it, under its own number apart from the invalid-number case
// (10000).
inline constexpr ErrorDef kGetFieldNoRecord{10003, kNilPointerText};
inline constexpr ErrorDef kSetFieldNoInvalid{10004, kInvalidFieldNoText};

// Records of in-memory tables.
inline constexpr ErrorDef kMemoryRecordCountNoRecords{10009, kNilPointerText};
inline constexpr ErrorDef kMemoryInsertNoRecordManager{10010, kNilPointerText};
// Shares kRecordSizeZeroText with the temporary-table entry 10124.
inline constexpr ErrorDef kMemoryRecordSizeZero{10011, kRecordSizeZeroText};
inline constexpr ErrorDef kMemoryDeleteNoRecordManager{10013, kNilPointerText};
inline constexpr ErrorDef kMemoryUpdateNoRecordManager{10014, kNilPointerText};
inline constexpr ErrorDef kReadNoRecordManager{10015, kNilPointerText};
inline constexpr ErrorDef kReadNoRecordBuffer{10016, kNilPointerText};
inline constexpr ErrorDef kMemoryUpdateNoRecordBuffer{10017, kNilPointerText};
inline constexpr ErrorDef kMemoryInsertNoRecordBuffer{10018, kNilPointerText};
// Reported when an in-memory record cannot be copied out.
inline constexpr ErrorDef kMemoryRecordCopyFailed{10019, kRecordRetrieveText};
inline constexpr ErrorDef kMemoryCreateNoFields{10025, kNoFieldsSpecifiedText};

// Compressed BLOB streams: opening, reading blocks, writing blocks, resizing.
inline constexpr ErrorDef kDeleteNoTableObject{10027, kTableNameNotFoundText};
inline constexpr ErrorDef kOpenTableNotFound{10028, kTableNameNotFoundText};
inline constexpr ErrorDef kMemoryPhysicalRecNoNoRecords{10033, kNilPointerText};
inline constexpr ErrorDef kEmptyNoTableObject{10073, kTableNameNotFoundText};
inline constexpr ErrorDef kMemoryGotoPhysicalNoRecords{10074, kNilPointerText};
// One position text serves many BLOB stream seeks, each with its own number: the plain data on
// open (10079), a header (10080), the next header (10083), truncation (10094), a header write
// (10099), a data write (10102) and the open itself (10103).
inline constexpr ErrorDef kBlobOpenSeekPlain{10079, kStreamPositionText};
inline constexpr ErrorDef kBlobHeaderSeek{10080, kStreamPositionText};
// Uses kStreamTooSmallText: the stream size found, then the least the plain (10081) or header
// (10082) layout needs.
inline constexpr ErrorDef kBlobPlainTooSmall{10081, kStreamTooSmallText};
inline constexpr ErrorDef kBlobHeadersTooSmall{10082, kStreamTooSmallText};
inline constexpr ErrorDef kBlobNextHeaderSeek{10083, kStreamPositionText};
// Four numbers: the CompressionAlgorithm byte of compression.h (1 zlib, 2 bzip, 3 PPM), the mode,
// the input size, and the output size compressBuffer left. compressBuffer reports failure through
// its result and sets the output size to 0, so a failed 64 KiB PPM block reads "CompAlg = 3,
// CompMode = 9, InSize = 65536, OutSize = 0".
inline constexpr ErrorDef kCompressBlockFailed{10085,
                                               "Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, "
                                               "OutSize = %d"};
// Uses kStreamReadText with four numbers: position, stream size, block size and bytes read. A
// 512-byte block read 100 bytes before the end reads "Position = 4000, Stream size = 4100, Block
// size = 512, Bytes Read = 100".
inline constexpr ErrorDef kBlobReadBlock{10086, kStreamReadText};
// Three numbers: the algorithm byte, the compressed size, and the size decompressBuffer produced.
// decompressBuffer returns false on damaged or truncated input, on output above the expected size
// and on an empty result, and then sets its output size to 0.
inline constexpr ErrorDef kDecompressBlockFailed{10087,
                                                 "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d"};
// Two numbers: the size decompressBuffer produced, then the uncompressed size the block header
// records. It covers a decompression that succeeded but gave a different size, for example 60000
// against 65536.
inline constexpr ErrorDef kDecompressBlockSize{10088,
                                               "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d"};
// Two numbers: the checksum computed over the decompressed block, then the CRC the block header
// holds.
inline constexpr ErrorDef kDecompressBlockChecksum{10089, "Decompress buffer failed. CheckSum = %d, Header.Crc32 = %d"};
// One number, the size the read asked for.
inline constexpr ErrorDef kBlobReadNothing{10090, "Cannot read from stream. ReadSize = %d"};
// Two numbers: the stream size found, then the size it should have.
inline constexpr ErrorDef kBlobInvalidSize{10093, "Invalid stream size = %d. Should be = %d"};
inline constexpr ErrorDef kBlobTruncateSeek{10094, kStreamPositionText};
// The bare write text, with no arguments. The header (10095) and the data (10096) each get their
// own number.
inline constexpr ErrorDef kBlobRewriteHeader{10095, kWriteStreamText};
inline constexpr ErrorDef kBlobRewriteData{10096, kWriteStreamText};
// Three numbers: the new size asked for, the current uncompressed size, and the extension size.
inline constexpr ErrorDef kBlobInvalidExtension{
    10098, "Invalid extension size. NewSize = %d, UncompressedSize = %d, ExtensionSize = %d"};
inline constexpr ErrorDef kBlobWriteHeaderSeek{10099, kStreamPositionText};
// Uses the four-number write text: position, stream size, block size and bytes written. Headers
// are 10100 and data is 10101.
inline constexpr ErrorDef kBlobWriteHeader{10100, kStreamWriteText};
inline constexpr ErrorDef kBlobWriteData{10101, kStreamWriteText};
inline constexpr ErrorDef kBlobWriteDataSeek{10102, kStreamPositionText};
inline constexpr ErrorDef kBlobOpenSeek{10103, kStreamPositionText};

// File streams.
inline constexpr ErrorDef kCreateFileStream{10104, "Cannot create file. FileName = %s"};
// The file name and then the open mode as a number.
inline constexpr ErrorDef kOpenFileStream{10105, "Cannot open file. FileName = %s, Mode = %d"};

// BLOB values of in-memory tables.
inline constexpr ErrorDef kMemoryBlobStreamNoValue{10112, kNilPointerText};
inline constexpr ErrorDef kMemoryBlobRead{10117, kStreamReadText};
// 10118 is also carried by kCloseBlobFieldNoInvalid below, whose text is kInvalidFieldNoText. The
// text tells a missing value apart from a bad field number.
inline constexpr ErrorDef kMemoryBlobFreeNoValue{10118, kNilPointerText};
// Closing a BLOB stream of a cursor on a field number it does not have.
inline constexpr ErrorDef kCloseBlobFieldNoInvalid{10118, kInvalidFieldNoText};

// Records of temporary tables.
inline constexpr ErrorDef kTemporaryRecordSizeZero{10124, kRecordSizeZeroText};
inline constexpr ErrorDef kTemporaryRecordsWrite{10125, kWriteStreamText};
// Two numbers: the record count found, then its limit.
inline constexpr ErrorDef kTemporaryPendingCount{10126, "Invalid record count = %d. Limit is %d"};
inline constexpr ErrorDef kTemporaryRecordReadFailed{10127, kRecordRetrieveText};
inline constexpr ErrorDef kTemporaryRecordsWriteSeek{10128, kStreamPositionText};
inline constexpr ErrorDef kTemporaryRecordsReadSeek{10129, kStreamPositionText};
inline constexpr ErrorDef kTemporaryRecordsRead{10130, kStreamReadText};

// Shares its text with 10025, 10132 and 20128, which are the table creations of each kind.
inline constexpr ErrorDef kNoFieldsSpecified{10131, kNoFieldsSpecifiedText};

// Temporary tables and their BLOB stream.
inline constexpr ErrorDef kTemporaryCreateNoFields{10132, kNoFieldsSpecifiedText};
inline constexpr ErrorDef kTemporaryRecordCountNoRecords{10133, kNilPointerText};
inline constexpr ErrorDef kTemporaryInsertNoRecordManager{10134, kNilPointerText};
inline constexpr ErrorDef kTemporaryInsertNoRecordBuffer{10135, kNilPointerText};
inline constexpr ErrorDef kTemporaryGotoPhysicalNoRecords{10136, kNilPointerText};
inline constexpr ErrorDef kTemporaryPhysicalRecNoNoRecords{10137, kNilPointerText};
// The temporary BLOB stream's open raises 10140 with no stream, 10141 on a failed seek and 10142
// on a short read.
inline constexpr ErrorDef kTemporaryBlobOpenNoStream{10140, kNilPointerText};
inline constexpr ErrorDef kTemporaryBlobOpenSeek{10141, kStreamPositionText};
inline constexpr ErrorDef kTemporaryBlobOpenRead{10142, kStreamReadText};
inline constexpr ErrorDef kTemporaryBlobReadNoStream{10144, kNilPointerText};
// Uses the four-number write text for a short append to the temporary BLOB stream. A failed seek
// before the append is 10422.
inline constexpr ErrorDef kTemporaryBlobAppend{10145, kStreamWriteText};

// Bulk copies between streams.
inline constexpr ErrorDef kSaveStreamRead{10146, kStreamReadText};
inline constexpr ErrorDef kSaveStreamWrite{10147, kStreamWriteText};
inline constexpr ErrorDef kLoadStreamRead{10148, kStreamReadText};
inline constexpr ErrorDef kLoadStreamWrite{10149, kStreamWriteText};

// One string, the table name in quotes.
inline constexpr ErrorDef kRenameOpenTable{10150, "Cannot rename table '%s'. Table is open by another dataset"};
// Definitions of fields, indexes and constraints written to and read from streams, one number per
// member; a damaged value read shares the number of its member.
inline constexpr ErrorDef kRenameNoTableObject{10151, kTableNameNotFoundText};
// Each definition member has a number of its own, so the number alone says which member's write
// came up short. The name is 10158 and the object id is 10159.
inline constexpr ErrorDef kDefWriteName{10158, kStreamWriteText};
inline constexpr ErrorDef kDefWriteObjectId{10159, kStreamWriteText};
inline constexpr ErrorDef kDefReadNameLength{10160, kStreamReadText};
inline constexpr ErrorDef kDefReadName{10161, kStreamReadText};
// A short read of the object id and a damaged object id (kDefBadObjectId) share 10162.
inline constexpr ErrorDef kDefReadObjectId{10162, kStreamReadText};
// Three values: the member's name, the value read, and the stream position. An object id of -1
// read at position 40 reads "Invalid object id read from stream: -1. Position = 40" when "object
// id" is the name passed.
inline constexpr ErrorDef kDefBadObjectId{10162, kDamagedDefinitionText};
// A field's members are written in this order: data type, column type, size, BLOB compression
// algorithm, mode, block size, then the autoinc increment, initial, minimum and maximum values and
// the cycle flag (10163 to 10173).
inline constexpr ErrorDef kFieldWriteDataType{10163, kStreamWriteText};
inline constexpr ErrorDef kFieldWriteColumnType{10164, kStreamWriteText};
inline constexpr ErrorDef kFieldWriteSize{10165, kStreamWriteText};
inline constexpr ErrorDef kFieldWriteBlobCompressionAlgorithm{10166, kStreamWriteText};
inline constexpr ErrorDef kFieldWriteBlobCompressionMode{10167, kStreamWriteText};
inline constexpr ErrorDef kFieldWriteBlobBlockSize{10168, kStreamWriteText};
inline constexpr ErrorDef kFieldWriteAutoincIncrement{10169, kStreamWriteText};
inline constexpr ErrorDef kFieldWriteAutoincInitialValue{10170, kStreamWriteText};
inline constexpr ErrorDef kFieldWriteAutoincMinValue{10171, kStreamWriteText};
inline constexpr ErrorDef kFieldWriteAutoincMaxValue{10172, kStreamWriteText};
inline constexpr ErrorDef kFieldWriteAutoincCycled{10173, kStreamWriteText};
// A short read and a damaged value of the data type share 10174. The same pairing holds for the
// column type (10175), size (10176), BLOB algorithm (10177), BLOB mode (10178) and block size
// (10187).
inline constexpr ErrorDef kFieldReadDataType{10174, kStreamReadText};
inline constexpr ErrorDef kFieldBadDataType{10174, kDamagedDefinitionText};
inline constexpr ErrorDef kFieldReadColumnType{10175, kStreamReadText};
inline constexpr ErrorDef kFieldBadColumnType{10175, kDamagedDefinitionText};
inline constexpr ErrorDef kFieldReadSize{10176, kStreamReadText};
inline constexpr ErrorDef kFieldBadSize{10176, kDamagedDefinitionText};
inline constexpr ErrorDef kFieldReadBlobCompressionAlgorithm{10177, kStreamReadText};
inline constexpr ErrorDef kFieldBadBlobCompressionAlgorithm{10177, kDamagedDefinitionText};
inline constexpr ErrorDef kFieldReadBlobCompressionMode{10178, kStreamReadText};
inline constexpr ErrorDef kFieldBadBlobCompressionMode{10178, kDamagedDefinitionText};

// Values written to and read from streams, one number per member.
inline constexpr ErrorDef kVariantWriteType{10179, kWriteStreamText};
inline constexpr ErrorDef kVariantWriteNullFlag{10180, kWriteStreamText};
inline constexpr ErrorDef kVariantWriteSize{10181, kWriteStreamText};
inline constexpr ErrorDef kVariantWriteData{10182, kWriteStreamText};
inline constexpr ErrorDef kVariantReadType{10183, kReadStreamText};
inline constexpr ErrorDef kVariantReadNullFlag{10184, kReadStreamText};
inline constexpr ErrorDef kVariantReadSize{10185, kReadStreamText};
inline constexpr ErrorDef kVariantReadData{10186, kReadStreamText};
// A damaged stored value shares 10186 with the short read of the value's data.
inline constexpr ErrorDef kVariantBadStoredValue{10186, kDamagedDefinitionText};

// The field reads go on past the value block: block size is 10187, and the autoinc members are
// 10188 to 10192 in the order they were written.
inline constexpr ErrorDef kFieldReadBlobBlockSize{10187, kStreamReadText};
inline constexpr ErrorDef kFieldBadBlobBlockSize{10187, kDamagedDefinitionText};
inline constexpr ErrorDef kFieldReadAutoincIncrement{10188, kStreamReadText};
inline constexpr ErrorDef kFieldReadAutoincInitialValue{10189, kStreamReadText};
inline constexpr ErrorDef kFieldReadAutoincMinValue{10190, kStreamReadText};
inline constexpr ErrorDef kFieldReadAutoincMaxValue{10191, kStreamReadText};
inline constexpr ErrorDef kFieldReadAutoincCycled{10192, kStreamReadText};
inline constexpr ErrorDef kFieldDefsWriteCount{10193, kStreamWriteText};
// A short read of the field count and a damaged count (kFieldDefsBadCount) share 10194.
inline constexpr ErrorDef kFieldDefsReadCount{10194, kStreamReadText};
inline constexpr ErrorDef kFieldDefsBadCount{10194, kDamagedDefinitionText};

// Index members are written in this order: kind, unique, primary, column count, root page number,
// column name, descending, case-insensitive, then the maximum indexed size (10219 to 10227).
inline constexpr ErrorDef kIndexWriteKind{10219, kStreamWriteText};
inline constexpr ErrorDef kIndexWriteUnique{10220, kStreamWriteText};
inline constexpr ErrorDef kIndexWritePrimary{10221, kStreamWriteText};
inline constexpr ErrorDef kIndexWriteColumnCount{10222, kStreamWriteText};
inline constexpr ErrorDef kIndexWriteRootPageNo{10223, kStreamWriteText};
inline constexpr ErrorDef kIndexWriteColumnName{10224, kStreamWriteText};
inline constexpr ErrorDef kIndexWriteDescending{10225, kStreamWriteText};
inline constexpr ErrorDef kIndexWriteCaseInsensitive{10226, kStreamWriteText};
inline constexpr ErrorDef kIndexWriteMaxIndexedSize{10227, kStreamWriteText};
// The reads follow the write order from 10228. They have one extra member, the column name's
// length (10233), so from there the read number is the write number plus 9 (10224 becomes 10234).
inline constexpr ErrorDef kIndexReadKind{10228, kStreamReadText};
inline constexpr ErrorDef kIndexBadKind{10228, kDamagedDefinitionText};
inline constexpr ErrorDef kIndexReadUnique{10229, kStreamReadText};
inline constexpr ErrorDef kIndexReadPrimary{10230, kStreamReadText};
inline constexpr ErrorDef kIndexReadColumnCount{10231, kStreamReadText};
inline constexpr ErrorDef kIndexBadColumnCount{10231, kDamagedDefinitionText};
inline constexpr ErrorDef kIndexReadRootPageNo{10232, kStreamReadText};
// A short read of the root page number and a damaged one share 10232.
inline constexpr ErrorDef kIndexBadRootPageNo{10232, kDamagedDefinitionText};
inline constexpr ErrorDef kIndexReadColumnNameLength{10233, kStreamReadText};
inline constexpr ErrorDef kIndexReadColumnName{10234, kStreamReadText};
inline constexpr ErrorDef kIndexReadDescending{10235, kStreamReadText};
inline constexpr ErrorDef kIndexReadCaseInsensitive{10236, kStreamReadText};
inline constexpr ErrorDef kIndexReadMaxIndexedSize{10237, kStreamReadText};
inline constexpr ErrorDef kIndexBadMaxIndexedSize{10237, kDamagedDefinitionText};
inline constexpr ErrorDef kIndexDefsWriteCount{10238, kStreamWriteText};
// The index count read and a damaged index count share 10239. The constraint count pairs the same
// way under 10241.
inline constexpr ErrorDef kIndexDefsReadCount{10239, kStreamReadText};
inline constexpr ErrorDef kIndexDefsBadCount{10239, kDamagedDefinitionText};
inline constexpr ErrorDef kConstraintDefsWriteCount{10240, kStreamWriteText};
inline constexpr ErrorDef kConstraintDefsReadCount{10241, kStreamReadText};
inline constexpr ErrorDef kConstraintDefsBadCount{10241, kDamagedDefinitionText};
inline constexpr ErrorDef kConstraintDefsWriteType{10242, kStreamWriteText};
// Writing and reading a constraint's type take 10242 and 10243.
inline constexpr ErrorDef kConstraintDefsReadType{10243, kStreamReadText};

// Lists of definitions.
inline constexpr ErrorDef kSortListsDirections{10276, kListLengthsDifferText};
inline constexpr ErrorDef kSortListsCaseOptions{10277, kListLengthsDifferText};
inline constexpr ErrorDef kIndexColumnsDirections{10278, kListLengthsDifferText};
inline constexpr ErrorDef kIndexColumnsCaseOptions{10279, kListLengthsDifferText};

// A constraint is written as its scope, table and target ids, then each of the three names with
// its size first (10343 to 10351). The reads repeat that order from 10352 to 10360.
inline constexpr ErrorDef kConstraintWriteScopeId{10343, kStreamWriteText};
inline constexpr ErrorDef kConstraintWriteTableId{10344, kStreamWriteText};
inline constexpr ErrorDef kConstraintWriteTargetId{10345, kStreamWriteText};
inline constexpr ErrorDef kConstraintWriteScopeNameSize{10346, kStreamWriteText};
inline constexpr ErrorDef kConstraintWriteScopeName{10347, kStreamWriteText};
inline constexpr ErrorDef kConstraintWriteTableNameSize{10348, kStreamWriteText};
inline constexpr ErrorDef kConstraintWriteTableName{10349, kStreamWriteText};
inline constexpr ErrorDef kConstraintWriteTargetNameSize{10350, kStreamWriteText};
inline constexpr ErrorDef kConstraintWriteTargetName{10351, kStreamWriteText};
inline constexpr ErrorDef kConstraintReadScopeId{10352, kStreamReadText};
inline constexpr ErrorDef kConstraintReadTableId{10353, kStreamReadText};
inline constexpr ErrorDef kConstraintReadTargetId{10354, kStreamReadText};
inline constexpr ErrorDef kConstraintReadScopeNameSize{10355, kStreamReadText};
// A damaged size and a short read of the scope name size share 10355. The table name size (10357)
// and target name size (10359) pair the same way.
inline constexpr ErrorDef kConstraintBadScopeNameSize{10355, kDamagedDefinitionText};
inline constexpr ErrorDef kConstraintReadScopeName{10356, kStreamReadText};
inline constexpr ErrorDef kConstraintReadTableNameSize{10357, kStreamReadText};
inline constexpr ErrorDef kConstraintBadTableNameSize{10357, kDamagedDefinitionText};
inline constexpr ErrorDef kConstraintReadTableName{10358, kStreamReadText};
inline constexpr ErrorDef kConstraintReadTargetNameSize{10359, kStreamReadText};
inline constexpr ErrorDef kConstraintBadTargetNameSize{10359, kDamagedDefinitionText};
inline constexpr ErrorDef kConstraintReadTargetName{10360, kStreamReadText};

// The stored form of an in-memory page manager, in field order.
inline constexpr ErrorDef kMemoryPagesWriteCapacity{10362, kStreamWriteText};
inline constexpr ErrorDef kMemoryPagesWriteMaxPageNo{10363, kStreamWriteText};
inline constexpr ErrorDef kMemoryPagesWriteGrowBy{10364, kStreamWriteText};
inline constexpr ErrorDef kMemoryPagesWritePageSize{10365, kStreamWriteText};
inline constexpr ErrorDef kMemoryPagesWriteHeaderSize{10366, kStreamWriteText};
inline constexpr ErrorDef kMemoryPagesWritePageCount{10367, kStreamWriteText};
inline constexpr ErrorDef kMemoryPagesWritePages{10368, kStreamWriteText};
inline constexpr ErrorDef kMemoryPagesReadCapacity{10369, kStreamReadText};
inline constexpr ErrorDef kMemoryPagesReadMaxPageNo{10370, kStreamReadText};
inline constexpr ErrorDef kMemoryPagesReadGrowBy{10371, kStreamReadText};
inline constexpr ErrorDef kMemoryPagesReadPageSize{10372, kStreamReadText};
inline constexpr ErrorDef kMemoryPagesReadHeaderSize{10373, kStreamReadText};
inline constexpr ErrorDef kMemoryPagesReadPageCount{10374, kStreamReadText};
inline constexpr ErrorDef kMemoryPagesReadPages{10375, kStreamReadText};

// No arguments. A read with no index manager raises it.
inline constexpr ErrorDef kReadNoIndexManager{10380, kNilPointerText};

// Scan conditions of a search.
inline constexpr ErrorDef kScanConditionInvalid{10388, "Invalid scan condition - indexID = %d, count = %d"};

// Sort setup with no field names (10389), no directions (10390) or no case options (10391).
inline constexpr ErrorDef kSortFieldNamesMissing{10389, kNilPointerText};
inline constexpr ErrorDef kSortDirectionsMissing{10390, kNilPointerText};
inline constexpr ErrorDef kSortCaseOptionsMissing{10391, kNilPointerText};

// Pages of the in-memory and temporary page managers.
inline constexpr std::string_view kPageNotAllocatedText = "Not released page is allocated";
// Reads and writes of a page of the in-memory (10392, 10393) and temporary (10396, 10397) page
// managers share one text. 20037 adds a third use for a page allocated twice.
inline constexpr ErrorDef kReadFreeMemoryPage{10392, kPageNotAllocatedText};
inline constexpr ErrorDef kWriteFreeMemoryPage{10393, kPageNotAllocatedText};
inline constexpr ErrorDef kReadFreeTemporaryPage{10396, kPageNotAllocatedText};
inline constexpr ErrorDef kWriteFreeTemporaryPage{10397, kPageNotAllocatedText};

// Bit arrays: bit numbers and the stored form (count, set count, bytes).
inline constexpr std::string_view kInvalidBitNoText = "Invalid bit no = %d, number of bits = %d";
// Two numbers: the bit number, then the array's bit count. Bit 64 of a 64-bit array reads "Invalid
// bit no = 64, number of bits = 64". nth-set-bit (10428) and rank-of (10429) use the same text.
inline constexpr ErrorDef kInvalidBitNo{10394, kInvalidBitNoText};
// A bit array is stored as its count, its set count and its bytes. The writes are 10398, 10427 and
// 10400, and the reads are 10401, 10426 and 10402.
inline constexpr ErrorDef kBitsWriteCount{10398, kStreamWriteText};
inline constexpr ErrorDef kBitsWriteBytes{10400, kStreamWriteText};
inline constexpr ErrorDef kBitsReadCount{10401, kStreamReadText};
inline constexpr ErrorDef kBitsReadBytes{10402, kStreamReadText};

// Join keys taken from a condition: a column that more than one input supplies (first or second operand).
inline constexpr ErrorDef kJoinKeyAmbiguousFirst{10404, kAmbiguousFieldText};
// The second operand takes 10405. The first takes 10404, a number that a select-list column also
// uses.
inline constexpr ErrorDef kJoinKeyAmbiguousSecond{10405, kAmbiguousFieldText};
// Removing or reading a scan condition of a search.
inline constexpr ErrorDef kScanConditionItemNo{10413, "Invalid item number - ItemNo = %d, ItemCount = %d"};
// No arguments. A scan condition's slot held nothing.
inline constexpr ErrorDef kScanConditionSlotEmpty{10414, kNilPointerText};
// A table's search over its records: a condition whose index is not open (planning, scanning), a
// key search without an index, and the cursor's record missing from the cursor's index (when a
// range of another index is walked moving forward or backward, and when the record is numbered).
inline constexpr ErrorDef kSearchPositionForward{10386, kRecordNotInIndexText};
inline constexpr ErrorDef kSearchPositionBackward{10387, kRecordNotInIndexText};
inline constexpr ErrorDef kSearchPositionRecNo{10415, kRecordNotInIndexText};
inline constexpr ErrorDef kSearchPlanIndexMissing{20058, kPointerIsNilText};
inline constexpr ErrorDef kSearchScanIndexMissing{20273, kPointerIsNilText};
// No arguments. The text itself names the property to set.
inline constexpr ErrorDef kFindKeyNoIndex{
    20258, "No active index is set for Key search. Set Table.IndexName to the index on search fields."};

inline constexpr ErrorDef kSaveStreamBlockSize{10418, kZeroBlockSizeText};
inline constexpr ErrorDef kLoadStreamBlockSize{10419, kZeroBlockSizeText};
inline constexpr ErrorDef kMemoryBlobStreamBlockSizeZero{10420, kZeroBlockSizeText};
inline constexpr ErrorDef kBlobBlockSizeZero{10421, "BLOB block size should be > 0 for field %s"};
inline constexpr ErrorDef kTemporaryBlobAppendSeek{10422, kStreamPositionText};
// One string, the name that appears twice.
inline constexpr ErrorDef kDuplicateDefinitionName{10424, "Duplicate field name %s"};
inline constexpr ErrorDef kBitsReadSetCount{10426, kStreamReadText};
inline constexpr ErrorDef kBitsWriteSetCount{10427, kStreamWriteText};
inline constexpr ErrorDef kNthSetBitOutOfRange{10428, kInvalidBitNoText};
inline constexpr ErrorDef kRankOfOutOfRange{10429, kInvalidBitNoText};

// The database file: headers, pages, positions.
inline constexpr ErrorDef kReadHeaderNotOpen{10459, kNotOpenText};
inline constexpr ErrorDef kWriteHeaderNotOpen{10460, kNotOpenText};
inline constexpr ErrorDef kCreateWhileOpen{10461, kDatabaseInUseText};
inline constexpr ErrorDef kOpenWhileOpen{10462, kDatabaseInUseText};
// Shares 10462 with kOpenWhileOpen. Eight values: the operation word, the path, the position, the
// count, the file position, the file size, the system error code and its message, as in "Cannot
// write file: 'a.db' Position = 0, Count = 512, FilePosition = 0, FileSize = 0, ErrorCode:N.
// ErrorMessage: ...".
inline constexpr ErrorDef kWriteHeaderFailed{10462, kFileIoText};
inline constexpr ErrorDef kReadHeaderFailed{10464, kFileIoText};
// Shares 10469 with kWritePageFailed. This entry names the page; the other carries the file I/O
// details.
inline constexpr ErrorDef kEncryptPageFailed{10469, "Cannot encrypt page. PageNo: %d"};
inline constexpr ErrorDef kWritePageFailed{10469, kFileIoText};
// Two strings: the signature found, then the one expected. It shares 10470 with kFileTooShort.
inline constexpr ErrorDef kNotADatabase{10470, "Invalid file format. Found signature: '%s', expected: '%s'"};
// Two numbers: the bytes the file holds from the database start, then what an empty database
// takes. For example, "it holds 100 bytes ... an empty database takes 4096".
inline constexpr ErrorDef kFileTooShort{10470,
                                        "Invalid file format. The file is too short: it holds %d bytes from the "
                                        "database start, an empty database takes %d"};
// One number, the page number, unlike the no-argument kInvalidPageNoText.
inline constexpr ErrorDef kInvalidPageNo{10471, "Invalid PageNo = %d"};
// Direct reads (10474) and writes (10475) that fail at the system level. Direct accesses outside
// the page are 10476 and 10477.
inline constexpr ErrorDef kDirectReadFailed{10474, kFileIoText};
inline constexpr ErrorDef kDirectWriteFailed{10475, kFileIoText};
inline constexpr ErrorDef kDirectReadOutsidePage{10476, kInvalidPageOffsetText};
inline constexpr ErrorDef kDirectWriteOutsidePage{10477, kInvalidPageOffsetText};
// A table locks file object asked to work without an open file.
inline constexpr ErrorDef kLocksFileClosedSetLock{10483, kNilPointerText};
inline constexpr ErrorDef kLocksFileClosedClearLock{10489, kNilPointerText};
inline constexpr ErrorDef kLocksFileClosedLockedByOthers{10490, kNilPointerText};
inline constexpr ErrorDef kLocksFileClosedCanLock{10491, kNilPointerText};
inline constexpr ErrorDef kLocksFileClosedSetRecordLock{10492, kNilPointerText};
inline constexpr ErrorDef kLocksFileClosedClearRecordLock{10493, kNilPointerText};
inline constexpr ErrorDef kLocksFileClosedRecordLockedByOthers{10494, kNilPointerText};

// BLOB data of temporary tables (and of in-memory ones) handed between tables.
inline constexpr ErrorDef kTemporaryBlobDataNoStream{10506, kNilPointerText};
inline constexpr ErrorDef kTemporaryBlobDataWriteHeader{10507, kStreamWriteText};
inline constexpr ErrorDef kTemporaryBlobDataWrite{10508, kStreamWriteText};
inline constexpr ErrorDef kTemporaryBlobDataSeek{10509, kStreamPositionText};
inline constexpr ErrorDef kTemporaryBlobDataRead{10510, kStreamReadText};
inline constexpr ErrorDef kMemoryBlobDataNoValue{10511, kNilPointerText};

// Tables and their definitions.
inline constexpr ErrorDef kRepairLargeRecords{
    10512, "Cannot repair table pages index for larg records table. Table name: \"%s\""};

// The component layer: sessions and databases.
inline constexpr ErrorDef kInvalidSessionName{20002, "Invalid session name '%s'"};
inline constexpr ErrorDef kEngineNotInitialized{20007, "Database Engine is not initialized"};

// Tables and their definitions (continued).
inline constexpr ErrorDef kDeleteOpenTable{20017, "Cannot delete table '%s'. Table is open by another dataset"};
// No arguments, unlike kIndexNotFoundText, which names the index.
inline constexpr ErrorDef kIndexNotFound{20018, "Index not found"};

// Pages and their sessions; B-tree index pages.
inline constexpr ErrorDef kIndexNodeOperationOnLeaf{20020, kInternalIndexErrorText};
inline constexpr ErrorDef kIndexNodeChildOnLeaf{20024, kInternalIndexErrorText};
// No arguments. A delete on an empty page raises it; the page index's empty counter (20112) uses
// the same text.
inline constexpr ErrorDef kIndexDeletePageEmpty{20025, kIndexPageEmptyText};
inline constexpr ErrorDef kIndexDeleteEntryMissing{20027, kIndexEntryNotFoundText};
inline constexpr ErrorDef kIndexLeafOrder{20028, kIndexIntegrityText};
inline constexpr ErrorDef kIndexNodeOrder{20029, kIndexIntegrityText};
inline constexpr ErrorDef kIndexChildAboveSeparator{20030, kIndexIntegrityText};
inline constexpr ErrorDef kIndexChildBelowSeparator{20031, kIndexIntegrityText};
// A page and an entry, the place where a walk of the leaf links came back on itself.
inline constexpr ErrorDef kIndexCircularLinks{20032, "Index integrity violated. Circular links. PageNo=%d EntryNo=%d"};
inline constexpr ErrorDef kIndexBadPrevLink{20033, kIndexLeafLinkText};
inline constexpr ErrorDef kIndexBadNextLink{20034, kIndexLeafLinkText};
// A query executed without SQL text.
inline constexpr std::string_view kNoSqlStatementText = "No SQL statement available";
// Shares 20034 with kIndexBadNextLink. The same text is also 30142 for the query component's
// prepare.
inline constexpr ErrorDef kQueryNoSql{20034, kNoSqlStatementText};
// Uses kPageNotAllocatedText, under its own number, for a memory page that was allocated twice.
inline constexpr ErrorDef kMemoryPageAllocatedTwice{20037, kPageNotAllocatedText};
inline constexpr ErrorDef kPageBufferMissing{20038, "Invalid page buffer. Buffer is Nil"};
// No arguments. A page buffer came back smaller than before.
inline constexpr ErrorDef kPageBufferShrunk{20039, "Invalid page modification"};
inline constexpr ErrorDef kIndexFieldMissing{20043, kIndexFieldNotFoundText};
inline constexpr ErrorDef kKeyPathDepthDiffers{20051, kInvalidKeyPathText};
inline constexpr ErrorDef kKeyPathPagesDiffer{20052, kInvalidKeyPathText};
// No arguments. The text names the mode that the index cannot serve.
inline constexpr ErrorDef kIndexGetCurrent{20053, "Invalid get record mode for index: grmCurrent"};
// Index conditions from expressions: a comparison without a column (making / extending a condition).
inline constexpr ErrorDef kIndexUseNoColumn{20054, kPointerIsNilText};
inline constexpr ErrorDef kIndexExtendNoColumn{20055, kPointerIsNilText};
// No arguments.
inline constexpr ErrorDef kBufferSizeExceeded{20056, "Buffer size exceeded"};
inline constexpr ErrorDef kIndexUseNoIndexColumns{20057, kInvalidSearchIndexText};
inline constexpr ErrorDef kInvalidNewPageNo{20064, kInvalidPageNoText};
// No arguments. A record number was asked of an empty index (20074); a number beyond the count is
// 20075.
inline constexpr ErrorDef kRecNoOfEmptyIndex{20074, "Cannot retreive record from empty index"};
inline constexpr ErrorDef kRecNoPastIndexEnd{20075, kRecNoBeyondCountText};
inline constexpr ErrorDef kInvalidDirtyPage{20085, "Invalid dirty page"};
// Writing (20086) or removing (20088) a page still in use, and a page held by another session
// (20090).
inline constexpr ErrorDef kWriteUsedPage{20086, "Cannot write used page"};
inline constexpr ErrorDef kRemoveUsedPage{20088, "Cannot remove used page"};
inline constexpr ErrorDef kPageUsedByOtherSession{20090, "Page is used by other session"};

// Session slots and table locks shared between processes.
inline constexpr ErrorDef kDatabaseAlreadyOpen{20092, "Cannot create database. Database is already open"};
inline constexpr ErrorDef kSessionsUnlockAfterConnect{20093, kUnlockSessionsFileText};
// No arguments. The text names both causes: too many connections, or a database opened
// single-user.
inline constexpr ErrorDef kNoFreeSessionSlot{
    20094, "Cannot connect session. Maximum connections quantity exceeded or database is open in single-user mode"};
inline constexpr ErrorDef kDisconnectSessionFailed{20095, "Cannot disconnect session"};
inline constexpr ErrorDef kSessionsUnlockAfterDisconnect{20096, kUnlockSessionsFileText};
// No arguments. Pages still uncommitted when they are freed.
inline constexpr ErrorDef kUncommittedPages{20097, "Cannot free not commited pages"};

// Record pages and BLOB pages of disk tables, and the page indexes over them.
inline constexpr std::string_view kRecordNotFoundText = "Record not found";
// No arguments. Adding an item to a full page-index page.
inline constexpr ErrorDef kPageIndexPageFull{20106, "Cannot add data item to page. Page is full"};
inline constexpr ErrorDef kPageIndexPageMissing{20111, kInvalidPageNoText};
inline constexpr ErrorDef kPageIndexCounterZero{20112, kIndexPageEmptyText};
inline constexpr ErrorDef kPageIndexRecNoPastEnd{20113, kRecNoBeyondCountText};
// One text and nine numbers: insert, delete, search, record number, navigate, drop, empty, check
// and path (20119 to 20127), so the number names the operation that found no root.
inline constexpr ErrorDef kIndexNoRootInsert{20119, kInvalidPageNoText};
inline constexpr ErrorDef kIndexNoRootDelete{20120, kInvalidPageNoText};
inline constexpr ErrorDef kIndexNoRootSearch{20121, kInvalidPageNoText};
inline constexpr ErrorDef kIndexNoRootRecNo{20122, kInvalidPageNoText};
inline constexpr ErrorDef kIndexNoRootNavigate{20123, kInvalidPageNoText};
inline constexpr ErrorDef kIndexNoRootDrop{20124, kInvalidPageNoText};
inline constexpr ErrorDef kIndexNoRootEmpty{20125, kInvalidPageNoText};
inline constexpr ErrorDef kIndexNoRootCheck{20126, kInvalidPageNoText};
inline constexpr ErrorDef kIndexNoRootPath{20127, kInvalidPageNoText};
inline constexpr ErrorDef kCreateTableNoFields{20128, kNoFieldsSpecifiedText};
inline constexpr ErrorDef kDeleteTableNotFound{20132, kTableNotFoundText};
inline constexpr ErrorDef kEmptyTableNotFound{20133, kTableNotFoundText};
inline constexpr ErrorDef kRenameTableNotFound{20134, kTableNotFoundText};
inline constexpr ErrorDef kInsertNoRecordManager{20135, kNilPointerText};
inline constexpr ErrorDef kInsertNoRecordBuffer{20136, kNilPointerText};
inline constexpr ErrorDef kDeleteNoRecordManager{20137, kNilPointerText};
inline constexpr ErrorDef kUpdateNoRecordManager{20138, kNilPointerText};
inline constexpr ErrorDef kUpdateNoRecordBuffer{20139, kNilPointerText};
// No arguments.
inline constexpr ErrorDef kInvalidRecordsPerPage{20140, "Invalid number of records on page"};
inline constexpr ErrorDef kRecordPageFull{20141, "Cannot add record to page. Page is full"};
// Two numbers: the page number and the page's record count. The last-record (20144) and by-index
// (20146) cases use the plain text instead.
inline constexpr ErrorDef kFirstRecordNotFound{20143, "Record not found. PageNo=%d, PageRecordCount=%d"};
inline constexpr ErrorDef kLastRecordNotFound{20144, kRecordNotFoundText};
inline constexpr ErrorDef kRecordByIndexNotFound{20146, kRecordNotFoundText};
// A BLOB field opened as a stream whose block size is 0.
inline constexpr ErrorDef kBlobStreamBlockSizeZero{20149, kZeroBlockSizeText};
// No arguments. BLOB cache entries still held.
inline constexpr ErrorDef kBlobCacheNotReleased{20150, "Blob cache not released"};
inline constexpr ErrorDef kCreateNoTableObject{20151, kPointerIsNilText};
inline constexpr ErrorDef kPagesNotReleased{20152, "Some session pages are not released"};
// Two numbers: the expected type first, then the one found. kDirectFileWrongPageType below has
// them the other way round: found first, then wanted.
inline constexpr ErrorDef kUnexpectedPageType{20153,
                                              "Invalid page type. Possibly data is corrupted. Expected type %d, but "
                                              "found %d"};
// Two numbers, the type found and then the type wanted.
inline constexpr ErrorDef kDirectFileWrongPageType{20155, "Invalid PageType found: %d but wanted: %d"};
inline constexpr ErrorDef kDirectFileClosed{20156, kClosedInternalFileText};
// One number, the start page of the file that already exists. 30383 has the same text.
inline constexpr ErrorDef kDirectFileExists{20157, "Cannot create Internal file. File already exists. StartPageNo=%d"};
// Three numbers: the file size, the position and the count. Writing 100 bytes at 5000 of a
// 4096-byte file reads "FileSize=4096. Position=5000, Count=100".
inline constexpr ErrorDef kDirectFileWritePastEnd{20158,
                                                  "Cannot write after end of file. FileSize=%d. Position=%d, Count=%d"};
// Two numbers, the file size and then the position sought.
inline constexpr ErrorDef kDirectFileSeekPastEnd{20159,
                                                 "Seek position bigger then file size. FileSize=%d. Position=%d"};
// One string, the field name in quotes.
inline constexpr ErrorDef kAutoincMaxExceeded{20160, "Autoinc max value exceeded for field '%s'"};
inline constexpr ErrorDef kStreamBlobNotLoaded{20162, kReadBlobValueText};
// One number, the key that is already present.
inline constexpr ErrorDef kSortedPageListDuplicate{20163, "TSortedPageList.Insert - duplicate key = %d"};
inline constexpr ErrorDef kInvalidTableHeader{20164, "Invalid table header data"};
inline constexpr ErrorDef kSortedPageListEmpty{20165, "TSortedPageList.Delete - no elements in array!"};
// Two numbers: the key and the list's item count.
inline constexpr ErrorDef kSortedPageListMissing{
    20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d"};
inline constexpr ErrorDef kSortedPageListTouchMissing{20167, "Page not found"};
inline constexpr ErrorDef kIndexRecordUnreadable{20170, "Cannot retreive record for index"};
inline constexpr ErrorDef kBlobEntryNotFound{20171, "Cannot find blob field"};
inline constexpr ErrorDef kInvalidBlobId{20172, "Invalid blob field ID"};
// No arguments. The text names both ways out: a larger page or a smaller record.
inline constexpr ErrorDef kRecordTooLargeForPage{20174,
                                                 "Cannot create table. Record is too large to fit in current database "
                                                 "page. Please increase page size of database file or decrease record "
                                                 "size"};
inline constexpr ErrorDef kMostUpdatedNotOpen{20176, kPointerIsNilText};
inline constexpr ErrorDef kInvalidSessionId{20186, "Invalid Session ID"};
// The internal files call compressBuffer and decompressBuffer (compression.h), which report
// failure through their result. Table-file compression becomes 20187 and decompression becomes
// 20189.
inline constexpr ErrorDef kInternalFileCompressFailed{20187, "Table file compression error"};
inline constexpr ErrorDef kInternalFileDecompressFailed{20189,
                                                        "Table file decompression error. Probably table is corrupted"};
inline constexpr ErrorDef kIndexEqualKeyRefOrder{20194, kIndexIntegrityText};
// Uses kFileIoText, with eight values, for the freed-page stamp write.
inline constexpr ErrorDef kWriteFreedStampFailed{20198, kFileIoText};
// No arguments. A session number out of range for the lock table.
inline constexpr ErrorDef kSessionNumberOutOfRange{
    20200, "Cannot set table lock. Try to repair database or to increase number of allowed connections"};
inline constexpr ErrorDef kTableLocksRemain{20201, kTableLocksRemainText};
inline constexpr ErrorDef kTableLockNotFound{20202, "Cannot remove table lock. Lock not found"};
inline constexpr ErrorDef kSetTableLockFailed{20203, "Cannot set table lock"};
inline constexpr ErrorDef kUnlockTableFailed{20204, kCannotUnlockTableText};
inline constexpr ErrorDef kLockRecordFailed{20205, "Cannot lock record"};
inline constexpr ErrorDef kUnlockRecordFailed{20206, "Cannot unlock record"};
// One string, the table name in quotes. 20228 has exactly the same words under its own number.
inline constexpr ErrorDef kExclusiveLockedByOtherUser{
    20208, "Cannot access table '%s' in exclusive mode. Probably the table is open by another user"};
inline constexpr ErrorDef kOpenTableLocked{20209, "Cannot open table '%s'. Table is locked"};
inline constexpr ErrorDef kTablesLocked{20210, "Database tables are locked"};
inline constexpr ErrorDef kTablesUnlockFailed{20211, "Cannot unlock database tables"};
// One of the five kDatabaseLockedText entries, this one for commit.
inline constexpr ErrorDef kCommitLocked{20213, kDatabaseLockedText};
inline constexpr ErrorDef kFindRecordTableLocked{20214, kTableLockedText};
inline constexpr ErrorDef kFindKeyTableLocked{20215, kTableLockedText};
inline constexpr ErrorDef kSetRecNoTableLocked{20216, kTableLockedText};
inline constexpr ErrorDef kGetRecNoTableLocked{20217, kTableLockedText};
inline constexpr ErrorDef kRecordCountTableLocked{20218, kTableLockedText};
inline constexpr ErrorDef kGotoPhysicalTableLocked{20219, kTableLockedText};
inline constexpr ErrorDef kPhysicalRecNoTableLocked{20220, kTableLockedText};
// No arguments.
inline constexpr ErrorDef kNotInTransaction{20229, "Database is not in transaction. Cannot perform operation"};
inline constexpr ErrorDef kOpenLocked{20230, kDatabaseLockedText};
inline constexpr ErrorDef kAllocateLocked{20231, kDatabaseLockedText};
inline constexpr ErrorDef kFreeLocked{20232, kDatabaseLockedText};
// No arguments. Locking the modified tables failed at commit.
inline constexpr ErrorDef kCommitLocksFailed{20233, "Cannot commit changes. Locks of modified tables failed"};
inline constexpr ErrorDef kTransactionLocksRemain{20234, kTableLocksRemainText};
// No arguments.
inline constexpr ErrorDef kMixedUserModes{20235,
                                          "Cannot open database in multi-user and signle-user mode at the same time"};
inline constexpr ErrorDef kPageCountLocked{20236, kDatabaseLockedText};
inline constexpr ErrorDef kInvalidDatabaseFormat{20237, "Invalid database format"};
// A database file that could not be repaired or converted; the argument is the support address.
inline constexpr ErrorDef kCannotConvertDatabase{
    20238, "Cannot convert database to the new format. Please contact %s with this issue"};
inline constexpr ErrorDef kCommitNeedsRepair{20239, "Cannot commit: the database needs repair (%s)"};
inline constexpr ErrorDef kSessionsUnlockAfterLockAll{20240, kUnlockSessionsFileText};
inline constexpr ErrorDef kSessionsUnlockAfterUnlockAll{20241, kUnlockSessionsFileText};
// One string. Differs from 20208 only in the cause it names.
inline constexpr ErrorDef kExclusiveOpenByCursors{
    20242, "Cannot access table '%s' in exclusive mode. Probably the table is open by another cursors"};
// Scalar subqueries: one column and one row.
inline constexpr ErrorDef kSubqueryFieldCount{20246,
                                              "Subquery must have only one result field, but subquery's FieldCount=%d"};
// Too many rows is 20247 and no rows is 20249, so the number tells which way the count was off.
inline constexpr ErrorDef kSubqueryManyRows{20247, "Subquery must have only one row"};
// A BLOB field's value in memory with a negative size, opened as a stream.
inline constexpr ErrorDef kInvalidBlobFieldSize{20248, "Invalid blob field size"};
inline constexpr ErrorDef kSubqueryNoRows{20249, "Subquery must have one row, but it contains 0 rows"};

inline constexpr ErrorDef kIndexUpdateEntryMissing{20250, kIndexEntryNotFoundText};
// Index conditions from IS [NOT] NULL: no column, an index without columns.
inline constexpr ErrorDef kIndexNullTestNoColumn{20254, kPointerIsNilText};
// An IS NULL condition on an index with no columns. A missing column is 20254.
inline constexpr ErrorDef kIndexNullTestNoIndexColumns{20255, kInvalidSearchIndexText};
// Expressions: the numeric functions of one argument and POWER.
inline constexpr ErrorDef kFunctionOpenExpected{20261, kTokenExpectedText};
inline constexpr ErrorDef kFunctionArgumentExpected{20262, kArgumentExpectedText};
inline constexpr ErrorDef kFunctionCloseExpected{20263, kTokenExpectedText};
inline constexpr ErrorDef kPowerOpenExpected{20264, kTokenExpectedText};
inline constexpr ErrorDef kPowerBaseExpected{20265, kArgumentExpectedText};
inline constexpr ErrorDef kPowerCloseExpected{20266, kTokenExpectedText};
inline constexpr ErrorDef kPowerCommaExpected{20267, "comma (\",\") expected but not found at line %d, column %d"};
inline constexpr ErrorDef kPowerExponentExpected{20268, kArgumentExpectedText};
// Expressions: COALESCE and EXTRACT.
inline constexpr ErrorDef kCoalesceOpenExpected{20275, kTokenExpectedText};
// A line and a column, with no token slot.
inline constexpr ErrorDef kCoalesceArgumentsMissing{20276, "COALESCE arguments are missed at line %d, column %d"};
inline constexpr ErrorDef kExtractOpenExpected{20277, kTokenExpectedText};
inline constexpr ErrorDef kExtractPartExpected{20278, kTokenExpectedText};
// Shares kTokenExpectedText with 20278; 20279 is the case of a part word that is not known.
inline constexpr ErrorDef kExtractPartUnknown{20279, kTokenExpectedText};
inline constexpr ErrorDef kExtractFromExpected{20280, kTokenExpectedText};
inline constexpr ErrorDef kExtractArgumentExpected{20281, kArgumentExpectedText};
inline constexpr ErrorDef kExtractCloseExpected{20282, kTokenExpectedText};
// Date, time and time stamp literals: no quoted text after the word, text of another shape.
inline constexpr ErrorDef kDateLiteralExpected{
    20283, "Date string expected \"YYYY-MM-DD\", but found \"%s\" at line %d, column %d"};
// The quoted text did not have the date's shape. The missing quoted text is 20283.
inline constexpr ErrorDef kDateLiteralInvalid{20284, kTokenExpectedText};
inline constexpr ErrorDef kTimeLiteralExpected{
    20285, "Time string expected \"HH:MM:SS\", but found \"%s\" at line %d, column %d"};
inline constexpr ErrorDef kTimeLiteralInvalid{20286, kTokenExpectedText};
// The same text as 20285, including "Time string", under the time-stamp number.
inline constexpr ErrorDef kTimeStampLiteralExpected{
    20287, "Time string expected \"HH:MM:SS\", but found \"%s\" at line %d, column %d"};
inline constexpr ErrorDef kTimeStampLiteralInvalid{20288, kTokenExpectedText};
// Five numbers: the BLOB count, the BLOB offset, the BLOB size, the page data size, and the size
// in the BLOB page index.
inline constexpr ErrorDef kBlobPageFull{20290,
                                        "Cannot add blob. Page is full: BlobCount=%d, BlobOffset=%d, BlobSize=%d, "
                                        "PageDataSize=%d, SizeInBlobPageIndex=%d"};
inline constexpr ErrorDef kDataBlobNotLoaded{20291, kReadBlobValueText};
// Two numbers: the page index's record count, then the other count it disagrees with.
inline constexpr ErrorDef kRecordPageIndexCountMismatch{
    20292, "Invalid table RecordPageIndex or MostUpdated. RecordPageIndex.RecordCount=%d, MostUpdated.RecordCount=%d"};
inline constexpr ErrorDef kPageIndexNoRoot{20293, kInvalidPageNoText};
// A line and a column.
inline constexpr ErrorDef kLikeEscapeLength{
    20294, "Invalid escape character length (should be a single character) at line %d, column %d"};
// One string, the field name. The text names the CAST workaround.
inline constexpr ErrorDef kIndexBlobField{
    20295,
    "Cannot index BLOB field '%s'. Direct indexing of BLOB fields is not supported yet, please use CAST(blob_field, "
    "string) function to convert BLOB field to a string expression before indexing."};

// The memory manager.
inline constexpr ErrorDef kInvalidDatabasePassword{20298, "Database password is invalid."};
// The memory manager's free (30001), realloc (30002) and size (30005) on a pointer it does not
// know.
inline constexpr ErrorDef kFreeInvalidPointer{30001, kInvalidPointerText};
inline constexpr ErrorDef kReallocInvalidPointer{30002, kInvalidPointerText};
inline constexpr ErrorDef kSizeInvalidPointer{30005, kInvalidPointerText};
inline constexpr ErrorDef kUnsupportedDataType{30007, kUnsupportedDataTypeText};
inline constexpr ErrorDef kNoSequenceLastValue{
    30012, "No SequenceLastValue in session for sequence '%s'. Call GetNextVal first"};
// One string, the reason the allocation failed. A zero-byte request is 30286 instead.
inline constexpr ErrorDef kGetMemFailed{30015, "GetMem error: %s"};

// Values and their conversions.
inline constexpr ErrorDef kValueIsNull{30016, kValueIsNullText};
inline constexpr ErrorDef kNotNullFieldMissing{30024, kFieldNoNotFoundText};
inline constexpr ErrorDef kNotNullViolated{30026, kNotNullViolatedText};
inline constexpr ErrorDef kResolveFieldNotFound{30027, kFieldNotFoundText};
inline constexpr ErrorDef kCheckFieldMissing{30028, kFieldNoNotFoundText};
// Three strings: the constraint, the field and the bound. The lower bound is 30029 and the upper
// bound is 30030.
inline constexpr ErrorDef kCheckBelowMinimum{30029,
                                             "Constraint '%s' violated. Value in field '%s' cannot be lower than '%s'"};
inline constexpr ErrorDef kCheckAboveMaximum{
    30030, "Constraint '%s' violated. Value in field '%s' cannot be greater than '%s'"};
inline constexpr ErrorDef kConstraintTypeNotImplemented{30035, kNotImplementedText};
inline constexpr ErrorDef kCheckTypeNotImplemented{30036, kNotImplementedText};
inline constexpr ErrorDef kResolveTypeNotImplemented{30037, kNotImplementedText};
inline constexpr ErrorDef kNameTypeNotImplemented{30038, kNotImplementedText};
inline constexpr ErrorDef kCreateConstraintTypeNotImplemented{30040, kNotImplementedText};
// Two type names, in the order of the comparison.
inline constexpr ErrorDef kIncompatibleCompare{30044, "Cannot compare Incompatible DataTypes: '%s' and '%s'"};
inline constexpr ErrorDef kCollationFailed{30045, kUnknownReturnCodeText};
inline constexpr ErrorDef kWideCollationFailed{30046, kUnknownReturnCodeText};
inline constexpr ErrorDef kUnorderedType{30047, kUnknownDataTypeText};
inline constexpr ErrorDef kUnknownStorageType{30050, kUnknownDataTypeText};
inline constexpr ErrorDef kCastFailed{30051, kCastText};
inline constexpr ErrorDef kNoCastRule{30052, kCastText};
// No arguments.
inline constexpr ErrorDef kCopyIntoNewMemory{30054, "Cannot copy data into new memory"};

inline constexpr ErrorDef kSetConstraintTypeNotImplemented{30058, kNotImplementedText};
// The SQL lexer.
inline constexpr ErrorDef kMissingRightParenthesis{30059, kMissingRightParenText};
// A line and a column.
inline constexpr ErrorDef kUnexpectedRightParenthesis{30060, "Unexpected symbol ')' found at line %d, column %d"};
inline constexpr ErrorDef kUnterminatedString{30061, "Unterminated string at line %d, column %d"};
// One string, the offending symbol, then its line and column.
inline constexpr ErrorDef kInvalidNumericSymbol{30062, "Invalid numeric symbol '%s' at line %d, column %d"};

// Expressions: parsing.
inline constexpr ErrorDef kConditionExpected{30066, kConditionExpectedText};
// The token found where a truth value was wanted.
inline constexpr ErrorDef kTruthValueExpected{30067, kTokenExpectedText};
inline constexpr ErrorDef kAndOperandExpected{30069, kConditionExpectedText};
inline constexpr ErrorDef kOrOperandExpected{30070, kConditionExpectedText};
inline constexpr ErrorDef kCountAllCloseExpected{30073, kTokenExpectedText};
inline constexpr ErrorDef kAggregateOpenExpected{30074, kTokenExpectedText};
inline constexpr ErrorDef kAggregateCloseExpected{30075, kTokenExpectedText};
// Expressions: CAST, POS, LENGTH, LASTAUTOINC, the string functions, TOSTRING and SUBSTRING.
inline constexpr ErrorDef kCastCloseExpected{30076, kTokenExpectedText};
// One string, the type name as written.
inline constexpr ErrorDef kCastTypeUnsupported{30077, "Cannot convert an expression to specified type: '%s'"};
inline constexpr ErrorDef kPosOpenExpected{30078, kTokenExpectedText};
inline constexpr ErrorDef kPosSubstringExpected{30079, kArgumentExpectedText};
inline constexpr ErrorDef kPosSeparatorExpected{30080, kTokenExpectedText};
inline constexpr ErrorDef kPosTextExpected{30081, kArgumentExpectedText};
inline constexpr ErrorDef kPosCloseExpected{30082, kTokenExpectedText};
inline constexpr ErrorDef kLengthOpenExpected{30083, kTokenExpectedText};
inline constexpr ErrorDef kLengthCloseExpected{30084, kTokenExpectedText};
inline constexpr ErrorDef kLengthArgumentExpected{30085, kArgumentExpectedText};
inline constexpr ErrorDef kLastAutoIncOpenExpected{30086, kTokenExpectedText};
inline constexpr ErrorDef kLastAutoIncCloseExpected{30089, kTokenExpectedText};
inline constexpr ErrorDef kStringFunctionOpenExpected{30090, kTokenExpectedText};
inline constexpr ErrorDef kStringFunctionCloseExpected{30091, kTokenExpectedText};
inline constexpr ErrorDef kStringFunctionArgumentExpected{30092, kStringArgumentExpectedText};
inline constexpr ErrorDef kToStringOpenExpected{30093, kTokenExpectedText};
inline constexpr ErrorDef kToStringArgumentExpected{30094, kArgumentExpectedText};
inline constexpr ErrorDef kToStringSeparatorExpected{30095, kTokenExpectedText};
inline constexpr ErrorDef kToStringFormatExpected{30096, kDateFormatExpectedText};
inline constexpr ErrorDef kToStringCloseExpected{30097, kTokenExpectedText};
inline constexpr ErrorDef kSubstringOpenExpected{30098, kTokenExpectedText};
inline constexpr ErrorDef kSubstringTextExpected{30099, kArgumentExpectedText};
inline constexpr ErrorDef kSubstringStartSeparatorExpected{30100, kTokenExpectedText};
inline constexpr ErrorDef kSubstringStartExpected{30101, kArgumentExpectedText};
// Its own copy of words that match kArgumentExpectedText: the function name, then the line and
// column.
inline constexpr ErrorDef kAggregateArgumentExpected{30102,
                                                     "Argument expected for function '%s' at line %d, column %d"};
inline constexpr ErrorDef kSubstringLengthSeparatorExpected{30103, kTokenExpectedText};
inline constexpr ErrorDef kSubstringCloseExpected{30104, kTokenExpectedText};
// Expressions: TODATE.
inline constexpr ErrorDef kToDateOpenExpected{30105, kTokenExpectedText};
inline constexpr ErrorDef kToDateCloseExpected{30106, kTokenExpectedText};
inline constexpr ErrorDef kToDateArgumentExpected{30107, kArgumentExpectedText};
inline constexpr ErrorDef kToDateSeparatorExpected{30108, kTokenExpectedText};
inline constexpr ErrorDef kToDateFormatExpected{30109, kDateFormatExpectedText};
// Expressions: evaluation, key conditions and binding to a cursor.
inline constexpr ErrorDef kExpressionValueNull{30110, kValueIsNullText};
// Two counts: field names first, then key values. Two names with three values reads "Count of
// FieldNames (2) not equal counts of KeyValues (3)".
inline constexpr ErrorDef kKeyCountMismatch{30112, "Count of FieldNames (%d) not equal counts of KeyValues (%d)"};
inline constexpr ErrorDef kCursorFieldNotFound{30115, kFieldNotFoundText};
inline constexpr ErrorDef kUnknownLogicalOperator{30116, kUnknownOperatorText};
inline constexpr ErrorDef kUnknownComparisonOperator{30117, kUnknownOperatorText};
inline constexpr ErrorDef kConditionEndOfCommand{30118, kEndOfCommandText};
// No arguments. An empty filter text.
inline constexpr ErrorDef kBlankFilter{30119, kBlankCommandText};
// One string, the function's name.
inline constexpr ErrorDef kLikeNotString{30120, "Not string argument in function '%s'"};

// Arithmetic on values.
inline constexpr ErrorDef kInvertNotNumeric{30123, "Cannot invert value with not numeric type '%s'"};
inline constexpr ErrorDef kAddNotNumeric{30124, kNotNumericArgumentText};
inline constexpr ErrorDef kMultiplyNotNumeric{30126, kNotNumericArgumentText};
inline constexpr ErrorDef kDivideNotNumeric{30127, kNotNumericArgumentText};
// One string, the reason for the division error.
inline constexpr ErrorDef kDivisionError{30128, "Division error: %s"};
// One string, the word found.
inline constexpr ErrorDef kAmPmExpected{30129, "AM/PM word expected, but '%s' found"};
inline constexpr ErrorDef kUnknownDateOperator{30130, kUnknownOperatorText};
// Expressions: string functions and aggregates.
inline constexpr ErrorDef kUnknownStringOperator{30131, kUnknownOperatorText};
inline constexpr ErrorDef kSumNotNumeric{30132, kNotNumericArgumentText};
inline constexpr ErrorDef kAvgNotNumeric{30133, kNotNumericArgumentText};
inline constexpr ErrorDef kUnknownAggregateOperator{30134, kUnknownOperatorText};
inline constexpr ErrorDef kValueEndOfCommand{30136, kEndOfCommandText};
// No arguments.
inline constexpr ErrorDef kMemoryOverrun{30137, "Memory overrun detected"};
inline constexpr ErrorDef kCompareNullBuffer{30140, kValueIsNullText};
// Expressions: binding columns to relational operators, field nodes, result types.
inline constexpr ErrorDef kColumnNotBound{30196, "Dataset and AO not assigned"};
inline constexpr ErrorDef kOperatorFieldNotFound{30197, kFieldNotFoundText};
inline constexpr ErrorDef kNodeNotField{30198, "Node is not field"};
inline constexpr ErrorDef kNoCursorToBind{30202, kValueIsNullText};
// No arguments.
inline constexpr ErrorDef kExpressionTypeUnknown{30283, "Cannot determine expression type"};
inline constexpr ErrorDef kAllocateZeroBytes{30286, "Cannot allocate 0 bytes"};
inline constexpr ErrorDef kUnknownDateTypeOperator{30287, kUnknownOperatorText};
inline constexpr ErrorDef kUnknownFieldType{30289, kUnknownDataTypeText};
// Key constraints are written as the scope, table and target ids and names (each name after its
// size), then the column count, and for each column its id, name size and name (30303 to 30315).
inline constexpr ErrorDef kKeyConstraintWriteScopeId{30303, kStreamWriteText};
inline constexpr ErrorDef kKeyConstraintWriteTableId{30304, kStreamWriteText};
inline constexpr ErrorDef kKeyConstraintWriteTargetId{30305, kStreamWriteText};
inline constexpr ErrorDef kKeyConstraintWriteScopeNameSize{30306, kStreamWriteText};
inline constexpr ErrorDef kKeyConstraintWriteScopeName{30307, kStreamWriteText};
inline constexpr ErrorDef kKeyConstraintWriteTableNameSize{30308, kStreamWriteText};
inline constexpr ErrorDef kKeyConstraintWriteTableName{30309, kStreamWriteText};
inline constexpr ErrorDef kKeyConstraintWriteTargetNameSize{30310, kStreamWriteText};
inline constexpr ErrorDef kKeyConstraintWriteTargetName{30311, kStreamWriteText};
inline constexpr ErrorDef kKeyConstraintWriteColumnCount{30312, kStreamWriteText};
inline constexpr ErrorDef kKeyConstraintWriteColumnId{30313, kStreamWriteText};
inline constexpr ErrorDef kKeyConstraintWriteColumnNameSize{30314, kStreamWriteText};
inline constexpr ErrorDef kKeyConstraintWriteColumnName{30315, kStreamWriteText};
// One number, the type byte that is not known.
inline constexpr ErrorDef kUnknownConstraintType{30316, "Unknown Constraint Type: '%d'"};
inline constexpr ErrorDef kKeyConstraintReadScopeId{30317, kStreamReadText};
inline constexpr ErrorDef kKeyConstraintReadTableId{30318, kStreamReadText};
inline constexpr ErrorDef kKeyConstraintReadTargetId{30319, kStreamReadText};
// Shares 30319 with kKeyConstraintReadTargetId. One string, the constraint name.
inline constexpr ErrorDef kPrimaryKeyDuplicate{30319, "Primary Key constraint '%s' violated. Duplicate found."};
inline constexpr ErrorDef kKeyConstraintReadScopeNameSize{30320, kStreamReadText};
inline constexpr ErrorDef kKeyConstraintBadScopeNameSize{30320, kDamagedDefinitionText};
// 30320 carries three texts: the scope name size read, its damaged value, and a unique-constraint
// duplicate.
inline constexpr ErrorDef kUniqueDuplicate{30320, "Constraint unique '%s' violated. Duplicate found."};
inline constexpr ErrorDef kKeyConstraintReadScopeName{30321, kStreamReadText};
inline constexpr ErrorDef kKeyConstraintReadTableNameSize{30322, kStreamReadText};
inline constexpr ErrorDef kKeyConstraintBadTableNameSize{30322, kDamagedDefinitionText};
inline constexpr ErrorDef kKeyConstraintReadTableName{30323, kStreamReadText};
inline constexpr ErrorDef kKeyConstraintReadTargetNameSize{30324, kStreamReadText};
inline constexpr ErrorDef kKeyConstraintBadTargetNameSize{30324, kDamagedDefinitionText};
// One string, the index name. The primary index is 30325 and the unique index is 30326.
inline constexpr ErrorDef kPrimaryIndexNotFound{30325, kIndexNotFoundText};
inline constexpr ErrorDef kUniqueIndexNotFound{30326, kIndexNotFoundText};
inline constexpr ErrorDef kPrimaryKeyNull{30330, kNotNullViolatedText};
inline constexpr ErrorDef kPrimaryFieldNotFound{30331, kFieldNotFoundText};
inline constexpr ErrorDef kUniqueFieldNotFound{30332, kFieldNotFoundText};
// Expressions: LASTAUTOINC and ROWNUM.
inline constexpr ErrorDef kLastAutoIncCommaExpected{30334, kTokenExpectedText};
inline constexpr ErrorDef kLastAutoIncFieldNotFound{30337, kFieldNotFoundText};
inline constexpr ErrorDef kUnknownSystemOperator{30338, kUnknownOperatorText};
// Two strings: the method, then the class.
inline constexpr ErrorDef kMethodNotOverridden{30339, "The method '%s' not overrided in class '%s'"};
inline constexpr ErrorDef kRenameFieldNotFound{30343, kFieldNotFoundText};
inline constexpr ErrorDef kRenameFieldExists{30344, kRenameFieldExistsText};
// One string, the parameter name.
inline constexpr ErrorDef kParameterNotFound{30358, "Value for parameter '%s' not found"};

// The operating-system file under a database.
inline constexpr ErrorDef kCreateFileFailed{30361, "Cannot create file: '%s' Error code: %d. ErrorMessage: %s"};
// Three values: the path, the system error code and the message. Creating a file (30361) has the
// same shape.
inline constexpr ErrorDef kOpenFileFailed{30364, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s"};
inline constexpr ErrorDef kUnknownAccessMode{30366, "Unknown Access mode: '%d'"};
inline constexpr ErrorDef kUnknownShareMode{30367, "Unknown Share mode: '%d'"};
// Four values: the path, the size asked for, the error code and the message.
inline constexpr ErrorDef kTruncateFileFailed{30370,
                                              "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s"};
inline constexpr ErrorDef kFileSizeFailed{30371, "Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s"};
inline constexpr ErrorDef kBlankFileName{30374, "Cannot create file with blank FileName"};
// One string, the operation. A closed file is 30376 and an open one is 30377.
inline constexpr ErrorDef kFileClosed{30376, "Cannot perform this operation (%s) on a closed file"};
inline constexpr ErrorDef kFileOpened{30377, "Cannot perform this operation (%s) on a opened file"};
inline constexpr ErrorDef kFlushFileFailed{30379,
                                           "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s"};
// One number, the page type.
inline constexpr ErrorDef kUnknownPageType{30382, "Unknown Page Type: (%d)"};

// Internal files, the system directory and the table list.
inline constexpr ErrorDef kInternalFileExists{30383,
                                              "Cannot create Internal file. File already exists. StartPageNo=%d"};
// Two numbers: the file size, then the size of the read.
inline constexpr ErrorDef kInternalFileReadPastEnd{30387, "Cannot Read internal file. FileSize=%d. ReadSize=%d"};
inline constexpr ErrorDef kInternalFileShortRead{
    30388, "Cannot Read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d"};
inline constexpr ErrorDef kInternalFileClosed{30389, kClosedInternalFileText};
// Three numbers: the start page, the page, and the page it links to.
inline constexpr ErrorDef kInternalFileChainDamaged{
    30390, "Internal file is damaged. StartPageNo=%d: page %d links to page %d"};
inline constexpr ErrorDef kInternalFileHeaderDamaged{30391,
                                                     "Internal file is damaged. StartPageNo=%d: invalid file header"};
// Two numbers: the page expected, then the page actually given.
inline constexpr ErrorDef kSystemDirectoryMisplaced{
    30392, "Error Creating SystemDirectory. SystemDirectoryPageNo=%d. Real PageNo=%d."};
inline constexpr ErrorDef kTableListOpened{30393, "Table list file already opened."};
inline constexpr ErrorDef kTableExists{30395, "Cannot create table. Table '%s' already exists"};
inline constexpr ErrorDef kTableNotExists{30396, kTableNotExistsText};
inline constexpr ErrorDef kRenameTableNotExists{30397, kTableNotExistsText};

// Object ids, free space and the crypt header.
inline constexpr ErrorDef kObjectIdNotOpen{30399, kNotOpenText};
inline constexpr ErrorDef kReadObjectIdFailed{30400, kFileIoText};
// No arguments.
inline constexpr ErrorDef kObjectIdLocked{30401, "Cannot get NextObjectID. File area is Locked."};
inline constexpr ErrorDef kAutoincFieldNotFound{30402, kFieldNoNotFoundText};
inline constexpr ErrorDef kAutoincCounterMissing{30403, kFieldNoNotFoundText};
inline constexpr ErrorDef kWriteObjectIdFailed{30404, kFileIoText};
inline constexpr ErrorDef kDeleteTableNotExists{30405, kTableNotExistsText};
inline constexpr ErrorDef kKeyConstraintReadTargetName{30407, kStreamReadText};
inline constexpr ErrorDef kKeyConstraintReadColumnCount{30408, kStreamReadText};
inline constexpr ErrorDef kKeyConstraintBadColumnCount{30408, kDamagedDefinitionText};
inline constexpr ErrorDef kKeyConstraintReadColumnId{30409, kStreamReadText};
inline constexpr ErrorDef kKeyConstraintReadColumnNameSize{30410, kStreamReadText};
inline constexpr ErrorDef kKeyConstraintBadColumnNameSize{30410, kDamagedDefinitionText};
inline constexpr ErrorDef kKeyConstraintReadColumnName{30411, kStreamReadText};
inline constexpr ErrorDef kSearchBitmapType{30423, kWrongPageTypeText};
inline constexpr ErrorDef kChangeBitmapType{30424, kWrongPageTypeText};
// One number, the page. 30425 is a page already in use and 30427 one already free.
inline constexpr ErrorDef kPageAlreadyUsed{30425, "Page: %d already used"};
inline constexpr ErrorDef kPageAlreadyFree{30427, "Page: %d already free"};
inline constexpr ErrorDef kExtentBitmapType{30428, kWrongPageTypeText};
// Two numbers: the page and the total page count. It shares 30430 with kAddressBitmapType.
inline constexpr ErrorDef kPageNotAddressable{30430, "Page: %d cannot be addressed. TotalPageCount=%d"};
inline constexpr ErrorDef kAddressBitmapType{30430, kWrongPageTypeText};
inline constexpr ErrorDef kLastUsedBitmapType{30432, kWrongPageTypeText};
// One number, the page.
inline constexpr ErrorDef kSystemPageRefused{30434, "Cannot delete PFS or EAM page. PageNo=%d"};
inline constexpr ErrorDef kReadCryptHeaderNotOpen{30436, kNotOpenText};
inline constexpr ErrorDef kWriteCryptHeaderNotOpen{30437, kNotOpenText};
inline constexpr ErrorDef kWriteCryptHeaderFailed{30438, kFileIoText};
inline constexpr ErrorDef kReadCryptHeaderFailed{30439, kFileIoText};
inline constexpr ErrorDef kReadLockAreaNotOpen{30441, kNotOpenText};
inline constexpr ErrorDef kReadLockAreaFailed{30442, kFileIoText};
inline constexpr ErrorDef kWriteLockAreaNotOpen{30443, kNotOpenText};
inline constexpr ErrorDef kWriteLockAreaFailed{30444, kFileIoText};
inline constexpr ErrorDef kIncorrectPassword{30445, "Cannot open database because incorrect password"};
// One number, the page. crc32.h names the engine's CRC-32 as the guard of page data areas.
inline constexpr ErrorDef kDecryptPageFailed{30446, "Decrypt page error. Check CRC failed. PageNo: %d"};
inline constexpr ErrorDef kRenameTargetExists{30451, "Table %s already exists"};
// One string, the name of the table.
inline constexpr ErrorDef kRenameIntoItself{30452, "Cannot rename table '%s' into itself"};
// Expressions: the size of a CAST, CASE and MIMETOBIN.
inline constexpr ErrorDef kCastSizeCloseExpected{30465, kTokenExpectedText};
// One string, the type name.
inline constexpr ErrorDef kCastSizeUnsupportedType{30466, kUnsupportedDataTypeText};
// The token, its line and its column.
inline constexpr ErrorDef kCaseInputExpected{
    30467, "Input expression for CASE function expected, but '%s' found at line %d, column %d"};
inline constexpr ErrorDef kCaseWhenExpected{30468, kTokenExpectedText};
inline constexpr ErrorDef kCaseWhenValueExpected{30469, kCaseWhenExpectedText};
inline constexpr ErrorDef kCaseThenExpected{30470, kTokenExpectedText};
inline constexpr ErrorDef kCaseElseValueExpected{30471, kCaseElseExpectedText};
inline constexpr ErrorDef kCaseEndExpected{30472, kTokenExpectedText};
inline constexpr ErrorDef kSearchedCaseWhenExpected{30473, kTokenExpectedText};
// The token, its line and its column.
inline constexpr ErrorDef kSearchedCaseConditionExpected{
    30474, "Search Condition for CASE function expected, but '%s' found at line %d, column %d"};
inline constexpr ErrorDef kSearchedCaseThenExpected{30475, kTokenExpectedText};
inline constexpr ErrorDef kSearchedCaseResultExpected{30476, kCaseWhenExpectedText};
inline constexpr ErrorDef kSearchedCaseElseValueExpected{30477, kCaseElseExpectedText};
inline constexpr ErrorDef kSearchedCaseEndExpected{30478, kTokenExpectedText};
inline constexpr ErrorDef kMimeToBinOpenExpected{30479, kTokenExpectedText};
// MIMETOBIN wants a string argument and reports the token found in its place.
inline constexpr ErrorDef kMimeToBinArgumentExpected{30480, kStringArgumentExpectedText};
inline constexpr ErrorDef kMimeToBinCloseExpected{30481, kTokenExpectedText};
inline constexpr ErrorDef kTemporaryPagesNoFile{30482, kInvalidPointerText};
// Expressions: subqueries and date differences.
inline constexpr ErrorDef kSubqueryCloseExpected{30492, kMissingRightParenText};
inline constexpr ErrorDef kSubqueryValueEndOfCommand{30497, kEndOfCommandText};
// The token expected, the token found, the line and the column.
inline constexpr ErrorDef kDateDifferenceCloseExpected{30501, kTokenExpectedText};
// Expressions: ROUND.
inline constexpr ErrorDef kRoundOpenExpected{30502, kTokenExpectedText};
inline constexpr ErrorDef kRoundValueExpected{30503, kArgumentExpectedText};
inline constexpr ErrorDef kRoundDigitsExpected{30504, kArgumentExpectedText};
inline constexpr ErrorDef kRoundModeExpected{30505, kArgumentExpectedText};
inline constexpr ErrorDef kRoundCloseExpected{30506, kTokenExpectedText};
// One number, the page size. It shares 30600 with kInvalidExtentPageCount.
inline constexpr ErrorDef kInvalidPageSize{30600, "Invalid page size: %d"};
inline constexpr ErrorDef kInvalidExtentPageCount{30600, "Invalid extent page count: %d"};
// One number, the cipher id.
inline constexpr ErrorDef kUnknownCipher{30601, "Unknown cipher algorithm: %d"};

// Definitions given values they cannot hold.
inline constexpr ErrorDef kNameTooLong{30610, "Name is longer than 255 bytes: '%s'"};
// One number, the index.
inline constexpr ErrorDef kDefinitionIndexOutOfBounds{30611, "List index out of bounds (%d)"};
// Two strings: the source's class, then the target's.
inline constexpr ErrorDef kAssignDifferentClass{30612, "Cannot assign %s to %s"};
// A string naming the value's role, then the value as a number.
inline constexpr ErrorDef kInvalidDefinitionValue{30613, "Invalid %s: %d"};
// One number, the record's size in bytes.
inline constexpr ErrorDef kRecordTooLarge{30614, "Record of %d bytes is too large"};
// The mutex of the active sessions file could not be had within the retry budget.
inline constexpr ErrorDef kSessionsFileLocked{30615, "Cannot lock sessions file"};
// A stored BLOB value whose header, page list or entry does not fit what the file holds.
inline constexpr ErrorDef kBlobDamaged{30616, "BLOB value at page %d is damaged (%s)"};
// A stored bit array or page set that does not hold together (counts that disagree, sizes
// beyond what the stream holds).
inline constexpr ErrorDef kStoredBitsDamaged{30617, "Stored bit array is damaged (%s)"};
// One string, the reason the stored pages do not hold together.
inline constexpr ErrorDef kStoredPagesDamaged{30618, "Stored pages are damaged (%s)"};
// A page of a temporary page manager's file could not be read or written whole.
inline constexpr ErrorDef kTemporaryPageRead{30619, kStreamReadText};
// The four-number write text for a short page write. Short reads are 30619.
inline constexpr ErrorDef kTemporaryPageWrite{30620, kStreamWriteText};
// The autoincrement counters of a table header could not be read or written whole.
inline constexpr ErrorDef kLastValuesRead{30621, kStreamReadText};
// Autoinc counters of a table header: a short read is 30621 and a short write is 30622.
inline constexpr ErrorDef kLastValuesWrite{30622, kStreamWriteText};
// A BLOB field's stored bytes could not be read whole from a written BLOB stream, or written whole
// into the stream a value is opened over.
inline constexpr ErrorDef kBlobValueRead{30623, kStreamReadText};
// The four-number write text: the BLOB field's bytes could not be written whole.
inline constexpr ErrorDef kBlobValueWrite{30624, kStreamWriteText};
// A BLOB operation on a field of another type.
inline constexpr ErrorDef kNotBlobField{30625, "Field #%d is not a BLOB field"};
// Expressions: a text nested deeper than the parser follows; text left after a filter's condition.
inline constexpr ErrorDef kExpressionTooDeep{30626, "Expression is nested too deeply at line %d, column %d"};
// The token left after the filter's condition, its line and its column.
inline constexpr ErrorDef kFilterTrailingToken{30627, kUnexpectedTokenText};
// Expressions: function arguments outside a function's domain (a logarithm of a negative number,
// RAND of no positive bound), results outside the result type's range, Base64 text that encodes
// nothing, and text that a TODATE format cannot read.
inline constexpr ErrorDef kFunctionDomainError{30640, "Invalid argument for function '%s': %s"};
// One string, the function's name.
inline constexpr ErrorDef kFunctionRangeError{30641, "Result of function '%s' is out of range"};
// One string, the reason.
inline constexpr ErrorDef kInvalidBase64{30642, "Invalid Base64 text: %s"};
// Three strings: the text, the format, and the reason.
inline constexpr ErrorDef kToDateInvalidText{30643, "Cannot read '%s' by date format '%s': %s"};

// SQL statements: the parse operations every statement shares (names, lists of names and
// columns, table names, aliases).
inline constexpr ErrorDef kStatementEndOfCommand{30161, kEndOfCommandText};
// Name and field lists keep numbers from the 10000s (10406 to 10412) among the statement errors.
inline constexpr ErrorDef kNameListUnexpectedToken{10406, kUnexpectedTokenText};
inline constexpr ErrorDef kNameListLaterNameExpected{10407, kFieldNotExpressionText};
inline constexpr ErrorDef kNameListFirstNameExpected{10408, kFieldNotExpressionText};
inline constexpr ErrorDef kFieldListFirstColumnExpected{10409, kFieldNotExpressionText};
inline constexpr ErrorDef kFieldListUnexpectedToken{10410, kUnexpectedTokenText};
inline constexpr ErrorDef kFieldListNotColumn{10411, kFieldNotExpressionText};
inline constexpr ErrorDef kFieldListLaterColumnExpected{10412, kFieldNotExpressionText};
inline constexpr ErrorDef kTableNameExpected{30230, kTableNameExpectedText};
// 30230 is a table name and 30231 is an in-memory table name.
inline constexpr ErrorDef kMemoryTableNameExpected{30231, kTableNameExpectedText};
inline constexpr ErrorDef kTablePasswordExpected{30238, kQuotedPasswordExpectedText};
// The token found where an alias was wanted.
inline constexpr ErrorDef kAliasExpected{30177, kPseudonymExpectedText};
// SQL scripts: statements and the word each one starts with.
inline constexpr ErrorDef kBlankScript{30145, kBlankCommandText};
// No arguments. A blank script (30145) and a blank statement (30146).
inline constexpr ErrorDef kBlankStatement{30146, kBlankCommandText};
inline constexpr ErrorDef kCreateObjectExpected{30147, kObjectTypeExpectedText};
inline constexpr ErrorDef kCreateEndOfCommand{30148, kEndOfCommandText};
inline constexpr ErrorDef kDropObjectExpected{30149, kObjectTypeExpectedText};
inline constexpr ErrorDef kDropEndOfCommand{30150, kEndOfCommandText};
inline constexpr ErrorDef kAlterObjectExpected{30151, kObjectTypeExpectedText};
inline constexpr ErrorDef kAlterEndOfCommand{30152, kEndOfCommandText};
// The word found at a statement's start, with its line and column. 30154 is the case where no
// statement word was found.
inline constexpr ErrorDef kUnknownStatementWord{30153, kSqlTokenExpectedText};
inline constexpr ErrorDef kStatementWordExpected{30154, kSqlTokenExpectedText};
inline constexpr ErrorDef kRenameEndOfCommand{30353, kEndOfCommandText};
// The token left after a SELECT, its line and its column.
inline constexpr ErrorDef kSelectTrailingToken{20260,
                                               "End of SQL command expected, but '%s' found at line %d, column %d"};
// A statement the processor recognises but this build cannot run; the argument names it.
inline constexpr ErrorDef kStatementNotSupported{30644, "SQL statement %s is not supported"};
// Query expressions: set operators over SELECTs.
inline constexpr ErrorDef kCorrespondingOpenExpected{30193, kTokenExpectedText};
// A SELECT expected inside a query expression.
inline constexpr ErrorDef kQuerySelectExpected{30194, kTokenExpectedText};
inline constexpr ErrorDef kSetOperandInto{
    20272,
    "UNION subselect cannot contain INTO caluse. Use SELECT * INTO table FROM (select ... union select ...) instead"};
// Running a SELECT: the operator tree built from its clauses, ORDER BY, INTO.
inline constexpr ErrorDef kJoinOnNotApplicable{20270, "ON condition for JOIN is not applicable"};
// No arguments. HAVING (20244), ON (20270) and WHERE (30144) each have their own number.
inline constexpr ErrorDef kHavingNotApplicable{20244, "Having condition is not applicable"};
inline constexpr ErrorDef kSearchConditionNotApplicable{30144, "Search condition is not applicable"};
// One string, the column name.
inline constexpr ErrorDef kOrderColumnNotFound{30195, "Column '%s' from ORDER BY clause not found"};
// One string, the copy's error. The text ends in a carriage return and line feed, which the
// message keeps.
inline constexpr ErrorDef kIntoCopyFailed{10403, "Error importing table. Cannot copy data due to error: %s\r\n"};
// SELECT: its clauses in order.
inline constexpr ErrorDef kBlankSelect{30155, kBlankCommandText};
inline constexpr ErrorDef kSelectExpected{30156, kSqlTokenExpectedText};
// TOP's row count (30158) and its first row (30159) each want an integer.
inline constexpr ErrorDef kTopRowCountExpected{30158, kIntegerExpectedText};
inline constexpr ErrorDef kTopFirstRowExpected{30159, kIntegerExpectedText};
inline constexpr ErrorDef kSelectExpressionExpected{30160, "Expression expected, but '%s' found at line %d, column %d"};
inline constexpr ErrorDef kSelectPseudonymExpected{30162, kPseudonymExpectedText};
inline constexpr ErrorDef kSelectItemExpected{30163, kFieldNameExpectedText};
// The token, its line and its column.
inline constexpr ErrorDef kSelectListExpected{30164, "Field list expected, but '%s' found at line %d, column %d"};
inline constexpr ErrorDef kIntoTableExpected{30165, kTableNameExpectedText};
inline constexpr ErrorDef kIntoQualifiedTableExpected{30166, kTableNameExpectedText};
inline constexpr ErrorDef kFromExpected{30184, kTokenExpectedText};
inline constexpr ErrorDef kGroupByExpected{30185, kTokenExpectedText};
// SELECT: table references and joins.
inline constexpr ErrorDef kUsingOpenExpected{30167, kTokenExpectedText};
// A token after CROSS, NATURAL, INNER, LEFT, RIGHT, FULL or OUTER (30168 to 30174).
inline constexpr ErrorDef kCrossUnexpectedToken{30168, kUnexpectedTokenText};
inline constexpr ErrorDef kNaturalUnexpectedToken{30169, kUnexpectedTokenText};
inline constexpr ErrorDef kInnerUnexpectedToken{30170, kUnexpectedTokenText};
inline constexpr ErrorDef kLeftUnexpectedToken{30171, kUnexpectedTokenText};
inline constexpr ErrorDef kRightUnexpectedToken{30172, kUnexpectedTokenText};
inline constexpr ErrorDef kFullUnexpectedToken{30173, kUnexpectedTokenText};
inline constexpr ErrorDef kOuterUnexpectedToken{30174, kUnexpectedTokenText};
inline constexpr ErrorDef kJoinExpected{30175, kTokenExpectedText};
inline constexpr ErrorDef kJoinTableExpected{30176, kTableNameExpectedText};
inline constexpr ErrorDef kReferencePasswordExpected{30178, kQuotedPasswordExpectedText};
inline constexpr ErrorDef kParenthesisedReferenceExpected{30179, kFieldNameExpectedText};
// A table name was wanted first (30180) or after a comma (30181); 30182 and 30183 are the
// invalid-reference cases.
inline constexpr ErrorDef kFromFirstTableExpected{30180, kTableNameExpectedText};
inline constexpr ErrorDef kFromLaterTableExpected{30181, kTableNameExpectedText};
inline constexpr ErrorDef kFromLaterReferenceInvalid{30182, kTableNameExpectedText};
inline constexpr ErrorDef kFromFirstReferenceInvalid{30183, kTableNameExpectedText};
// ORDER BY.
inline constexpr ErrorDef kOrderQualifiedColumnExpected{30186, kUnexpectedTokenText};
// ORDER BY: a column (30187), the BY word (30188), a later column (30189), and sort specifications
// later (30190) or first (30191).
inline constexpr ErrorDef kOrderColumnExpected{30187, kFieldNameExpectedText};
inline constexpr ErrorDef kOrderByExpected{30188, kTokenExpectedText};
inline constexpr ErrorDef kOrderLaterColumnExpected{30189, kUnexpectedTokenText};
inline constexpr ErrorDef kOrderLaterSpecificationInvalid{30190, kSortSpecificationExpectedText};
inline constexpr ErrorDef kOrderFirstSpecificationInvalid{30191, kSortSpecificationExpectedText};

// The local cursor: its table, its record buffers and field values, its BLOB streams, its sort
// indexes and projections.
inline constexpr ErrorDef kCursorGetFieldNoInvalid{10005, kInvalidFieldNoText};
// The cursor's get (10005) and set (10006) of a field by number.
inline constexpr ErrorDef kCursorSetFieldNoInvalid{10006, kInvalidFieldNoText};
inline constexpr ErrorDef kOpenBlobFieldNoInvalid{10110, kInvalidFieldNoText};
inline constexpr ErrorDef kOpenBlobNoTable{10113, kNilPointerText};
inline constexpr ErrorDef kCloseBlobNoTable{10114, kNilPointerText};
// A second stream that may write on one BLOB field; a write through a stream opened for reading.
inline constexpr ErrorDef kBlobFieldAlreadyOpen{10115, "BLOB field already opened. FieldNo = %d, FieldName = %s"};
// Shares 10115 with kBlobFieldAlreadyOpen. The text tells a second writer apart from a write
// through a read-only stream.
inline constexpr ErrorDef kBlobStreamWriteReadOnly{10115, kReadOnlyStreamText};
inline constexpr ErrorDef kBlobStreamSetSizeReadOnly{10116, kReadOnlyStreamText};
inline constexpr ErrorDef kBlobStreamNoStream{10119, kNilPointerText};
inline constexpr ErrorDef kCloseBlobsNoEntry{10121, kNilPointerText};
inline constexpr ErrorDef kCursorLockNoTable{10260, kNilPointerText};
inline constexpr ErrorDef kCursorUnlockNoTable{10261, kNilPointerText};
inline constexpr ErrorDef kLocateNoCondition{10272, kNilPointerText};
inline constexpr ErrorDef kGetFieldValueNoInvalid{10317, kInvalidFieldNoText};
// Two lengths, in the order of the projection's lists.
inline constexpr ErrorDef kProjectionListsDiffer{10321, kListLengthsDifferText};
inline constexpr ErrorDef kProjectionNoFields{10322, "No fields were specified while setting projection"};
// One string, the field name, unquoted.
inline constexpr ErrorDef kProjectionFieldNotFound{10323, "Cannot find field %s"};
// One number, the index ID.
inline constexpr ErrorDef kSortIndexNotFound{10324, "Cannot find index by ID = %d"};
inline constexpr ErrorDef kCopyFieldSourceNoInvalid{10501, kInvalidFieldNoText};
inline constexpr ErrorDef kCopyFieldTargetNoInvalid{10502, kInvalidFieldNoText};
// One string, the index name in quotes. Adding an index that exists is 20022.
inline constexpr ErrorDef kDeleteIndexNotFound{20021, "Cannot delete index '%s'. Index not found"};
inline constexpr ErrorDef kAddIndexExists{20022, "Cannot create index '%s'. Index already exists"};
inline constexpr ErrorDef kGetFieldValueTableNoInvalid{20191, kInvalidFieldNoText};
inline constexpr ErrorDef kSetFieldValueTableNoInvalid{20192, kInvalidFieldNoText};
inline constexpr ErrorDef kSetFieldValueNoInvalid{20193, kInvalidFieldNoText};
inline constexpr ErrorDef kCursorLockTableNoTable{20221, kPointerIsNilText};
// A cursor's lock (20221) or unlock (20222) of a table with no table.
inline constexpr ErrorDef kCursorUnlockTableNoTable{20222, kPointerIsNilText};
// Renaming a field in a cursor's own copy of the definitions.
inline constexpr ErrorDef kCursorRenameFieldNotFound{30345, kFieldNotFoundText};
// Two strings: the old name, then the name already used.
inline constexpr ErrorDef kCursorRenameFieldExists{30346, kRenameFieldExistsText};

// The dataset components over a cursor: opening, reading, editing, field data, BLOB streams.
inline constexpr ErrorDef kDataSetFieldNotEditing{10007, "Dataset not in edit or insert mode"};
// No arguments.
inline constexpr ErrorDef kDataSetGetRecordFailed{10026, "Cannot retreive record"};
inline constexpr ErrorDef kPostNotOpened{10029, kDataSetNotOpenedText};
inline constexpr ErrorDef kPostNotEditing{10030, kDataSetNotEditingText};
// Post (10032), delete (10069), add record (10077) and the two BLOB-stream cases (10106, 10107) on
// a read-only dataset.
inline constexpr ErrorDef kPostReadOnly{10032, kDataSetReadOnlyText};
inline constexpr ErrorDef kDeleteNotOpened{10068, kDataSetNotOpenedText};
inline constexpr ErrorDef kDeleteReadOnly{10069, kDataSetReadOnlyText};
inline constexpr ErrorDef kAddRecordNotOpened{10075, kDataSetNotOpenedText};
inline constexpr ErrorDef kAddRecordNotInserting{10076, kDataSetNotEditingText};
inline constexpr ErrorDef kAddRecordReadOnly{10077, kDataSetReadOnlyText};
inline constexpr ErrorDef kBlobStreamDataSetReadOnly{10106, kDataSetReadOnlyText};
inline constexpr ErrorDef kCreateBlobStreamReadOnly{10107, kDataSetReadOnlyText};
// No arguments.
inline constexpr ErrorDef kLocateClosedDataSet{10271, "Cannot perform LOCATE on a closed dataset"};
// One string, the index name, unquoted.
inline constexpr ErrorDef kDataSetIndexNotFound{10325, "Cannot find index %s"};
inline constexpr ErrorDef kCreateTableHandleFailed{20001, "Error creating table handle"};
// One string, the field name.
inline constexpr ErrorDef kKeyFieldNotInIndex{20019, "Field %s is not in the current index"};
// The components' field and index definitions and their conversions to the engine's.
inline constexpr ErrorDef kInvalidIndexName{20048, kInvalidIndexNameText};
inline constexpr ErrorDef kIndexWithoutFields{20049, kIndexFieldNotFoundText};
inline constexpr ErrorDef kIndexFieldNotDefined{20050, kIndexFieldNotFoundText};
inline constexpr ErrorDef kRangeCheckFieldNotFound{30031, kFieldNoNotFoundText};
inline constexpr ErrorDef kNotNullFieldNotFound{30032, kFieldNoNotFoundText};
inline constexpr ErrorDef kConstraintTypeNotConverted{30039, kNotImplementedText};
inline constexpr ErrorDef kAdvFieldNotFound{30349, kFieldNotFoundText};

// The table component: its table operations, the definitions of a new table, its sort state.
inline constexpr ErrorDef kAddIndexInvalidName{20046, kInvalidIndexNameText};
inline constexpr ErrorDef kAddIndexFieldNotFound{20047, kIndexFieldNotFoundText};
// One string, the operation's name. Adding and deleting an index, renaming a field, restructuring,
// and renaming, creating or deleting a table each have their own number (20175 to 20183).
inline constexpr ErrorDef kAddIndexInTransaction{20175, kOperationInTransactionText};
inline constexpr ErrorDef kDeleteIndexInTransaction{20177, kOperationInTransactionText};
inline constexpr ErrorDef kRenameFieldInTransaction{20179, kOperationInTransactionText};
inline constexpr ErrorDef kRestructureInTransaction{20180, kOperationInTransactionText};
inline constexpr ErrorDef kRenameTableInTransaction{20181, kOperationInTransactionText};
inline constexpr ErrorDef kCreateTableInTransaction{20182, kOperationInTransactionText};
inline constexpr ErrorDef kDeleteTableInTransaction{20183, kOperationInTransactionText};
inline constexpr ErrorDef kAddIndexTableLocked{
    20228, "Cannot access table '%s' in exclusive mode. Probably the table is open by another user"};
// Two strings: the field, then the table. The range matches kMaxCompressionMode in compression.h,
// whose compressBuffer brings any mode into 1..9 by itself (zlib's 0 aside); creating a table
// refuses the value instead.
inline constexpr ErrorDef kInvalidBlobCompressionMode{
    20257, "Invalid BlobCompressionMode (must be in 1..9 range) for blob field '%s'. Cannot create table '%s'"};
inline constexpr ErrorDef kSortStateNoCursor{20300, kNilPointerText};
// The table name, then a field written as a column definition: two strings and a size, as in "NAME
// VARCHAR(0)".
inline constexpr ErrorDef kCreateTableBadFieldSize{30453, "Cannot create table '%s' with field: %s %s(%d)"};
// One number, the field number, then the table name.
inline constexpr ErrorDef kMissingFieldName{30499, "Missing field name. FieldNo=%d, table '%s'"};

// The query component: its SQL text executed and prepared (20034 sits beside the index error
// of that number).
inline constexpr ErrorDef kPrepareOpenQuery{30141, "Cannot perform this operation on an open dataset"};
// Shares kNoSqlStatementText with 20034.
inline constexpr ErrorDef kPrepareNoSql{30142, kNoSqlStatementText};


// Relational operators of SELECT: leaves over base tables, output columns and their values,
// joins, set operations, grouping, ORDER BY numbers and the table locks of a tree.
inline constexpr std::string_view kHiddenFieldText =
    "Cannot access hidden field: table name = %s, field name = %s, display name = %s, FieldNo = %d";
// Three strings: the two field names and the error from the comparison.
inline constexpr std::string_view kCompareFieldsText = "Cannot compare values for fields: %s, %s. Error: %s";
// Four values: the table name, the field name, the position i, and FieldExists printed as a
// number.
inline constexpr std::string_view kJoinFieldInvalidText =
    "Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d";
// One number, the item count.
inline constexpr std::string_view kEmptyFieldListText = "Empty field list, item count = %d";
// Three values: the table name, the in-memory flag as a number, and the reason.
inline constexpr ErrorDef kSqlTableOpenFailed{10303, "Error on opening table \"%s\" (InMemory = %d) in SQL query: %s"};
inline constexpr ErrorDef kOperatorFieldNoInvalid{10307, kInvalidFieldNoText};
// Two values: the table name and the field number.
inline constexpr ErrorDef kOperatorFieldLinkInvalid{10309, "Invalid field link: table name = %s, FieldNo = %d"};
// Four values: the table name, the field name, the display name and the field number. A read of a
// hidden field (10312) and a projection of one (10314) use it.
inline constexpr ErrorDef kOperatorHiddenFieldRead{10312, kHiddenFieldText};
inline constexpr ErrorDef kOperatorHiddenFieldProjected{10314, kHiddenFieldText};
inline constexpr ErrorDef kJoinCompareFailed{10328, kCompareFieldsText};
inline constexpr ErrorDef kJoinKeyListsDiffer{10330, kListLengthsDifferText};
inline constexpr ErrorDef kJoinLeftKeyInvalid{10331, kJoinFieldInvalidText};
inline constexpr ErrorDef kJoinRightKeyInvalid{10332, kJoinFieldInvalidText};
// Two field names, then their two numbers.
inline constexpr ErrorDef kJoinKeysSameInput{
    10334, "Both join fields are from the same table. Field1 = '%s', Field2 = '%s', No1 = %d, No2 = %d."};
inline constexpr ErrorDef kUnionCompareFailed{10335, kCompareFieldsText};
// One number, the union type.
inline constexpr ErrorDef kUnionTypeInvalid{10336, "Invalid union type = %d"};
inline constexpr ErrorDef kUnionNoCorrespondingColumns{10337, kEmptyFieldListText};
inline constexpr ErrorDef kUnionColumnCountsDiffer{10338, kListLengthsDifferText};
inline constexpr ErrorDef kUnionCorrespondingByEmpty{10339, kEmptyFieldListText};
inline constexpr ErrorDef kGroupByCompareFailed{10340, kCompareFieldsText};
// Also a plain column of a select list that names no column of the operator.
inline constexpr ErrorDef kGroupByFieldNotFound{10341, "Cannot find field %s in table %s"};
// Four values: the table name, the field name, the field number, and the name of the field that
// was found.
inline constexpr ErrorDef kGroupByFieldNotGrouped{10342,
                                                  "Field is not included in GROUP BY list. Table name = '%s', Field "
                                                  "name = '%s', FieldNo = %d, Found field name = '%s'"};
// The type (10376), size (10377) and precision (10378) of an operator's column asked by an invalid
// number.
inline constexpr ErrorDef kOperatorTypeFieldNoInvalid{10376, kInvalidFieldNoText};
inline constexpr ErrorDef kOperatorSizeFieldNoInvalid{10377, kInvalidFieldNoText};
inline constexpr ErrorDef kOperatorPrecisionFieldNoInvalid{10378, kInvalidFieldNoText};
// A plain column of a select list that names more than one column of the operator.
inline constexpr ErrorDef kSelectFieldAmbiguous{10404, kAmbiguousFieldText};
inline constexpr ErrorDef kSelectTablesLocked{20225, kTableLockedText};
inline constexpr ErrorDef kSelectLockReleaseFailed{20226, kCannotUnlockTableText};
inline constexpr ErrorDef kSelectUnlockFailed{20227, kCannotUnlockTableText};
// One number, the ORDER BY position.
inline constexpr ErrorDef kOrderByColumnNoInvalid{20243, "Invalid field number in ORDER BY clause: %d"};
inline constexpr ErrorDef kGroupByColumnInvalid{
    20245, "Invalid field for GROUP BY. Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d"};
// Two strings: the expression's name and display name.
inline constexpr ErrorDef kGroupByExpressionInvalid{
    20269,
    "Expression (Name=\"%s\", DisplayName=\"%s\") cannot be used with GROUP BY. Possibly expression is not "
    "aggregate, but it uses fields not included into group fields"};
// Three strings: the table name, the alias, and the name it was checked against.
inline constexpr ErrorDef kSqlTableQualifierInvalid{
    30327, "Invalid table name in reference. Table name = %s, table alias = %s, tname = %s"};

// INSERT: its statement, target, column list and VALUES rows, and what it runs into.
inline constexpr ErrorDef kInsertBlank{30204, kBlankCommandText};
inline constexpr ErrorDef kInsertEndAfterInsert{30205, kEndOfCommandText};
inline constexpr ErrorDef kInsertIntoExpected{30206, kTokenExpectedText};
inline constexpr ErrorDef kInsertTableExpected{30207, kTableNameExpectedText};
inline constexpr ErrorDef kInsertMemoryTableExpected{30208, kTableNameExpectedText};
inline constexpr ErrorDef kInsertEndAfterTable{30209, kEndOfCommandText};
inline constexpr ErrorDef kInsertPasswordExpected{30210, kQuotedPasswordExpectedText};
inline constexpr ErrorDef kInsertEndAfterPassword{30211, kEndOfCommandText};
inline constexpr ErrorDef kInsertColumnSeparatorExpected{30212, kCloseOrCommaExpectedText};
inline constexpr ErrorDef kInsertEndAfterColumns{30213, kEndOfCommandText};
inline constexpr ErrorDef kInsertValuesOpenExpected{30214, kOpenParenExpectedText};
// The end of the text was reached inside VALUES. Earlier ends are 30205, 30209, 30211 and 30213.
inline constexpr ErrorDef kInsertEndInValues{30203, kEndOfCommandText};
inline constexpr ErrorDef kInsertValueExpected{30357, kParameterParseText};
inline constexpr ErrorDef kInsertTableNameExpected{30493, kTableNameExpectedText};
inline constexpr ErrorDef kInsertColumnExpected{2156, kFieldNameExpectedText};
// Four numbers: the name count, the value count, the line and the column. Three names with two
// values reads "3 <> 2".
inline constexpr ErrorDef kInsertValueCountMismatch{
    20259, "Number of field names doesn't equal to the number of field values: %d <> %d. Found at line %d, column %d"};
inline constexpr ErrorDef kInsertSelectCloseExpected{20256, kMissingRightParenText};
// Two strings: the field name and the type name.
inline constexpr ErrorDef kInsertValueUndefined{30356, "Parameter Value undefined (FieldName='%s', Type='%s')"};
inline constexpr ErrorDef kInsertTableLocked{20224, kTableLockedText};

// UPDATE.
inline constexpr ErrorDef kUpdateBlank{30216, kBlankCommandText};
inline constexpr ErrorDef kUpdateTableExpected{30217, kTableNameExpectedText};
inline constexpr ErrorDef kUpdateSetExpected{30220, kTokenExpectedText};
inline constexpr ErrorDef kUpdateEqualsExpected{30221, kTokenExpectedText};
// Its own copy of words that match the SELECT expression text: the token, its line and its column.
inline constexpr ErrorDef kUpdateValueExpected{30222, "Expression expected, but '%s' found at line %d, column %d"};
inline constexpr ErrorDef kUpdateEndOfCommand{30223, kEndOfCommandText};
// A row assignment's closing parenthesis (30494) and its equals sign (30495).
inline constexpr ErrorDef kUpdateRowCloseExpected{30494, kTokenExpectedText};
inline constexpr ErrorDef kUpdateRowEqualsExpected{30495, kTokenExpectedText};
inline constexpr ErrorDef kUpdateTableLocked{20223, kTableLockedText};

// DELETE.
inline constexpr ErrorDef kDeleteBlank{30224, kEndOfCommandText};

// CREATE TABLE and the column and index definitions it shares with ALTER TABLE.
inline constexpr ErrorDef kCreateTableBlank{30249, kBlankCommandText};
inline constexpr ErrorDef kCreateTableOpenExpected{30226, kTokenExpectedText};
inline constexpr ErrorDef kCreateTableNotExpected{30254, kTokenExpectedText};
inline constexpr ErrorDef kCreateTableExistsExpected{30255, kTokenExpectedText};
inline constexpr ErrorDef kColumnNameExpected{30227, kFieldNameExpectedText};
// The token, its line and its column.
inline constexpr ErrorDef kColumnTypeExpected{30228, "Field type expected, but '%s' found at line %d, column %d"};
inline constexpr ErrorDef kColumnSeparatorExpected{30229, kCloseOrCommaExpectedText};
// One string, the type word, then its line and column.
inline constexpr ErrorDef kUnknownColumnType{30232, "Unknown field type '%s' at line %d, column %d"};
inline constexpr ErrorDef kColumnSizeOpenExpected{30233, kOpenParenExpectedText};
// The token found where the size constant was wanted.
inline constexpr ErrorDef kColumnSizeExpected{30235, "Decimal constant expected, but '%s' found at line %d, column %d"};
inline constexpr ErrorDef kColumnSizeCloseExpected{30236, kTokenExpectedText};
inline constexpr ErrorDef kTableIndexNameExpected{30256, kIndexNameExpectedText};
inline constexpr ErrorDef kIndexColumnsOpenExpected{30257, kOpenParenExpectedText};
inline constexpr ErrorDef kAutoIncEndOfCommand{30290, kEndOfCommandText};
inline constexpr ErrorDef kAutoIncIntegerExpected{30292, kIntegerExpectedText};
inline constexpr ErrorDef kAutoIncUnexpectedToken{30293, kUnexpectedTokenText};
inline constexpr ErrorDef kAutoIncUnexpectedWord{30294, kUnexpectedTokenText};
// One string, the type, then its line and column.
inline constexpr ErrorDef kAutoIncUnsupportedType{30295, "Unsupported Autoinc DataType (%s) found at line %d, column %d"};
inline constexpr ErrorDef kNotNullExpected{2011, "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d"};
inline constexpr ErrorDef kColumnValueExpected{30297, kParameterParseText};
// One string, the column name.
inline constexpr ErrorDef kDefaultDeclaredTwice{30299, "default value for column '%s' declared twice"};
inline constexpr ErrorDef kColumnLimitEndOfCommand{30300, kEndOfCommandText};
inline constexpr ErrorDef kBlobAlgorithmExpected{30301, kUnexpectedTokenText};
// The same words as kTableExists (30395), under the CREATE TABLE statement's number.
inline constexpr ErrorDef kTableAlreadyExists{30247, "Cannot create table. Table '%s' already exists"};
// One string, the reason.
inline constexpr ErrorDef kCreateTableFailed{30248, "Error creating table: '%s'"};

// ALTER TABLE.
inline constexpr ErrorDef kAlterTableBlank{30261, kBlankCommandText};
inline constexpr ErrorDef kAlterActionWordExpected{30252, kAlterActionExpectedText};
inline constexpr ErrorDef kAlterActionExpected{30253, kAlterActionExpectedText};
inline constexpr ErrorDef kAlterOpenExpected{30258, kTokenExpectedText};
inline constexpr ErrorDef kAlterRenameToExpected{30352, kTokenExpectedText};
// One string, the field name.
inline constexpr ErrorDef kAlterFieldExists{30351, "Field by name '%s' already exists"};
inline constexpr ErrorDef kAlterFieldNotFound{30259, kFieldNotFoundText};
inline constexpr ErrorDef kAlterRestructureFailed{30347, "Restructure table error: '%s'"};
// One string, the reason. A restructure failure is 30347 and the statement failure is 30265.
inline constexpr ErrorDef kAlterTableFailed{30265, "Error altering table: '%s'"};

// DROP TABLE, TRUNCATE, RENAME.
inline constexpr ErrorDef kDropTableBlank{30251, kBlankCommandText};
inline constexpr ErrorDef kDropTableExistsExpected{30485, kTokenExpectedText};
// One string, the reason. Truncation is 30486.
inline constexpr ErrorDef kDropTableFailed{30250, "Error dropping table: '%s'"};
inline constexpr ErrorDef kTruncateBlank{30490, kBlankCommandText};
inline constexpr ErrorDef kTruncateFailed{30486, "Error truncating table: '%s'"};
inline constexpr ErrorDef kRenameBlank{30354, kBlankCommandText};
// The token found where TO was wanted.
inline constexpr ErrorDef kRenameToExpected{30355, kTokenExpectedText};

// CREATE INDEX and DROP INDEX.
inline constexpr ErrorDef kCreateIndexBlank{30266, kBlankCommandText};
inline constexpr ErrorDef kIndexKeywordExpected{30267, kIndexKeywordExpectedText};
inline constexpr ErrorDef kCreateIndexKeywordAfterUnique{30268, kIndexKeywordExpectedText};
inline constexpr ErrorDef kCreateIndexNameExpected{30269, kIndexNameExpectedText};
inline constexpr ErrorDef kCreateIndexOnExpected{30270, kOnKeywordExpectedText};
inline constexpr ErrorDef kCreateIndexOnWordExpected{30271, kOnKeywordExpectedText};
inline constexpr ErrorDef kCreateIndexOpenExpected{30273, kOpenParenExpectedText};
inline constexpr ErrorDef kDropIndexEndOfCommand{30278, kEndOfCommandText};
inline constexpr ErrorDef kDropIndexOnExpected{30279, kOnKeywordExpectedText};
inline constexpr ErrorDef kDropIndexPasswordExpected{30282, kQuotedPasswordExpectedText};
// The token found where the table name after ON was wanted.
inline constexpr ErrorDef kDropIndexTableExpected{30498, kTableNameExpectedText};

// Transactions.
inline constexpr ErrorDef kStartTransactionBlank{30457, kBlankCommandText};
// START (30458) and TRANSACTION (30460) are the words a transaction statement wants. COMMIT and
// ROLLBACK are 30462 and 30464.
inline constexpr ErrorDef kStartExpected{30458, kTokenExpectedText};
inline constexpr ErrorDef kStartTransactionEnd{30459, kEndOfCommandText};
inline constexpr ErrorDef kTransactionExpected{30460, kTokenExpectedText};
inline constexpr ErrorDef kCommitBlank{30461, kBlankCommandText};
inline constexpr ErrorDef kCommitExpected{30462, kTokenExpectedText};
inline constexpr ErrorDef kRollbackBlank{30463, kBlankCommandText};
inline constexpr ErrorDef kRollbackExpected{30464, kTokenExpectedText};

// The table component's long operations: copying records and tables.
inline constexpr std::string_view kCopyTableExistsText = "Table '%s.%s' already exists";
// Two strings: the table name, then the field name.
inline constexpr ErrorDef kCopyFieldTypeUnsupported{
    10499, "Cannot copy table \"%s\". Field '%s' has a type that datasets do not support"};
// Two strings joined by a dot. An in-memory target is 10515 and a disk target is 30448.
inline constexpr ErrorDef kCopyMemoryTableExists{10515, kCopyTableExistsText};
inline constexpr ErrorDef kCopyFieldObjectMissing{
    20297, "Cannot copy table \"%s\". Field object for field \"%s\" is not created."};
// Two strings joined by a dot, as in kCopyTableExistsText.
inline constexpr ErrorDef kCopyTableIntoItself{30447, "Cannot copy table '%s.%s' into it self"};
inline constexpr ErrorDef kCopyTableExists{30448, kCopyTableExistsText};
// Three strings: the two names joined by a dot, then the reason.
inline constexpr ErrorDef kCopyCreateTableFailed{30450, "Create table '%s.%s' error: '%s'"};

// The repair of a database file by a copy: the steps of the files (the path, then the system's
// reason as the OS layer words it).
inline constexpr ErrorDef kRepairRemoveCopy{30560, "Cannot remove the file '%s' left by an earlier repair. %s"};
// The path, then the system's reason in the words of the OS layer. The removal of an earlier copy
// is 30560 and the sync of the copy is 30561.
inline constexpr ErrorDef kRepairSyncCopy{30561, "Cannot write the repaired copy '%s' to disk. %s"};
inline constexpr ErrorDef kRepairKeepOriginal{30562, "Cannot keep the damaged database file as '%s'. %s"};
// Three strings: the copy's path, the path it replaces, and the reason.
inline constexpr ErrorDef kRepairReplace{30563, "Cannot put the repaired copy '%s' in place of '%s'. %s"};
inline constexpr ErrorDef kRepairSyncFolder{30564, "Cannot write the folder of '%s' to disk after the repair. %s"};
// Copying a database: the new file refused a write (its path, the system's reason).
inline constexpr ErrorDef kCopyNotWritten{30565, "Cannot write the database copy '%s'. %s"};
// The database file's path, then the reason.
inline constexpr ErrorDef kRepairSnapshot{30566, "Cannot copy the database file '%s' for its repair. %s"};

}  // namespace error
}  // namespace rk
