/*
 * A PPM model held entirely in one arena of bytes and addressed by 32-bit offsets (refs) from
 * m_base. at() checks every ref before it is used and throws ModelFault when the ref falls
 * outside. The arena holds a text of past symbols growing upwards from the start, and units of
 * kUnitSize bytes for context records and state arrays, with free lists of blocks by unit count.
 * encodeSymbol() and decodeSymbol() mirror each other: they code the symbol or an escape in the
 * current context and fall back through suffix contexts with already seen symbols masked. Then
 * they update frequencies and grow the context tree through the update methods, nextContext() and
 * updateModel(). When memory runs out the model restarts, and both sides restart at the same
 * symbol because they run the same updates.
 */
#include "engine/base/ppmd_model.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace rk::ppmd {
namespace {

constexpr int kIntBits = 7;
constexpr int kPeriodBits = 7;
// Binary probabilities live in this scale, 1 << 14 = 16384.
constexpr uint32_t kBinScale = 1u << (kIntBits + kPeriodBits);

// Initial escape estimates of the binary contexts, by the bits of the context's traits.
constexpr uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};
// The escape frequency a new context starts with, by the probability of the binary context
// that escaped.
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// The rounded value of prob / 128 (32 is added first), used as the adaptation step. For prob 16384
// it is 128.
constexpr unsigned getMean(unsigned prob) {
    return (prob + (1u << (kPeriodBits - 2))) >> kPeriodBits;
}

}  // namespace

Model::Model(int maxOrder, uint32_t memorySize, MemoryBlock& arena)
    : m_maxOrder(std::clamp(maxOrder, 2, kMaxModelOrder)) {
    // Index i holds 1 unit more than index i - 1 for indexes 0-3, 2 more for 4-7, 3 more for 8-11
    // and 4 more from 12 on, which gives 1, 2, 3, 4, 6, 8, 10, 12, 15, and so on. m_unitsToIndex[u
    // - 1] is the smallest index holding at least u units, so 5 units map to index 4, which holds
    // 6.
    for (unsigned i = 0, k = 0; i < kNumIndexes; ++i) {
        unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
        do {
            m_unitsToIndex[k++] = static_cast<uint8_t>(i);
        } while (--step);
        m_indexToUnits[i] = static_cast<uint8_t>(k);
    }
    // The values are indexed by the suffix's state count minus one: 0 for 1 state, 2 for 2, 4 for
    // 3 to 11 and 6 for 12 or more. They are even because they are added into a column of
    // m_binSumm.
    m_ns2BinaryIndex[0] = 0 << 1;
    m_ns2BinaryIndex[1] = 1 << 1;
    std::fill(m_ns2BinaryIndex.begin() + 2, m_ns2BinaryIndex.begin() + 11, 2 << 1);
    std::fill(m_ns2BinaryIndex.begin() + 11, m_ns2BinaryIndex.end(), 3 << 1);
    unsigned i = 0;
    for (; i < 3; ++i)
        m_ns2Index[i] = static_cast<uint8_t>(i);
    // After 0, 1 and 2, each value repeats one time more than the one before: 3 once, 4 twice, 5
    // three times, and so on. So 7 unmasked states (index 6) select SEE row 5.
    for (unsigned m = i, k = 1; i < 256; ++i) {
        m_ns2Index[i] = static_cast<uint8_t>(m);
        if (--k == 0)
            k = (++m) - 2;
    }
    // The flag is 8 for symbols 0x40 and above and 0 below, and it feeds the binary and SEE
    // context selection.
    std::fill(m_hb2Flag.begin(), m_hb2Flag.begin() + 0x40, 0);
    std::fill(m_hb2Flag.begin() + 0x40, m_hb2Flag.end(), 8);

    // Any memory size below 2048 bytes is raised to 2048.
    m_size = std::max<uint32_t>(memorySize, 2048);
    // The units are carved downwards from the arena's end in 12-byte steps; the end is 4-aligned
    // so that every unit is.
    m_alignOffset = 4 - (m_size & 3);
    // A workspace's arena of the right size is reused, so the memory is not allocated again for
    // every buffer.
    if (arena.size() != arenaSize(memorySize))
        arena = MemoryBlock(arenaSize(memorySize), false);
    m_base = arena.data();
    // m_alignOffset is 1 to 4. For a size of 2049 it is 3, making the end 2052. Because it is
    // never 0, no valid ref is 0, and 0 can stand for "none" in suffixes, successors and free
    // lists.
    m_arenaEnd = m_alignOffset + m_size;
    m_dummySee = See{0, kPeriodBits, 64};
    restartModel();
}

// Must give the same offset and size that the constructor computes, plus one spare unit beyond the
// end that at() checks.
int64_t Model::arenaSize(uint32_t memorySize) {
    const uint32_t size = std::max<uint32_t>(memorySize, 2048);
    return int64_t{4 - (size & 3)} + size + kUnitSize;
}

uint8_t* Model::at(uint32_t ref, uint32_t bytes) {
    // Written so that nothing overflows: ref is checked against the end first, and only then is
    // `bytes` compared with the room left.
    if (ref < m_alignOffset || ref > m_arenaEnd || bytes > m_arenaEnd - ref)
        throw ModelFault();
    return m_base + ref;
}

// The symbol must be present in the context. A missing one can only come from damaged input, so it
// throws instead of returning null.
Model::State* Model::findState(Context* c, uint8_t symbol) {
    if (c->numStats == 1) {
        State* s = oneState(c);
        if (s->symbol != symbol)
            throw ModelFault();
        return s;
    }
    State* s = stats(c);
    for (unsigned i = 0; i < c->numStats; ++i)
        if (s[i].symbol == symbol)
            return s + i;
    throw ModelFault();
}

// --- Suballocator -------------------------------------------------------------------------------

void Model::insertNode(uint32_t ref, unsigned index) {
    // The free lists are singly linked through the first 4 bytes of each free block. The head is
    // in m_freeList[index], and 0 ends a list.
    uint32_t* node = reinterpret_cast<uint32_t*>(at(ref, unitsToBytes(m_indexToUnits[index])));
    *node = m_freeList[index];
    m_freeList[index] = ref;
}

uint32_t Model::removeNode(unsigned index) {
    const uint32_t ref = m_freeList[index];
    // Pops the head. The caller must know the list is not empty, since a ref of 0 would fail at().
    m_freeList[index] = *reinterpret_cast<uint32_t*>(at(ref, unitsToBytes(m_indexToUnits[index])));
    return ref;
}

// Keeps the first newIndex-sized part at ref and files the rest. For 15 units split to 4, the 11
// left become a 10-unit block and a 1-unit block. A leftover of up to 4 units is filed at index
// leftover - 1, which holds exactly that many units.
void Model::splitBlock(uint32_t ref, unsigned oldIndex, unsigned newIndex) {
    const unsigned units = m_indexToUnits[oldIndex] - m_indexToUnits[newIndex];
    ref += unitsToBytes(m_indexToUnits[newIndex]);
    unsigned i = m_unitsToIndex[units - 1];
    if (m_indexToUnits[i] != units) {
        const unsigned k = m_indexToUnits[--i];
        insertNode(ref + unitsToBytes(k), units - k - 1);
    }
    insertNode(ref, i);
}

// Merges neighbouring free blocks and files the merged ones again, in pieces of at most 128
// units.
void Model::glueFreeBlocks() {
    // Takes every free block out of the lists and sorts them by address, so that blocks adjacent
    // in memory become neighbours in the list and can be merged.
    std::vector<std::pair<uint32_t, uint32_t>> blocks;  // start and units
    for (unsigned i = 0; i < kNumIndexes; ++i) {
        while (m_freeList[i] != 0)
            blocks.emplace_back(removeNode(i), m_indexToUnits[i]);
    }
    std::sort(blocks.begin(), blocks.end());
    size_t out = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (out > 0 && blocks[out - 1].first + unitsToBytes(blocks[out - 1].second) == blocks[i].first)
            blocks[out - 1].second += blocks[i].second;
        else
            blocks[out++] = blocks[i];
    }
    blocks.resize(out);
    // Filed from the highest address down, so that the lists hand out low blocks last.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        uint32_t ref = it->first;
        uint32_t units = it->second;
        for (; units > 128; units -= 128, ref += unitsToBytes(128))
            insertNode(ref, kNumIndexes - 1);
        unsigned i = m_unitsToIndex[units - 1];
        if (m_indexToUnits[i] != units) {
            const unsigned k = m_indexToUnits[--i];
            insertNode(ref + unitsToBytes(k), units - k - 1);
        }
        insertNode(ref, i);
    }
    // The next glue waits until allocUnitsRare() has had to take units from the gap at the text
    // 255 times.
    m_glueCount = 255;
}

// Glues first if the countdown is at 0. It then looks for a larger free block to split, and
// otherwise takes units from the gap between the text and m_unitsStart, moving m_unitsStart down.
// It returns 0 when the gap is too small, and callers restart the model on 0.
uint32_t Model::allocUnitsRare(unsigned index) {
    if (m_glueCount == 0) {
        glueFreeBlocks();
        if (m_freeList[index] != 0)
            return removeNode(index);
    }
    unsigned i = index;
    do {
        if (++i == kNumIndexes) {
            const uint32_t bytes = unitsToBytes(m_indexToUnits[index]);
            --m_glueCount;
            // The comparison is strict, so at least one byte of gap always stays between the text
            // and the units.
            if (m_unitsStart - m_text > bytes) {
                m_unitsStart -= bytes;
                return m_unitsStart;
            }
            return 0;
        }
    } while (m_freeList[i] == 0);
    const uint32_t ref = removeNode(i);
    splitBlock(ref, i, index);
    return ref;
}

uint32_t Model::allocUnits(unsigned index) {
    if (m_freeList[index] != 0)
        return removeNode(index);
    const uint32_t bytes = unitsToBytes(m_indexToUnits[index]);
    // State arrays are bump-allocated upwards from m_loUnit, while contexts come downwards from
    // m_hiUnit. This takes place only while the two have not met.
    if (bytes <= m_hiUnit - m_loUnit) {
        const uint32_t ref = m_loUnit;
        m_loUnit += bytes;
        return ref;
    }
    return allocUnitsRare(index);
}

uint32_t Model::allocContext() {
    // A context takes one unit from the top, so contexts and state arrays share one free region
    // from opposite ends.
    if (m_hiUnit != m_loUnit) {
        m_hiUnit -= kUnitSize;
        return m_hiUnit;
    }
    if (m_freeList[0] != 0)
        return removeNode(0);
    return allocUnitsRare(0);
}

// Returns the block's new ref. If the new size falls into the same index, the block stays as it
// is. Otherwise the states move to a free block of the smaller index and the old block is filed,
// or, if no such free block exists, the block is split in place.
uint32_t Model::shrinkUnits(uint32_t ref, unsigned oldUnits, unsigned newUnits) {
    const unsigned i0 = m_unitsToIndex[oldUnits - 1];
    const unsigned i1 = m_unitsToIndex[newUnits - 1];
    if (i0 == i1)
        return ref;
    if (m_freeList[i1] != 0) {
        const uint32_t moved = removeNode(i1);
        std::memcpy(at(moved, unitsToBytes(newUnits)), at(ref, unitsToBytes(newUnits)), unitsToBytes(newUnits));
        insertNode(ref, i0);
        return moved;
    }
    splitBlock(ref, i0, i1);
    return ref;
}

// --- Model --------------------------------------------------------------------------------------

void Model::restartModel() {
    // Restarting from scratch is the model's only answer to a full arena, on both sides of the
    // coder.
    m_freeList.fill(0);
    m_text = m_alignOffset;
    m_hiUnit = m_text + m_size;
    // The text gets the first eighth of the memory and the units the remaining seven eighths,
    // rounded to whole units. With 2048 bytes and 12-byte units, the units start 284 bytes after
    // the text.
    m_loUnit = m_unitsStart = m_hiUnit - m_size / 8 / kUnitSize * 7 * kUnitSize;
    m_glueCount = 0;

    m_orderFall = static_cast<unsigned>(m_maxOrder);
    // The run length starts below zero. For order 4 it starts at -5, which sets the 0x20 bit of
    // the binary column while it stays negative.
    m_runLength = m_initRL = -(m_maxOrder < 12 ? m_maxOrder : 12) - 1;
    m_prevSuccess = 0;

    // The root context takes the top unit. It predicts all 256 byte values with frequency 1 each,
    // plus one for the escape. Its states fill 128 units, as the code keeps two states per unit.
    m_hiUnit -= kUnitSize;
    m_minContext = m_maxContext = context(m_hiUnit);
    m_minContext->suffix = 0;
    m_minContext->numStats = 256;
    m_minContext->summFreq = 256 + 1;
    m_minContext->stats = m_loUnit;
    State* s = reinterpret_cast<State*>(at(m_loUnit, 256 * sizeof(State)));
    m_foundState = s;
    m_loUnit += unitsToBytes(256 / 2);
    for (unsigned i = 0; i < 256; ++i) {
        s[i].symbol = static_cast<uint8_t>(i);
        s[i].freq = 1;
        setSuccessor(&s[i], 0);
    }
    for (unsigned i = 0; i < 128; ++i)
        for (unsigned k = 0; k < 8; ++k)
            for (unsigned m = 0; m < 64; m += 8)
                m_binSumm[i][k + m] = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
    for (unsigned i = 0; i < 25; ++i)
        for (unsigned k = 0; k < 16; ++k) {
            See& see = m_see[i][k];
            see.shift = kPeriodBits - 4;
            // With shift 3, row 0 starts at summ 80, so its first escape estimate is 80 >> 3 = 10.
            see.summ = static_cast<uint16_t>((5 * i + 10) << see.shift);
            see.count = 4;
        }
}

// Walks the suffix chain while the symbol's successor still points at the same text position
// (upBranch) and collects those states. It then builds one new one-state context for each of them,
// predicting the byte found at upBranch. It returns the deepest context, or 0 when memory runs
// out. With skip, the current state is left out, because it already stands at the top order.
uint32_t Model::createSuccessors(bool skip) {
    Context* c = m_minContext;
    const uint32_t upBranch = successor(m_foundState);
    std::array<State*, kMaxModelOrder + 1> ps;
    unsigned numPs = 0;
    if (!skip)
        ps[numPs++] = m_foundState;
    while (c->suffix != 0) {
        c = context(c->suffix);
        State* s = findState(c, m_foundState->symbol);
        const uint32_t next = successor(s);
        if (next != upBranch) {
            c = context(next);
            // Nothing to build: the suffix already has a real context for this symbol.
            if (numPs == 0)
                return refOf(c);
            break;
        }
        // A chain longer than the model order can only come from a damaged model.
        if (numPs >= ps.size())
            throw ModelFault();
        ps[numPs++] = s;
    }
    State upState;
    upState.symbol = *at(upBranch, 1);
    setSuccessor(&upState, upBranch + 1);
    if (c->numStats == 1) {
        upState.freq = oneState(c)->freq;
    } else {
        const State* s = findState(c, upState.symbol);
        const uint32_t cf = s->freq - 1u;
        const uint32_t s0 = c->summFreq - c->numStats - cf;
        // The new state's frequency comes from the symbol's share in c. cf = 3 and s0 = 10 give 1
        // + (15 > 10) = 2. cf = 20 and s0 = 10 give 1 + 69 / 20 = 4.
        upState.freq = static_cast<uint8_t>(1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
    }
    do {
        const uint32_t ref = allocContext();
        if (ref == 0)
            return 0;
        Context* c1 = context(ref);
        c1->numStats = 1;
        *oneState(c1) = upState;
        c1->suffix = refOf(c);
        setSuccessor(ps[--numPs], ref);
        c = c1;
    } while (numPs != 0);
    return refOf(c);
}

void Model::updateModel() {
    uint32_t fSuccessor = successor(m_foundState);
    const uint8_t foundSymbol = m_foundState->symbol;
    const uint8_t foundFreq = m_foundState->freq;

    // A symbol that is still rare is also made more probable in the suffix context, moving one
    // place forward when it catches up with its predecessor. Binary contexts stop at 32.
    if (foundFreq < kMaxFreq / 4 && m_minContext->suffix != 0) {
        Context* c = context(m_minContext->suffix);
        if (c->numStats == 1) {
            State* s = oneState(c);
            if (s->freq < 32)
                s->freq++;
        } else {
            State* first = stats(c);
            State* s = findState(c, foundSymbol);
            if (s != first && s[0].freq >= s[-1].freq) {
                std::swap(s[0], s[-1]);
                --s;
            }
            if (s->freq < kMaxFreq - 9) {
                s->freq += 2;
                c->summFreq += 2;
            }
        }
    }

    // At the top order no text is written. Only the successor contexts are created, and the model
    // moves to them.
    if (m_orderFall == 0) {
        const uint32_t ref = createSuccessors(true);
        if (ref == 0) {
            restartModel();
            return;
        }
        m_minContext = m_maxContext = context(ref);
        setSuccessor(m_foundState, ref);
        return;
    }

    *at(m_text, 1) = foundSymbol;
    // The symbol was just written into the text. Once the text reaches the units, the model
    // restarts.
    ++m_text;
    uint32_t next = m_text;
    if (m_text >= m_unitsStart) {
        restartModel();
        return;
    }

    if (fSuccessor != 0) {
        // Successors at or below the text position are text positions, not contexts. A context ref
        // always lies above m_text, which is also what nextContext() tests.
        if (fSuccessor <= next) {
            // The successor is still a place in the text: make the contexts it stands for.
            const uint32_t ref = createSuccessors(false);
            if (ref == 0) {
                restartModel();
                return;
            }
            fSuccessor = ref;
        }
        // When the order climbs back to the maximum, the model jumps straight to the successor. If
        // more than one context was visited, the text position moves back by one, so the byte just
        // written will be overwritten.
        if (--m_orderFall == 0) {
            next = fSuccessor;
            if (m_maxContext != m_minContext)
                --m_text;
        }
    } else {
        // The context had no successor yet, so it now points at the current text position and the
        // model stays in the same context.
        setSuccessor(m_foundState, next);
        fSuccessor = refOf(m_minContext);
    }

    const unsigned ns = m_minContext->numStats;
    // The summed frequency of the other states above their base of one each, used to weigh the new
    // state in every context below.
    const uint32_t s0 = m_minContext->summFreq - ns - (foundFreq - 1u);

    // The symbol is added to every context that escaped, from the highest down to but not
    // including the one where it was found.
    for (Context* c = m_maxContext; c != m_minContext; c = context(c->suffix)) {
        const unsigned ns1 = c->numStats;
        if (ns1 != 1) {
            // An even count fills its units exactly, so one more state needs more room. 8 states
            // in 4 units move to the 6-unit index. 10 states in 5 units already sit in a 6-unit
            // block and stay.
            if ((ns1 & 1) == 0) {
                // The states fill their units: move them to a block one unit larger.
                const unsigned oldUnits = ns1 >> 1;
                const unsigned i = m_unitsToIndex[oldUnits - 1];
                if (i != m_unitsToIndex[oldUnits]) {
                    const uint32_t ref = allocUnits(i + 1);
                    if (ref == 0) {
                        restartModel();
                        return;
                    }
                    std::memcpy(at(ref, unitsToBytes(oldUnits)), at(c->stats, unitsToBytes(oldUnits)),
                                unitsToBytes(oldUnits));
                    insertNode(c->stats, i);
                    c->stats = ref;
                }
            }
            c->summFreq =
                static_cast<uint16_t>(c->summFreq + (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (c->summFreq <= 8 * ns1)));
        } else {
            // A one-state context keeps its state inside the record. Adding a second one needs a
            // state array, which is one unit for two states.
            const uint32_t ref = allocUnits(0);
            if (ref == 0) {
                restartModel();
                return;
            }
            State* s = reinterpret_cast<State*>(at(ref, kUnitSize));
            *s = *oneState(c);
            c->stats = ref;
            if (s->freq < kMaxFreq / 4 - 1)
                s->freq = static_cast<uint8_t>(s->freq << 1);
            else
                s->freq = kMaxFreq - 4;
            c->summFreq = static_cast<uint16_t>(s->freq + m_initEsc + (ns > 3));
        }
        uint32_t cf = 2 * uint32_t{foundFreq} * (c->summFreq + 6u);
        const uint32_t sf = s0 + c->summFreq;
        // foundFreq 2, summFreq 10 and s0 20 give cf = 64 and sf = 30. As 64 < 180, the new state
        // gets 1 + 1 + 0 = 2 and summFreq grows by 3.
        if (cf < 6 * sf) {
            cf = 1 + (cf > sf) + (cf >= 4 * sf);
            c->summFreq += 3;
        } else {
            cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
            c->summFreq = static_cast<uint16_t>(c->summFreq + cf);
        }
        // The new state goes after the existing ones, at index ns1.
        State* s = reinterpret_cast<State*>(at(c->stats, (ns1 + 1) * uint32_t{sizeof(State)})) + ns1;
        setSuccessor(s, next);
        s->symbol = foundSymbol;
        s->freq = static_cast<uint8_t>(cf);
        c->numStats = static_cast<uint16_t>(ns1 + 1);
    }
    m_maxContext = m_minContext = context(fSuccessor);
}

void Model::nextContext() {
    const uint32_t next = successor(m_foundState);
    // At the top order, if the successor is already a real context, no update is needed beyond
    // moving there.
    if (m_orderFall == 0 && next > m_text) {
        m_minContext = m_maxContext = context(next);
    } else {
        updateModel();
    }
}

// Called when a frequency passes kMaxFreq. The found state moves to the front, and every frequency
// is halved (rounding up while m_orderFall is not 0, so that none reaches 0). The array is kept
// sorted by frequency, and trailing states that fell to 0 are dropped. The context shrinks to a
// binary one if only one state is left.
void Model::rescale() {
    State* first = stats(m_minContext);
    State* s = m_foundState;
    // The found state goes to the front.
    {
        const State found = *s;
        for (; s != first; --s)
            s[0] = s[-1];
        *s = found;
    }
    // escFreq starts as summFreq minus the found frequency and loses each other state's old
    // frequency, which leaves the escape's share.
    unsigned escFreq = m_minContext->summFreq - s->freq;
    s->freq += 4;
    const unsigned adder = m_orderFall != 0;
    // Frequency 7 becomes 3 with adder 0 and 4 with adder 1. Frequency 1 with adder 0 becomes 0
    // and is dropped below.
    s->freq = static_cast<uint8_t>((s->freq + adder) >> 1);
    unsigned sumFreq = s->freq;

    unsigned i = m_minContext->numStats - 1u;
    do {
        escFreq -= (++s)->freq;
        s->freq = static_cast<uint8_t>((s->freq + adder) >> 1);
        sumFreq += s->freq;
        if (s[0].freq > s[-1].freq) {
            State* s1 = s;
            const State moved = *s1;
            do {
                s1[0] = s1[-1];
            } while (--s1 != first && moved.freq > s1[-1].freq);
            *s1 = moved;
        }
    } while (--i);

    if (s->freq == 0) {
        const unsigned numStats = m_minContext->numStats;
        do {
            ++i;
        } while ((--s)->freq == 0);
        escFreq += i;
        m_minContext->numStats = static_cast<uint16_t>(m_minContext->numStats - i);
        if (m_minContext->numStats == 1) {
            State only = *first;
            do {
                // The single state is halved once for each halving of escFreq down to 1. escFreq 8
                // halves it three times.
                only.freq = static_cast<uint8_t>(only.freq - (only.freq >> 1));
                escFreq >>= 1;
            } while (escFreq > 1);
            // The array's unit count is (numStats + 1) / 2, which selects its free list.
            insertNode(m_minContext->stats, m_unitsToIndex[((numStats + 1) >> 1) - 1]);
            m_foundState = oneState(m_minContext);
            *m_foundState = only;
            return;
        }
        const unsigned n0 = (numStats + 1) >> 1;
        const unsigned n1 = (m_minContext->numStats + 1u) >> 1;
        if (n0 != n1)
            m_minContext->stats = shrinkUnits(m_minContext->stats, n0, n1);
    }
    // The escape's share is halved, rounding up, like the states' frequencies.
    m_minContext->summFreq = static_cast<uint16_t>(sumFreq + escFreq - (escFreq >> 1));
    m_foundState = stats(m_minContext);
}

void Model::update1() {
    State* s = m_foundState;
    s->freq += 4;
    m_minContext->summFreq += 4;
    // A state that overtakes its predecessor swaps with it, so frequent states drift towards the
    // front, where the coder scans first.
    if (s[0].freq > s[-1].freq) {
        std::swap(s[0], s[-1]);
        m_foundState = --s;
        if (s->freq > kMaxFreq)
            rescale();
    }
    nextContext();
}

void Model::update1First() {
    // A success counts when the first state holds more than half of the context's total, and it
    // extends the run length.
    m_prevSuccess = 2u * m_foundState->freq > m_minContext->summFreq;
    m_runLength += static_cast<int32_t>(m_prevSuccess);
    m_minContext->summFreq += 4;
    if ((m_foundState->freq += 4) > kMaxFreq)
        rescale();
    nextContext();
}

void Model::update2() {
    m_foundState->freq += 4;
    m_minContext->summFreq += 4;
    if (m_foundState->freq > kMaxFreq)
        rescale();
    // After an escape the run length starts again and the full model update always runs, because
    // lower contexts must learn the symbol.
    m_runLength = m_initRL;
    updateModel();
}

void Model::updateBinary() {
    // Capped at 128, because binaryProbability() uses freq - 1 as a row of m_binSumm.
    m_foundState->freq = static_cast<uint8_t>(m_foundState->freq + (m_foundState->freq < 128 ? 1 : 0));
    m_prevSuccess = 1;
    ++m_runLength;
    nextContext();
}

// Column = prevSuccess (0 or 1) + suffix size (0, 2, 4 or 6) + previous symbol's flag (0 or 8) + 2
// × this symbol's flag (0 or 16) + 0x20 while the run length is negative. That is at most 63.
// m_hiBitsFlag is taken from the previously found symbol before the state changes.
uint16_t& Model::binaryProbability() {
    const State* s = oneState(m_minContext);
    const Context* suffix = context(m_minContext->suffix);
    m_hiBitsFlag = m_hb2Flag[m_foundState->symbol];
    const unsigned column = m_prevSuccess + m_ns2BinaryIndex[suffix->numStats - 1u] + m_hiBitsFlag +
                            2u * m_hb2Flag[s->symbol] + ((static_cast<uint32_t>(m_runLength) >> 26) & 0x20);
    if (s->freq == 0 || s->freq > 128 || column >= 64)
        throw ModelFault();
    return m_binSumm[s->freq - 1][column];
}

Model::See* Model::makeEscapeFreq(unsigned numMasked, uint32_t& escapeFreq) {
    const unsigned numStats = m_minContext->numStats;
    if (numStats <= numMasked)
        throw ModelFault();
    const unsigned nonMasked = numStats - numMasked;
    // A 256-state context gets escape frequency 1 and the dummy See, whose shift already equals
    // kPeriodBits, so seeUpdate() leaves it alone.
    if (numStats == 256) {
        escapeFreq = 1;
        return &m_dummySee;
    }
    const Context* suffix = context(m_minContext->suffix);
    // The row comes from the unmasked count. The column adds 1 if the suffix has more states than
    // this context has unmasked ones, 2 if the frequencies are low, 4 if more symbols are masked
    // than not, and the 0 or 8 flag, so it stays below 16.
    See* see = &m_see[m_ns2Index[nonMasked - 1]][0] + (nonMasked < suffix->numStats - numStats) +
               2 * (m_minContext->summFreq < 11 * numStats) + 4 * (numMasked > nonMasked) + m_hiBitsFlag;
    const unsigned r = see->summ >> see->shift;
    see->summ = static_cast<uint16_t>(see->summ - r);
    // The estimate is summ >> shift, which is also taken off summ. An estimate of 0 becomes 1, so
    // an escape is always codable.
    escapeFreq = r + (r == 0);
    return see;
}

void Model::seeUpdate(See* see) {
    // Each success counts down. At 0 summ doubles and shift grows, and the count restarts at 3 <<
    // shift. From shift 3 that takes 4 successes, then 24.
    if (see->shift < kPeriodBits && --see->count == 0) {
        see->summ = static_cast<uint16_t>(see->summ << 1);
        see->count = static_cast<uint8_t>(3 << see->shift++);
    }
}

// --- Coding -------------------------------------------------------------------------------------

void Model::encodeSymbol(RangeEncoder& coder, int symbol) {
    // In a context with several states, the coded range is the symbol's cumulative frequency out
    // of summFreq. An escape takes the range from the sum of all states up to summFreq.
    if (m_minContext->numStats != 1) {
        State* s = stats(m_minContext);
        const unsigned total = m_minContext->summFreq;
        if (s->symbol == symbol) {
            coder.encode(0, s->freq, total);
            m_foundState = s;
            update1First();
            return;
        }
        m_prevSuccess = 0;
        uint32_t sum = s->freq;
        for (unsigned i = 1; i < m_minContext->numStats; ++i) {
            if (s[i].symbol == symbol) {
                coder.encode(sum, s[i].freq, total);
                m_foundState = s + i;
                update1();
                return;
            }
            sum += s[i].freq;
        }
        // Taken from the previous symbol before the escape, as the SEE context selection needs it.
        m_hiBitsFlag = m_hb2Flag[m_foundState->symbol];
        newMask();
        for (unsigned i = 0; i < m_minContext->numStats; ++i)
            mask(s[i].symbol);
        coder.encode(sum, total - sum, total);
    } else {
        // A one-state context codes a single bit with an adaptive probability, which moves towards
        // the outcome by a step of getMean().
        uint16_t& prob = binaryProbability();
        State* s = oneState(m_minContext);
        if (s->symbol == symbol) {
            coder.encodeBit(prob, false);
            prob = static_cast<uint16_t>(prob + (1u << kIntBits) - getMean(prob));
            m_foundState = s;
            updateBinary();
            return;
        }
        coder.encodeBit(prob, true);
        prob = static_cast<uint16_t>(prob - getMean(prob));
        // Indexed by the top bits of the updated probability. It sets the escape frequency of the
        // state array that updateModel() creates next for a binary context.
        m_initEsc = kExpEscape[prob >> 10];
        newMask();
        mask(s->symbol);
        m_prevSuccess = 0;
    }
    for (;;) {
        const unsigned numMasked = m_minContext->numStats;
        // Contexts whose state count equals the masked count hold no symbol that has not been
        // ruled out, so they are skipped without coding anything.
        do {
            ++m_orderFall;
            if (m_minContext->suffix == 0)
                return;  // the end marker escapes from every context
            m_minContext = context(m_minContext->suffix);
        } while (m_minContext->numStats == numMasked);
        uint32_t escapeFreq = 0;
        See* see = makeEscapeFreq(numMasked, escapeFreq);
        State* s = stats(m_minContext);
        const unsigned numStats = m_minContext->numStats;
        uint32_t sum = 0;
        State* found = nullptr;
        uint32_t low = 0;
        // Masked states add nothing to the total. The decoder builds the same total, so both sides
        // use the same ranges.
        for (unsigned i = 0; i < numStats; ++i) {
            if (isMasked(s[i].symbol))
                continue;
            if (s[i].symbol == symbol) {
                found = s + i;
                low = sum;
            }
            sum += s[i].freq;
        }
        if (found) {
            coder.encode(low, found->freq, sum + escapeFreq);
            seeUpdate(see);
            m_foundState = found;
            update2();
            return;
        }
        coder.encode(sum, escapeFreq, sum + escapeFreq);
        // A coded escape adds the coded total to the SEE estimate.
        see->summ = static_cast<uint16_t>(see->summ + sum + escapeFreq);
        for (unsigned i = 0; i < numStats; ++i)
            mask(s[i].symbol);
    }
}

// Returns a byte value, -1 for the end marker or -2 when the coded count lies outside the current
// total, which damaged input produces. The steps match encodeSymbol() one for one.
int Model::decodeSymbol(RangeDecoder& coder) {
    if (m_minContext->numStats != 1) {
        State* s = stats(m_minContext);
        const unsigned total = m_minContext->summFreq;
        const uint32_t count = coder.threshold(total);
        // A count at or above the total cannot come from the encoder.
        if (count >= total)
            return -2;
        uint32_t hiCnt = s->freq;
        if (count < hiCnt) {
            coder.decode(0, s->freq);
            m_foundState = s;
            const uint8_t symbol = s->symbol;
            update1First();
            return symbol;
        }
        m_prevSuccess = 0;
        for (unsigned i = 1; i < m_minContext->numStats; ++i) {
            if ((hiCnt += s[i].freq) > count) {
                coder.decode(hiCnt - s[i].freq, s[i].freq);
                m_foundState = s + i;
                const uint8_t symbol = s[i].symbol;
                update1();
                return symbol;
            }
        }
        m_hiBitsFlag = m_hb2Flag[m_foundState->symbol];
        coder.decode(hiCnt, total - hiCnt);
        newMask();
        for (unsigned i = 0; i < m_minContext->numStats; ++i)
            mask(s[i].symbol);
    } else {
        uint16_t& prob = binaryProbability();
        State* s = oneState(m_minContext);
        if (!coder.decodeBit(prob)) {
            prob = static_cast<uint16_t>(prob + (1u << kIntBits) - getMean(prob));
            m_foundState = s;
            const uint8_t symbol = s->symbol;
            updateBinary();
            return symbol;
        }
        prob = static_cast<uint16_t>(prob - getMean(prob));
        m_initEsc = kExpEscape[prob >> 10];
        newMask();
        mask(s->symbol);
        m_prevSuccess = 0;
    }
    for (;;) {
        const unsigned numMasked = m_minContext->numStats;
        do {
            ++m_orderFall;
            // Escaping past the root is the end marker.
            if (m_minContext->suffix == 0)
                return -1;
            m_minContext = context(m_minContext->suffix);
        } while (m_minContext->numStats == numMasked);
        uint32_t escapeFreq = 0;
        See* see = makeEscapeFreq(numMasked, escapeFreq);
        State* s = stats(m_minContext);
        const unsigned numStats = m_minContext->numStats;
        uint32_t hiCnt = 0;
        for (unsigned i = 0; i < numStats; ++i)
            if (!isMasked(s[i].symbol))
                hiCnt += s[i].freq;
        const uint32_t total = hiCnt + escapeFreq;
        const uint32_t count = coder.threshold(total);
        if (count >= total)
            return -2;
        if (count < hiCnt) {
            uint32_t low = 0;
            for (unsigned i = 0; i < numStats; ++i) {
                if (isMasked(s[i].symbol))
                    continue;
                if (low + s[i].freq > count) {
                    coder.decode(low, s[i].freq);
                    seeUpdate(see);
                    m_foundState = s + i;
                    const uint8_t symbol = s[i].symbol;
                    update2();
                    return symbol;
                }
                low += s[i].freq;
            }
            // The count was below hiCnt, so a state should have matched. Reaching this point means
            // the model and the data disagree.
            return -2;
        }
        coder.decode(hiCnt, escapeFreq);
        see->summ = static_cast<uint16_t>(see->summ + total);
        for (unsigned i = 0; i < numStats; ++i)
            mask(s[i].symbol);
    }
}

}  // namespace rk::ppmd
