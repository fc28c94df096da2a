// Buffer compression: one whole buffer in, one whole buffer out, with the engine's algorithms.
//
// Used by the compressed BLOB stream (one call per block) and by the internal files. Every
// algorithm takes a mode of 1 to 9 (see CompressionAlgorithm); decompression is always bounded
// by the size the caller expects, so damaged input can neither make a buffer larger than that
// nor make the decoder run past its input. Failures are reported by the result, never thrown:
// the caller turns them into its own error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "engine/base/memory_manager.h"

namespace rk {

// Stored as one byte in field definitions and BLOB descriptors.
enum class CompressionAlgorithm : uint8_t {
    None = 0,  // no compression
    Zlib = 1,  // deflate in the zlib format; the mode is the zlib level (0 to 9)
    Bzip = 2,  // a bzip2 stream; the mode is the block size in units of 100 000 bytes
    Ppm = 3,   // PPMd variant G with a range coder; the mode picks model order and memory
};

inline constexpr int kMaxCompressionMode = 9;

namespace ppmd {
struct Workspace;
}

// Memory a compressor keeps between calls (the PPM model's, up to 100 MiB). A caller that
// compresses or decompresses many buffers owns one and passes it to every call; without one, each
// call takes the memory it needs and gives it back. Not thread-safe: one call at a time.
class CompressionWorkspace {
public:
    CompressionWorkspace();
    ~CompressionWorkspace();
    CompressionWorkspace(const CompressionWorkspace&) = delete;
    CompressionWorkspace& operator=(const CompressionWorkspace&) = delete;

    ppmd::Workspace& ppm() { return *m_ppm; }

private:
    std::unique_ptr<ppmd::Workspace> m_ppm;
};

// "NONE", "ZLIB", "BZIP", "PPM"; empty for an unknown id.
std::string_view compressionAlgorithmName(CompressionAlgorithm algorithm);
// The algorithm of a name as used in SQL (ASCII case ignored).
std::optional<CompressionAlgorithm> compressionAlgorithmFromName(std::string_view name);

// Compresses `input` into `output` (a new block, of which the first `outputSize` bytes count).
// False for CompressionAlgorithm::None or an unknown id, for an empty input, on any failure of
// the compressor and when nothing was produced; `output` is then empty and `outputSize` 0.
// Modes outside 1..9 are brought into that range (0 stays 0 for zlib, where it means storing).
// Each thread keeps its zlib compression state (about 256 KiB) from one call to the next.
bool compressBuffer(CompressionAlgorithm algorithm, int mode, std::span<const uint8_t> input, MemoryBlock& output,
                    int64_t& outputSize, CompressionWorkspace* workspace = nullptr);

// Decompresses `input`, which must decode to at most `expectedSize` bytes (above 0), into
// `output`; `outputSize` receives the bytes produced, which the caller compares with what it
// expects. False for None or an unknown id, an empty input, damaged or truncated input, input
// that would decode to more than `expectedSize` bytes and an empty result.
bool decompressBuffer(CompressionAlgorithm algorithm, std::span<const uint8_t> input, int64_t expectedSize,
                      MemoryBlock& output, int64_t& outputSize, CompressionWorkspace* workspace = nullptr);

}  // namespace rk
