// Feeds arbitrary format texts and input texts to the date format reader and writer.
// Input: the format, a zero byte, then the text to read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/base/exception.h"
#include "engine/types/date_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string_view format = input.substr(0, split);
    const std::string_view text = split == std::string_view::npos ? input : input.substr(split + 1);
    try {
        const rk::DateFormatter formatter(format);
        formatter.outputLength();
        formatter.resultType();
        formatter.format(45306.5729);
        const rk::DateTime value = formatter.parse(text);
        formatter.format(value);
    } catch (const rk::Exception&) {
    }
    return 0;
}
