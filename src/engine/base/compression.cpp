#include "engine/base/compression.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <climits>

#include "engine/base/ppmd_coder.h"

namespace rk {
namespace {

// The first output buffer of deflate and bzip2: the input and a tenth more, rounded to 256 bytes;
// it grows by 256 bytes whenever the compressor fills it.
constexpr int64_t kOutputStep = 256;

int64_t firstOutputSize(int64_t inputSize) {
    return (inputSize + inputSize / 10 + 267) / kOutputStep * kOutputStep;
}

// Zlib and bzip2 count in unsigned int: larger buffers are refused.
constexpr int64_t kMaxLibraryBuffer = INT_MAX;

bool fail(MemoryBlock& output, int64_t& outputSize) {
    output = MemoryBlock();
    outputSize = 0;
    return false;
}

// Each thread keeps one deflate state between calls, set up for the last level it used. Setting
// a state up takes about 256 KiB for the usual levels; taking that much and giving it back for
// every memo value made the C library grow and shrink its heap at each call (a system call and
// page faults every time). deflateReset() gives exactly the output of a new state.
class DeflateState {
public:
    DeflateState() = default;
    ~DeflateState() { release(); }
    DeflateState(const DeflateState&) = delete;
    DeflateState& operator=(const DeflateState&) = delete;

    // The thread's stream, ready to compress a new buffer at `level`; null when zlib refuses.
    z_stream* acquire(int level) {
        if (m_ready && m_level == level && deflateReset(&m_stream) == Z_OK)
            return &m_stream;
        release();
        m_stream = z_stream{};
        if (deflateInit(&m_stream, level) != Z_OK)
            return nullptr;
        m_ready = true;
        m_level = level;
        return &m_stream;
    }

private:
    void release() {
        if (m_ready)
            deflateEnd(&m_stream);
        m_ready = false;
    }

    z_stream m_stream{};
    bool m_ready = false;
    int m_level = 0;
};

bool deflateBuffer(int level, std::span<const uint8_t> input, MemoryBlock& output, int64_t& outputSize) {
    thread_local DeflateState state;
    z_stream* const deflating = state.acquire(level);
    if (deflating == nullptr)
        return false;
    z_stream& stream = *deflating;
    MemoryBlock buffer(firstOutputSize(static_cast<int64_t>(input.size())), false);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    int result = Z_OK;
    for (;;) {
        result = deflate(&stream, Z_FINISH);
        if (result != Z_OK && result != Z_BUF_ERROR)
            break;
        // The buffer is full: grow it by one step and go on.
        if (buffer.size() + kOutputStep > kMaxLibraryBuffer) {
            result = Z_MEM_ERROR;
            break;
        }
        buffer.resize(buffer.size() + kOutputStep);
        stream.next_out = buffer.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(buffer.size() - static_cast<int64_t>(stream.total_out));
    }
    const int64_t produced = static_cast<int64_t>(stream.total_out);
    stream.next_in = nullptr;
    stream.next_out = nullptr;
    if (result != Z_STREAM_END)
        return false;
    output = std::move(buffer);
    outputSize = produced;
    return true;
}

// The output buffer of a decompression starts at a few times the input and doubles as the
// decoder fills it, never beyond `expectedSize`: a size claimed by a damaged header costs memory
// only as far as the input really decodes.
int64_t firstDecodeSize(int64_t inputSize, int64_t expectedSize) {
    return std::min(expectedSize, std::max<int64_t>(inputSize * 4, 65536));
}

int64_t nextDecodeSize(int64_t size, int64_t expectedSize) {
    return std::min(expectedSize, size * 2);
}

bool inflateBuffer(std::span<const uint8_t> input, int64_t expectedSize, MemoryBlock& output, int64_t& outputSize) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    MemoryBlock buffer(firstDecodeSize(static_cast<int64_t>(input.size()), expectedSize), false);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    int64_t produced = 0;
    int result = Z_OK;
    for (;;) {
        stream.next_out = buffer.data() + produced;
        stream.avail_out = static_cast<uInt>(buffer.size() - produced);
        const uInt before = stream.avail_out;
        // All the input is there: the stream ends inside it (Z_STREAM_END), needs more room
        // (Z_BUF_ERROR with the output full), or is damaged or truncated.
        result = inflate(&stream, Z_FINISH);
        produced += before - stream.avail_out;
        if (result == Z_STREAM_END || stream.avail_out != 0 || buffer.size() >= expectedSize)
            break;
        buffer.resize(nextDecodeSize(buffer.size(), expectedSize));
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        return false;
    output = std::move(buffer);
    outputSize = produced;
    return true;
}

bool bzipBuffer(int blockSize, std::span<const uint8_t> input, MemoryBlock& output, int64_t& outputSize) {
    bz_stream stream{};
    if (BZ2_bzCompressInit(&stream, blockSize, 0, 0) != BZ_OK)
        return false;
    MemoryBlock buffer(firstOutputSize(static_cast<int64_t>(input.size())), false);
    stream.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(input.data()));
    stream.avail_in = static_cast<unsigned>(input.size());
    int64_t produced = 0;
    int result = BZ_OK;
    for (;;) {
        stream.next_out = reinterpret_cast<char*>(buffer.data() + produced);
        stream.avail_out = static_cast<unsigned>(buffer.size() - produced);
        const unsigned before = stream.avail_out;
        result = BZ2_bzCompress(&stream, BZ_FINISH);
        produced += before - stream.avail_out;
        if (result != BZ_FINISH_OK)
            break;
        if (buffer.size() + kOutputStep > kMaxLibraryBuffer) {
            result = BZ_MEM_ERROR;
            break;
        }
        buffer.resize(buffer.size() + kOutputStep);
    }
    BZ2_bzCompressEnd(&stream);
    if (result != BZ_STREAM_END)
        return false;
    output = std::move(buffer);
    outputSize = produced;
    return true;
}

bool bunzipBuffer(std::span<const uint8_t> input, int64_t expectedSize, MemoryBlock& output, int64_t& outputSize) {
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        return false;
    MemoryBlock buffer(firstDecodeSize(static_cast<int64_t>(input.size()), expectedSize), false);
    stream.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(input.data()));
    stream.avail_in = static_cast<unsigned>(input.size());
    int64_t produced = 0;
    int result = BZ_OK;
    for (;;) {
        stream.next_out = reinterpret_cast<char*>(buffer.data() + produced);
        stream.avail_out = static_cast<unsigned>(buffer.size() - produced);
        const unsigned before = stream.avail_out;
        result = BZ2_bzDecompress(&stream);
        produced += before - stream.avail_out;
        if (result != BZ_OK)
            break;
        if (stream.avail_out != 0) {
            // Every input byte was taken and the output has room: the input is truncated.
            result = BZ_UNEXPECTED_EOF;
            break;
        }
        if (buffer.size() >= expectedSize)
            break;  // more than expected
        buffer.resize(nextDecodeSize(buffer.size(), expectedSize));
    }
    BZ2_bzDecompressEnd(&stream);
    if (result != BZ_STREAM_END)
        return false;
    output = std::move(buffer);
    outputSize = produced;
    return true;
}

bool ppmBuffer(int mode, std::span<const uint8_t> input, MemoryBlock& output, int64_t& outputSize,
               ppmd::Workspace& workspace) {
    // Room for the input and a twentieth more: text and most data fit; what does not is refused.
    const int64_t n = static_cast<int64_t>(input.size());
    MemoryBlock buffer(n + n / 20 + 50, false);
    const int64_t produced = ppmd::compress(ppmd::parametersOfMode(mode), input, buffer.bytes(), workspace);
    if (produced <= 0)
        return false;
    output = std::move(buffer);
    outputSize = produced;
    return true;
}

bool unppmBuffer(std::span<const uint8_t> input, int64_t expectedSize, MemoryBlock& output, int64_t& outputSize,
                 ppmd::Workspace& workspace) {
    MemoryBlock buffer(expectedSize, false);
    const int64_t produced = ppmd::decompress(input, buffer.bytes(), workspace);
    if (produced <= 0)
        return false;
    output = std::move(buffer);
    outputSize = produced;
    return true;
}

}  // namespace

std::string_view compressionAlgorithmName(CompressionAlgorithm algorithm) {
    switch (algorithm) {
        case CompressionAlgorithm::None:
            return "NONE";
        case CompressionAlgorithm::Zlib:
            return "ZLIB";
        case CompressionAlgorithm::Bzip:
            return "BZIP";
        case CompressionAlgorithm::Ppm:
            return "PPM";
    }
    return {};
}

std::optional<CompressionAlgorithm> compressionAlgorithmFromName(std::string_view name) {
    for (uint8_t id = 0; id <= static_cast<uint8_t>(CompressionAlgorithm::Ppm); ++id) {
        const std::string_view known = compressionAlgorithmName(static_cast<CompressionAlgorithm>(id));
        if (known.size() == name.size() && std::equal(known.begin(), known.end(), name.begin(), [](char a, char b) {
                return a == (b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : b);
            }))
            return static_cast<CompressionAlgorithm>(id);
    }
    return std::nullopt;
}

namespace {

// Runs `coder` on the caller's PPM model memory, or on memory of its own for this one call.
template <typename Coder>
bool withPpmWorkspace(CompressionWorkspace* workspace, Coder&& coder) {
    if (workspace)
        return coder(workspace->ppm());
    ppmd::Workspace own;
    return coder(own);
}

}  // namespace

CompressionWorkspace::CompressionWorkspace() : m_ppm(std::make_unique<ppmd::Workspace>()) {}
CompressionWorkspace::~CompressionWorkspace() = default;

bool compressBuffer(CompressionAlgorithm algorithm, int mode, std::span<const uint8_t> input, MemoryBlock& output,
                    int64_t& outputSize, CompressionWorkspace* workspace) {
    output = MemoryBlock();
    outputSize = 0;
    if (input.empty() || static_cast<int64_t>(input.size()) >= kMaxLibraryBuffer / 2)
        return false;
    const int clamped = std::clamp(mode, 1, kMaxCompressionMode);
    bool done = false;
    try {
        switch (algorithm) {
            case CompressionAlgorithm::Zlib:
                done = deflateBuffer(std::clamp(mode, 0, kMaxCompressionMode), input, output, outputSize);
                break;
            case CompressionAlgorithm::Bzip:
                done = bzipBuffer(clamped, input, output, outputSize);
                break;
            case CompressionAlgorithm::Ppm:
                done = withPpmWorkspace(workspace, [&](ppmd::Workspace& ppm) {
                    return ppmBuffer(clamped, input, output, outputSize, ppm);
                });
                break;
            default:
                break;
        }
    } catch (...) {
        // An allocation the memory manager refused is a failure of the compressor like any other.
        done = false;
    }
    if (!done || outputSize <= 0)
        return fail(output, outputSize);
    return true;
}

bool decompressBuffer(CompressionAlgorithm algorithm, std::span<const uint8_t> input, int64_t expectedSize,
                      MemoryBlock& output, int64_t& outputSize, CompressionWorkspace* workspace) {
    output = MemoryBlock();
    outputSize = 0;
    if (input.empty() || expectedSize <= 0 || expectedSize >= kMaxLibraryBuffer ||
        static_cast<int64_t>(input.size()) >= kMaxLibraryBuffer)
        return false;
    bool done = false;
    try {
        switch (algorithm) {
            case CompressionAlgorithm::Zlib:
                done = inflateBuffer(input, expectedSize, output, outputSize);
                break;
            case CompressionAlgorithm::Bzip:
                done = bunzipBuffer(input, expectedSize, output, outputSize);
                break;
            case CompressionAlgorithm::Ppm:
                done = withPpmWorkspace(workspace, [&](ppmd::Workspace& ppm) {
                    return unppmBuffer(input, expectedSize, output, outputSize, ppm);
                });
                break;
            default:
                break;
        }
    } catch (...) {
        done = false;
    }
    if (!done || outputSize <= 0)
        return fail(output, outputSize);
    return true;
}

}  // namespace rk
