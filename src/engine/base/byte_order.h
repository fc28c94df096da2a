// Little-endian loads and stores of the integers and floats kept in engine files.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace rk {

// Copies sizeof(T) bytes, least significant first, through memcpy, so the source needs no
// alignment; only on big-endian hosts are the copied bytes reversed.
template <typename T>
requires std::is_arithmetic_v<T> T loadLE(const void* source) {
    T value;
    std::memcpy(&value, source, sizeof value);
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
        auto* bytes = reinterpret_cast<uint8_t*>(&value);
        for (size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    }
    return value;
}

// Mirror of loadLE: reverses the local copy of value on big-endian hosts, then writes its
// sizeof(T) bytes to target.
template <typename T>
requires std::is_arithmetic_v<T>
void storeLE(void* target, T value) {
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
        auto* bytes = reinterpret_cast<uint8_t*>(&value);
        for (size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    }
    std::memcpy(target, &value, sizeof value);
}

}  // namespace rk
