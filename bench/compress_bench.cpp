// Compression workloads: compressBuffer / decompressBuffer of every algorithm and mode over the
// same generated text, as memo fields and BLOB blocks would use them.
//
// The corpus is made here, deterministically: 400 catalogue summaries of 300 to 2000 bytes (each
// compressed as a buffer of its own, as a memo value is) and one text of 3 MiB cut into the BLOB
// stream's default blocks of the mode (as a long value is stored). The benchmarks are named
// compress/<ALGO>/<MODE>/pack and compress/<ALGO>/<MODE>/unpack, so --benchmark_filter=compress
// runs them alone. There is no SQLite side: SQLite stores values as they are.
#include "compress_bench.h"

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/base/compressed_blob_stream.h"
#include "engine/base/compression.h"
#include "summary_text.h"

namespace rk::bench {
namespace {

// --- The corpus -----------------------------------------------------------------------------------

struct Corpus {
    // summaryBytes is the sum of the summary sizes, so corpusBytes() is that sum plus the 3 MiB
    // text.
    std::vector<std::string> summaries;
    std::string large;
    int64_t summaryBytes = 0;
};

const Corpus& corpus() {
    // Built once on first use from a fixed seed, so every run and every benchmark compresses the
    // same bytes; 300 + generator() % 1701 gives lengths from 300 to 2000.
    static const Corpus c = [] {
        Corpus made;
        std::mt19937 generator(20261215);
        for (int i = 0; i < 400; ++i) {
            made.summaries.push_back(summaryText(generator, 300 + generator() % 1701));
            made.summaryBytes += static_cast<int64_t>(made.summaries.back().size());
        }
        // 3u << 20 is 3 145 728 bytes; summaries joined by blank lines are appended until at least
        // that much, then the text is cut to exactly that size.
        while (made.large.size() < 3u << 20) {
            made.large += summaryText(generator, 300 + generator() % 1701);
            made.large += "\n\n";
        }
        made.large.resize(3u << 20);
        return made;
    }();
    return c;
}

// The pieces one mode compresses: every summary, and the large text in the mode's BLOB blocks.
std::vector<std::span<const uint8_t>> piecesOf(int mode) {
    const Corpus& c = corpus();
    std::vector<std::span<const uint8_t>> pieces;
    for (const std::string& s : c.summaries)
        pieces.emplace_back(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    // The last block takes what remains through std::min; with 64 KiB blocks the 3 MiB text would
    // give 48 pieces. The spans point into the static corpus, so they stay valid.
    const size_t block = static_cast<size_t>(CompressedBlobStream::defaultBlockSize(static_cast<uint8_t>(mode)));
    for (size_t at = 0; at < c.large.size(); at += block)
        pieces.emplace_back(reinterpret_cast<const uint8_t*>(c.large.data()) + at,
                            std::min(block, c.large.size() - at));
    return pieces;
}

int64_t corpusBytes() {
    return corpus().summaryBytes + static_cast<int64_t>(corpus().large.size());
}

// --- Measurements ---------------------------------------------------------------------------------

struct Measured {
    int64_t packedBytes = 0;
    std::vector<double> packSeconds;  // per iteration, one entry per repetition
    std::vector<double> unpackSeconds;
};

// Results keyed by (algorithm, mode), gathered across benchmark runs for printCompressionLines();
// each repetition appends one time.
std::map<std::pair<int, int>, Measured>& measured() {
    static std::map<std::pair<int, int>, Measured> results;
    return results;
}

struct Packed {
    std::vector<MemoryBlock> blocks;
    std::vector<int64_t> sizes;
    int64_t total = 0;
};

// Each piece is compressed on its own into its own block, and sizes[i] is the output length in
// blocks[i]; a failing piece throws, and the workspace is reused for every piece.
Packed pack(CompressionAlgorithm algorithm, int mode, const std::vector<std::span<const uint8_t>>& pieces,
            CompressionWorkspace& workspace) {
    Packed packed;
    for (const auto& piece : pieces) {
        MemoryBlock out;
        int64_t size = 0;
        if (!compressBuffer(algorithm, mode, piece, out, size, &workspace))
            throw std::runtime_error("compressBuffer failed");
        packed.total += size;
        packed.blocks.push_back(std::move(out));
        packed.sizes.push_back(size);
    }
    return packed;
}

void packBench(benchmark::State& state, CompressionAlgorithm algorithm, int mode) {
    guarded(state, [&] {
        const auto pieces = piecesOf(mode);
        CompressionWorkspace workspace;
        int64_t packedBytes = 0;
        // Timed with its own clock around the loop, giving seconds per iteration; the max with 1
        // avoids dividing by zero iterations.
        const auto start = Clock::now();
        int64_t iterations = 0;
        for (auto _ : state) {
            packedBytes = pack(algorithm, mode, pieces, workspace).total;
            ++iterations;
        }
        Measured& m = measured()[{static_cast<int>(algorithm), mode}];
        m.packedBytes = packedBytes;
        m.packSeconds.push_back(secondsSince(start) / static_cast<double>(std::max<int64_t>(iterations, 1)));
        state.SetBytesProcessed(state.iterations() * corpusBytes());
        // The ratio is corpus bytes over packed bytes, so 5 MiB packed into 1 MiB gives 5.
        state.counters["ratio"] = static_cast<double>(corpusBytes()) / static_cast<double>(packedBytes);
    });
}

void unpackBench(benchmark::State& state, CompressionAlgorithm algorithm, int mode) {
    guarded(state, [&] {
        const auto pieces = piecesOf(mode);
        CompressionWorkspace workspace;
        // Compressed once outside the timing, so the timed loop measures decompression only.
        const Packed packed = pack(algorithm, mode, pieces, workspace);
        // Checked once, outside the timing: every piece comes back as it was.
        for (size_t i = 0; i < pieces.size(); ++i) {
            MemoryBlock out;
            int64_t size = 0;
            if (!decompressBuffer(algorithm, {packed.blocks[i].data(), static_cast<size_t>(packed.sizes[i])},
                                  static_cast<int64_t>(pieces[i].size()), out, size, &workspace) ||
                size != static_cast<int64_t>(pieces[i].size()) ||
                !std::equal(pieces[i].begin(), pieces[i].end(), out.data()))
                throw std::runtime_error("a piece did not come back as it was");
        }
        const auto start = Clock::now();
        int64_t iterations = 0;
        for (auto _ : state) {
            for (size_t i = 0; i < pieces.size(); ++i) {
                MemoryBlock out;
                int64_t size = 0;
                // The result is not checked inside the loop; DoNotOptimize keeps the output from
                // being optimised away.
                decompressBuffer(algorithm, {packed.blocks[i].data(), static_cast<size_t>(packed.sizes[i])},
                                 static_cast<int64_t>(pieces[i].size()), out, size, &workspace);
                benchmark::DoNotOptimize(out.data());
            }
            ++iterations;
        }
        Measured& m = measured()[{static_cast<int>(algorithm), mode}];
        m.packedBytes = packed.total;
        m.unpackSeconds.push_back(secondsSince(start) / static_cast<double>(std::max<int64_t>(iterations, 1)));
        state.SetBytesProcessed(state.iterations() * corpusBytes());
    });
}

// Sorts a copy; with an even count it takes the upper middle value, so {1, 2, 3, 4} gives 3, and
// no values give 0.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

void registerCompressBenchmarks() {
    // Registers a pack and an unpack benchmark for every algorithm and each mode from 1 to
    // kMaxCompressionMode.
    for (const auto algorithm : {CompressionAlgorithm::Zlib, CompressionAlgorithm::Bzip, CompressionAlgorithm::Ppm}) {
        for (int mode = 1; mode <= kMaxCompressionMode; ++mode) {
            const std::string name =
                "compress/" + std::string(compressionAlgorithmName(algorithm)) + "/" + std::to_string(mode);
            benchmark::RegisterBenchmark((name + "/pack").c_str(), packBench, algorithm, mode)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.1);
            benchmark::RegisterBenchmark((name + "/unpack").c_str(), unpackBench, algorithm, mode)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.1);
        }
    }
}

void printCompressionLines(std::ostream& out) {
    // Prints nothing when no compression benchmark ran, for instance when a filter left them out.
    if (measured().empty())
        return;
    // Speeds are the corpus size in MiB divided by the median seconds per iteration; a zero time
    // or packed size prints 0.
    const double megabytes = static_cast<double>(corpusBytes()) / (1024.0 * 1024.0);
    out << "\nCompression of " << corpus().summaries.size() << " summaries (" << corpus().summaryBytes
        << " bytes) and a text of " << corpus().large.size() << " bytes in the mode's BLOB blocks:\n";
    for (const auto& [key, m] : measured()) {
        const double pack = median(m.packSeconds);
        const double unpack = median(m.unpackSeconds);
        out << "compress " << compressionAlgorithmName(static_cast<CompressionAlgorithm>(key.first)) << " "
            << key.second << ": ratio " << std::fixed << std::setprecision(2)
            << (m.packedBytes > 0 ? static_cast<double>(corpusBytes()) / static_cast<double>(m.packedBytes) : 0.0)
            << ", compress " << std::setprecision(1) << (pack > 0 ? megabytes / pack : 0.0) << " MB/s, decompress "
            << (unpack > 0 ? megabytes / unpack : 0.0) << " MB/s\n";
    }
    // Clears the fixed format set above so later output on the stream is not forced into it.
    out.unsetf(std::ios::floatfield);
}

}  // namespace rk::bench
