#include "engine/types/collation.h"

#include <unicode/locid.h>
#include <unicode/ucol.h>
#include <unicode/uiter.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/base/exception.h"

namespace rk {
namespace {

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

// The two master collators of the current locale; threads clone them.
struct MasterCollators {
    std::string locale;
    CollatorPtr sensitive;
    CollatorPtr insensitive;
};

std::mutex g_masterMutex;
std::shared_ptr<const MasterCollators> g_master;
std::atomic<uint64_t> g_generation{1};

CollatorPtr openCollator(const std::string& locale, UColAttributeValue strength, UErrorCode& status) {
    CollatorPtr collator(ucol_open(locale.c_str(), &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    ucol_setStrength(collator.get(), strength);
    ucol_setAttribute(collator.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    return U_SUCCESS(status) ? std::move(collator) : nullptr;
}

std::shared_ptr<const MasterCollators> makeMaster(std::string locale, const ErrorDef& failure) {
    if (locale.empty()) {
        locale = icu::Locale::getDefault().getName();
    }
    if (locale == "en_US_POSIX" || locale.rfind("en_US_POSIX@", 0) == 0 || locale == "c" || locale == "C") {
        locale.clear();  // root collation
    }
    auto master = std::make_shared<MasterCollators>();
    master->locale = locale;
    UErrorCode status = U_ZERO_ERROR;
    master->sensitive = openCollator(locale, UCOL_TERTIARY, status);
    master->insensitive = openCollator(locale, UCOL_SECONDARY, status);
    if (U_FAILURE(status)) {
        throw Exception(failure, static_cast<int>(status));
    }
    return master;
}

std::shared_ptr<const MasterCollators> master(const ErrorDef& failure) {
    std::lock_guard lock(g_masterMutex);
    if (!g_master) {
        g_master = makeMaster("", failure);
    }
    return g_master;
}

// This thread's clones of the master collators.
struct ThreadCollators {
    uint64_t generation = 0;
    CollatorPtr sensitive;
    CollatorPtr insensitive;
};

UCollator* threadCollator(bool caseInsensitive, const ErrorDef& failure) {
    thread_local ThreadCollators local;
    const uint64_t generation = g_generation.load(std::memory_order_acquire);
    if (local.generation != generation || !local.sensitive) {
        const auto source = master(failure);
        UErrorCode status = U_ZERO_ERROR;
        CollatorPtr sensitive(ucol_clone(source->sensitive.get(), &status));
        CollatorPtr insensitive(ucol_clone(source->insensitive.get(), &status));
        if (U_FAILURE(status)) {
            throw Exception(failure, static_cast<int>(status));
        }
        local.sensitive = std::move(sensitive);
        local.insensitive = std::move(insensitive);
        local.generation = generation;
    }
    return caseInsensitive ? local.insensitive.get() : local.sensitive.get();
}

int toSign(UCollationResult result) {
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

// Appends the sort key of `text` and its terminating zero byte to `out`.
void appendSortKey(std::string& out, std::u16string_view text, bool caseInsensitive, const ErrorDef& failure) {
    UCollator* collator = threadCollator(caseInsensitive, failure);
    const int32_t length = static_cast<int32_t>(text.size());
    // Most keys fit the buffer; otherwise the call tells the full size.
    uint8_t buffer[256];
    const int32_t size = ucol_getSortKey(collator, text.data(), length, buffer, static_cast<int32_t>(sizeof buffer));
    if (size <= 0) {
        throw Exception(failure, static_cast<int>(U_INTERNAL_PROGRAM_ERROR));
    }
    if (size <= static_cast<int32_t>(sizeof buffer)) {
        out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size));
        return;
    }
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(size));
    ucol_getSortKey(collator, text.data(), length, reinterpret_cast<uint8_t*>(out.data() + at), size);
}

// UTF-8 text as UTF-16 in `out`, ill-formed bytes as U+FFFD.
void convertUtf8(std::u16string& out, std::string_view text) {
    out.clear();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        if (bytes[i] < 0x80) {
            out += static_cast<char16_t>(bytes[i++]);
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            c = 0xFFFD;
        }
        if (U16_LENGTH(c) == 1) {
            out += static_cast<char16_t>(c);
        } else {
            out += static_cast<char16_t>(U16_LEAD(c));
            out += static_cast<char16_t>(U16_TRAIL(c));
        }
    }
}

// Reads the sort key of one text a part at a time, so that a comparison can stop early.
class SortKeyReader {
public:
    SortKeyReader(UCollator* collator, std::string_view text, const ErrorDef& failure)
        : m_collator(collator), m_failure(failure) {
        uiter_setUTF8(&m_iter, text.data(), static_cast<int32_t>(text.size()));
    }
    SortKeyReader(UCollator* collator, std::u16string_view text, const ErrorDef& failure)
        : m_collator(collator), m_failure(failure) {
        uiter_setString(&m_iter, text.data(), static_cast<int32_t>(text.size()));
    }

    // Writes up to `count` further bytes of the key to `out`; fewer at the end of the key.
    size_t read(uint8_t* out, size_t count) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t got =
            ucol_nextSortKeyPart(m_collator, &m_iter, m_state, out, static_cast<int32_t>(count), &status);
        if (U_FAILURE(status)) {
            throw Exception(m_failure, static_cast<int>(status));
        }
        return static_cast<size_t>(got);
    }

    // Appends up to `count` further bytes of the key to `out`; fewer at the end of the key.
    size_t read(std::string& out, size_t count) {
        const size_t at = out.size();
        out.resize(at + count);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t got = ucol_nextSortKeyPart(m_collator, &m_iter, m_state, reinterpret_cast<uint8_t*>(&out[at]),
                                                 static_cast<int32_t>(count), &status);
        if (U_FAILURE(status)) {
            throw Exception(m_failure, static_cast<int>(status));
        }
        out.resize(at + static_cast<size_t>(got));
        return static_cast<size_t>(got);
    }

private:
    UCollator* m_collator;
    const ErrorDef& m_failure;
    UCharIterator m_iter{};
    uint32_t m_state[2] = {0, 0};
};

// Byte 1 ends the first (base letter) level of a sort key; it never occurs inside a level.
constexpr char kLevelSeparator = 1;

template <typename View>
int collatePrefixOf(View text, View key, bool caseInsensitive, const ErrorDef& failure) {
    UCollator* collator = threadCollator(caseInsensitive, failure);
    // The key's first level: the base letters, without accents or case.
    std::string prefix;
    SortKeyReader keyReader(collator, key, failure);
    constexpr size_t kPiece = 32;
    size_t scanned = 0;
    while (true) {
        const size_t got = keyReader.read(prefix, kPiece);
        const size_t separator = prefix.find(kLevelSeparator, scanned);
        if (separator != std::string::npos) {
            prefix.resize(separator);
            break;
        }
        if (got < kPiece) {
            break;
        }
        scanned = prefix.size();
    }
    // Every sort key that begins with the prefix belongs to the run; any other one is ordered
    // against the run by its first bytes alone.
    std::string head;
    SortKeyReader(collator, text, failure).read(head, prefix.size());
    const int order = std::memcmp(head.data(), prefix.data(), head.size());
    if (order != 0) {
        return order < 0 ? -1 : 1;
    }
    return head.size() < prefix.size() ? -1 : 0;
}

// The base letters of a text, a piece at a time: the first level of its sort key.
class BaseLetters {
public:
    BaseLetters(UCollator* collator, auto text, const ErrorDef& failure) : m_reader(collator, text, failure) {}

    static constexpr size_t kPiece = 32;
    // The next bytes of the first level, at most kPiece; sets `ended` once the level is complete.
    size_t next(uint8_t* out, bool& ended) {
        const size_t got = m_reader.read(out, kPiece);
        const auto* separator = static_cast<const uint8_t*>(std::memchr(out, kLevelSeparator, got));
        ended = separator != nullptr || got < kPiece;
        return separator != nullptr ? static_cast<size_t>(separator - out) : got;
    }

private:
    SortKeyReader m_reader;
};

// One text's base letters begin with the other's exactly when the shorter run of base letters
// is where the longer one starts (the run of a text never holds the level separator, so
// collatePrefixOf() finds the same).
template <typename View>
bool oneStartsWithOtherOf(View a, View b, const ErrorDef& failure) {
    UCollator* collator = threadCollator(false, failure);
    BaseLetters lettersA(collator, a, failure);
    BaseLetters lettersB(collator, b, failure);
    uint8_t pieceA[BaseLetters::kPiece];
    uint8_t pieceB[BaseLetters::kPiece];
    for (;;) {
        bool endedA = false;
        bool endedB = false;
        const size_t lengthA = lettersA.next(pieceA, endedA);
        const size_t lengthB = lettersB.next(pieceB, endedB);
        if (std::memcmp(pieceA, pieceB, std::min(lengthA, lengthB)) != 0) {
            return false;
        }
        // Both pieces are whole unless a level ended in them; the shorter one then ended.
        if (endedA || endedB) {
            return true;
        }
    }
}

template <typename Convert>
std::u16string mapCase(std::u16string_view text, Convert convert) {
    std::u16string out(text.size() + 8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const char* locale = icu::Locale::getDefault().getName();
    int32_t length = convert(out.data(), static_cast<int32_t>(out.size()), text.data(),
                             static_cast<int32_t>(text.size()), locale, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<size_t>(length), u'\0');
        status = U_ZERO_ERROR;
        length = convert(out.data(), length, text.data(), static_cast<int32_t>(text.size()), locale, &status);
    }
    if (U_FAILURE(status)) {
        return std::u16string(text);
    }
    out.resize(static_cast<size_t>(length));
    return out;
}

}  // namespace

int collateText(std::string_view a, std::string_view b, bool caseInsensitive) {
    UCollator* collator = threadCollator(caseInsensitive, error::kCollationFailed);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                     static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) {
        throw Exception(error::kCollationFailed, static_cast<int>(status));
    }
    return toSign(result);
}

int collateWideText(std::u16string_view a, std::u16string_view b, bool caseInsensitive) {
    UCollator* collator = threadCollator(caseInsensitive, error::kWideCollationFailed);
    return toSign(
        ucol_strcoll(collator, a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size())));
}

void appendCollationSortKey(std::string& out, std::u16string_view text, bool caseInsensitive) {
    appendSortKey(out, text, caseInsensitive, error::kWideCollationFailed);
}

void appendCollationSortKey(std::string& out, std::string_view text, bool caseInsensitive) {
    thread_local std::u16string wide;
    convertUtf8(wide, text);
    appendSortKey(out, wide, caseInsensitive, error::kCollationFailed);
}

std::string collationSortKey(std::u16string_view text, bool caseInsensitive) {
    std::string key;
    appendCollationSortKey(key, text, caseInsensitive);
    key.pop_back();
    return key;
}

std::string collationSortKey(std::string_view text, bool caseInsensitive) {
    std::string key;
    appendCollationSortKey(key, text, caseInsensitive);
    key.pop_back();
    return key;
}

int collateTextPrefix(std::string_view text, std::string_view key, bool caseInsensitive) {
    return collatePrefixOf(text, key, caseInsensitive, error::kCollationFailed);
}

int collateWideTextPrefix(std::u16string_view text, std::u16string_view key, bool caseInsensitive) {
    return collatePrefixOf(text, key, caseInsensitive, error::kWideCollationFailed);
}

bool oneStartsWithOther(std::string_view a, std::string_view b) {
    return oneStartsWithOtherOf(a, b, error::kCollationFailed);
}

bool oneStartsWithOther(std::u16string_view a, std::u16string_view b) {
    return oneStartsWithOtherOf(a, b, error::kWideCollationFailed);
}

std::u16string wideUpperCase(std::u16string_view text) {
    return mapCase(text, u_strToUpper);
}

std::u16string wideLowerCase(std::u16string_view text) {
    return mapCase(text, u_strToLower);
}

namespace {

// Whether ASCII letters change case as plain ASCII in the default locale: not so in Turkish and
// Azeri, whose i and I have dotted and dotless partners.
bool plainAsciiCase() {
    const char* language = icu::Locale::getDefault().getLanguage();
    return std::strcmp(language, "tr") != 0 && std::strcmp(language, "az") != 0;
}

// `text` with its ASCII letters mapped by `map`; nothing when it holds another character (or the
// locale maps ASCII letters otherwise), which ICU then maps.
template <typename Map>
std::optional<std::string> asciiMapped(std::string_view text, Map map) {
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) ||
        !plainAsciiCase()) {
        return std::nullopt;
    }
    std::string out(text);
    for (char& c : out) {
        c = map(c);
    }
    return out;
}

}  // namespace

std::string upperCase(std::string_view text) {
    if (auto ascii = asciiMapped(text, [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; })) {
        return std::move(*ascii);
    }
    return utf16ToUtf8(wideUpperCase(utf8ToUtf16(text)));
}

std::string lowerCase(std::string_view text) {
    if (auto ascii = asciiMapped(text, [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; })) {
        return std::move(*ascii);
    }
    return utf16ToUtf8(wideLowerCase(utf8ToUtf16(text)));
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    convertUtf8(out, text);
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    const int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(text.data(), i, length, c);
        if (U_IS_SURROGATE(c)) {
            c = 0xFFFD;
        }
        uint8_t buffer[4];
        int32_t size = 0;
        U8_APPEND_UNSAFE(buffer, size, c);
        out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size));
    }
    return out;
}

size_t utf8PrefixLength(std::string_view text, size_t maxBytes) {
    if (maxBytes >= text.size()) {
        return text.size();
    }
    // Step back over continuation bytes to the start of the character that would be cut.
    size_t end = maxBytes;
    while (end > 0 && maxBytes - end < 3 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return end;
}

size_t utf8CharactersLength(std::string_view text, size_t count) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    for (; count > 0 && i < length; --count) {
        U8_FWD_1(bytes, i, length);
    }
    return static_cast<size_t>(i);
}

size_t utf16CharactersLength(std::u16string_view text, size_t count) {
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    for (; count > 0 && i < length; --count) {
        U16_FWD_1(text.data(), i, length);
    }
    return static_cast<size_t>(i);
}

size_t utf16PrefixLength(std::u16string_view text, size_t maxUnits) {
    if (maxUnits >= text.size()) {
        return text.size();
    }
    if (maxUnits > 0 && U16_IS_LEAD(text[maxUnits - 1]) && U16_IS_TRAIL(text[maxUnits])) {
        return maxUnits - 1;
    }
    return maxUnits;
}

std::string collationLocale() {
    return master(error::kCollationFailed)->locale;
}

void setCollationLocale(const std::string& localeId) {
    auto fresh = makeMaster(localeId, error::kCollationFailed);
    std::lock_guard lock(g_masterMutex);
    g_master = std::move(fresh);
    g_generation.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace rk
