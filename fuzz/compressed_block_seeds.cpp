// Writes the seed corpus of compressed_block_fuzz: sound compressed buffers of every algorithm
// and stored BLOB values, so that the fuzzer starts inside the decoders instead of at their
// headers. Usage: compressed_block_seeds FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/compressed_blob_stream.h"
#include "engine/base/compression.h"
#include "engine/base/exception.h"
#include "engine/base/memory_stream.h"

namespace {

// Builds exactly `size` bytes of repetitive prose so that every algorithm has matches to find. The
// index walk i = i*7+3 (unsigned, so it may wrap) picks kWords[i % 17], and a period follows when
// i % 5 == 0. Trace: i=0 gives "the. ", i=3 gives "of ", i=24 gives "director ", i=171 gives "film
// ". The last word is then cut to fit.
std::vector<uint8_t> sampleText(size_t size) {
    static const char* const kWords[] = {"the",    "film", "story", "of",   "a",  "young", "director", "and",  "his",
                                         "family", "in",   "the",   "city", "at", "night", "comedy",   "drama"};
    std::string text;
    for (unsigned i = 0; text.size() < size; i = i * 7 + 3)
        text += std::string(kWords[i % 17]) + (i % 5 == 0 ? ". " : " ");
    text.resize(size);
    return {text.begin(), text.end()};
}

// A folder that cannot be opened throws here, and main turns that into exit code 1.
void save(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw rk::Exception(0, "cannot write a seed");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Appends `bytes` bytes of value, lowest first, which is the order the fuzzer's le() reads back.
// For example, 1000 in two bytes gives 0xE8, 0x03.
void le(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: compressed_block_seeds FOLDER\n");
        return 1;
    }
    const std::string folder = argv[1];
    try {
        const auto text = sampleText(3000);
        // The fuzzer maps target byte t (0..2) to algorithm t+1, so each seed stores algorithm-1
        // in byte 0.
        for (int algorithm = 1; algorithm <= 3; ++algorithm) {
            for (int mode : {1, 5, 9}) {
                rk::MemoryBlock packed;
                int64_t size = 0;
                if (!rk::compressBuffer(static_cast<rk::CompressionAlgorithm>(algorithm), mode, text, packed, size))
                    return 1;
                // Seed layout: the target byte, then the expected size 3000 in three bytes, then
                // the packed buffer from byte 4, which is where the fuzzer starts reading.
                std::vector<uint8_t> seed{static_cast<uint8_t>(algorithm - 1)};
                le(seed, static_cast<uint32_t>(text.size()), 3);
                seed.insert(seed.end(), packed.data(), packed.data() + size);
                save(folder + "/buffer-" + std::to_string(algorithm) + "-" + std::to_string(mode), seed);
            }
            // A value of three blocks of 1000 bytes.
            rk::MemoryStream under;
            // With a block size of 1000, the 2500 bytes written below fill blocks of 1000, 1000
            // and 500. The block count is read back from the stream after the write rather than
            // assumed.
            rk::BlobDescriptor descriptor;
            descriptor.algorithm = static_cast<rk::CompressionAlgorithm>(algorithm);
            descriptor.mode = 2;
            descriptor.blockSize = 1000;
            rk::CompressedBlobStream blob(under, descriptor, false, true);
            blob.write(text.data(), 2500);
            // Byte 0 = 3 selects the BLOB target. The algorithm byte survives the fuzzer's % 4,
            // and mode 2 also survives it.
            std::vector<uint8_t> seed{3, static_cast<uint8_t>(algorithm), 2};
            le(seed, 1000, 2);
            le(seed, static_cast<uint32_t>(blob.descriptor().blockCount), 2);
            // Byte 7 is zero, so AllowShortStream is off. Bytes 8-11 then carry the uncompressed
            // size, and the stored value follows from byte 12.
            seed.push_back(0);
            le(seed, 2500, 4);
            seed.insert(seed.end(), under.data(), under.data() + under.size());
            save(folder + "/blob-" + std::to_string(algorithm), seed);
        }
    } catch (const rk::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
