// The context model of the PPM compressor (PPMd, variant G): predicts each byte from the bytes
// before it, in contexts of up to `maxOrder` bytes, and drives a range coder with the predictions.
//
// Contexts form a tree through their suffix links (a context's suffix is the same context one
// byte shorter); each holds the bytes seen after it with their frequencies. A byte is coded in the
// longest context that has seen it, escaping to shorter ones until one has; the escapes are coded
// with secondary escape estimation (SEE), and contexts with a single byte are coded as binary
// decisions whose probabilities adapt by several traits of the context. New contexts inherit
// their first frequency from their suffix (information inheritance).
//
// All of the model lives in one arena of the size asked for, handed out in 12-byte units by a
// suballocator with 38 free lists; the bytes seen are kept at the start of the arena as the
// source of new contexts. When the arena is full, the model starts again from nothing. Every
// reference into the arena is checked before it is followed, so a model can never read or write
// outside its arena (a fault ends the coding; it does not occur on any input).
//
// One Model codes one buffer: encoder and decoder build the same model step by step. Owned by the
// call that codes; not thread-safe, and nothing is shared between models but an arena that their
// caller hands to one model after another.
#pragma once

#include <array>
#include <cstdint>
#include <exception>

#include "engine/base/memory_manager.h"
#include "engine/base/range_coder.h"

namespace rk::ppmd {

inline constexpr int kMaxModelOrder = 64;

// Thrown inside the model when a reference would leave the arena; the coder turns it into a
// failed call.
struct ModelFault : std::exception {
    const char* what() const noexcept override { return "PPM model reference outside its memory"; }
};

class Model {
public:
    // A fresh model of order 2..kMaxModelOrder in `memorySize` bytes (at least 2048), kept in
    // `arena`, which is reallocated unless it already has the size needed. The arena must outlive
    // the model; its old content does not matter.
    Model(int maxOrder, uint32_t memorySize, MemoryBlock& arena);

    // The arena size a model of `memorySize` bytes uses.
    static int64_t arenaSize(uint32_t memorySize);

    // Codes `symbol` (0..255), or the end marker for -1.
    void encodeSymbol(RangeEncoder& coder, int symbol);
    // The next byte, -1 for the end marker, -2 for a damaged stream.
    int decodeSymbol(RangeDecoder& coder);

private:
    struct State {
        uint8_t symbol;
        uint8_t freq;
        uint16_t successorLow;
        uint16_t successorHigh;
    };
    struct Context {
        uint16_t numStats;
        uint16_t summFreq;  // with one byte only, the first two bytes of that byte's State
        uint32_t stats;
        uint32_t suffix;
    };
    struct See {
        uint16_t summ;
        uint8_t shift;
        uint8_t count;
    };
    static_assert(sizeof(State) == 6 && sizeof(Context) == 12);

    // Arena access, each reference checked against the arena.
    uint8_t* at(uint32_t ref, uint32_t bytes);
    Context* context(uint32_t ref) { return reinterpret_cast<Context*>(at(ref, sizeof(Context))); }
    State* stats(Context* c) { return reinterpret_cast<State*>(at(c->stats, c->numStats * uint32_t{sizeof(State)})); }
    static State* oneState(Context* c) { return reinterpret_cast<State*>(reinterpret_cast<uint8_t*>(c) + 2); }
    uint32_t refOf(const void* p) const { return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - m_base); }
    static uint32_t successor(const State* s) { return s->successorLow | (uint32_t{s->successorHigh} << 16); }
    static void setSuccessor(State* s, uint32_t v) {
        s->successorLow = static_cast<uint16_t>(v);
        s->successorHigh = static_cast<uint16_t>(v >> 16);
    }
    // The state of `symbol` among the `c`'s states.
    State* findState(Context* c, uint8_t symbol);

    // Suballocator.
    uint32_t unitsToBytes(uint32_t units) const { return units * kUnitSize; }
    void insertNode(uint32_t ref, unsigned index);
    uint32_t removeNode(unsigned index);
    void splitBlock(uint32_t ref, unsigned oldIndex, unsigned newIndex);
    void glueFreeBlocks();
    uint32_t allocUnitsRare(unsigned index);
    uint32_t allocUnits(unsigned index);
    uint32_t allocContext();
    uint32_t shrinkUnits(uint32_t ref, unsigned oldUnits, unsigned newUnits);

    void restartModel();
    uint32_t createSuccessors(bool skip);
    void updateModel();
    void nextContext();
    void rescale();
    void update1();
    void update1First();
    void update2();
    void updateBinary();
    uint16_t& binaryProbability();
    See* makeEscapeFreq(unsigned numMasked, uint32_t& escapeFreq);
    static void seeUpdate(See* see);
    // The bytes already ruled out while one byte is coded: those whose mark is the current stamp.
    void newMask() {
        if (++m_escCount == 0) {
            m_charMask.fill(0);
            m_escCount = 1;
        }
    }
    void mask(uint8_t symbol) { m_charMask[symbol] = m_escCount; }
    bool isMasked(uint8_t symbol) const { return m_charMask[symbol] == m_escCount; }

    static constexpr uint32_t kUnitSize = 12;
    static constexpr int kNumIndexes = 38;
    static constexpr int kMaxFreq = 124;

    uint8_t* m_base = nullptr;
    uint32_t m_arenaEnd = 0;
    uint32_t m_size = 0;
    uint32_t m_alignOffset = 0;
    uint32_t m_text = 0, m_unitsStart = 0, m_loUnit = 0, m_hiUnit = 0;
    uint32_t m_glueCount = 0;
    std::array<uint32_t, kNumIndexes> m_freeList{};

    Context* m_minContext = nullptr;
    Context* m_maxContext = nullptr;
    State* m_foundState = nullptr;
    int m_maxOrder;
    unsigned m_orderFall = 0, m_initEsc = 0, m_prevSuccess = 0, m_hiBitsFlag = 0;
    int32_t m_runLength = 0, m_initRL = 0;

    std::array<uint8_t, kNumIndexes> m_indexToUnits{};
    std::array<uint8_t, 128> m_unitsToIndex{};
    std::array<uint8_t, 256> m_ns2Index{}, m_ns2BinaryIndex{}, m_hb2Flag{};
    std::array<uint8_t, 256> m_charMask{};
    uint8_t m_escCount = 0;
    See m_dummySee{};
    See m_see[25][16]{};
    uint16_t m_binSumm[128][64]{};
};

}  // namespace rk::ppmd
