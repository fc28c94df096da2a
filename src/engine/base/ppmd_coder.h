// The PPM compressor of the engine's buffer compression (algorithm 3): PPMd variant G over a
// range coder, one whole buffer at a time.
//
// A compressed buffer is a 4-byte little-endian info word followed by the coded bytes, which end
// with the range coder's 4 flush bytes. The info word holds the model's parameters: bits 0-3 the
// model order - 1, bits 4-11 the memory in MiB - 1, bits 12-15 the variant, 6 ('G' - 'A'), and the
// bits above are 0; other variants are refused. After the last byte an end marker is coded, so the decoder knows where
// the data ends whatever size it was told to expect.
//
// Each call builds its own model, in the memory of a Workspace that the caller owns: a caller
// that codes many buffers (a BLOB's blocks) keeps one workspace so that the model's memory (up to
// 100 MiB) is not taken and given back for every buffer. Calls with different workspaces share
// nothing and may run on several threads at once.
#pragma once

#include <cstdint>
#include <span>

#include "engine/base/memory_manager.h"

namespace rk::ppmd {

struct Parameters {
    int order;      // 2..16
    int memoryMiB;  // 1..256
};

// The memory of the model between calls. Not thread-safe: one call at a time.
struct Workspace {
    MemoryBlock arena;
};

inline constexpr int kVariant = 6;  // variant G
inline constexpr int kInfoWordSize = 4;

// The parameters of compression mode 1..9 (out-of-range modes are clamped).
Parameters parametersOfMode(int mode);

uint32_t infoWord(Parameters parameters);
// The parameters of an info word; false for another variant or bits set above it.
bool parseInfoWord(uint32_t word, Parameters& parameters);

// Compresses `input` into `output`; returns the bytes written, or -1 when they do not fit (or the
// model failed).
int64_t compress(Parameters parameters, std::span<const uint8_t> input, std::span<uint8_t> output,
                 Workspace& workspace);
// Decompresses `input` into `output`, which must have room for all of it; returns the bytes
// produced, or -1 for a refused info word, damaged or truncated input, or more bytes than `output`
// holds.
int64_t decompress(std::span<const uint8_t> input, std::span<uint8_t> output, Workspace& workspace);

}  // namespace rk::ppmd
