/*
 * Turns the PPM model and the range coder into whole-buffer calls. compress() validates the
 * parameters and writes the info word little-endian. It then feeds every input byte, and finally
 * the end marker -1, to a fresh Model coding into the rest of the output. decompress() reads the
 * info word back, builds a model with the same parameters and decodes symbols until the end
 * marker. Both calls keep the model's memory in the workspace's arena, and both turn a model
 * fault, an allocation failure or a lack of output room into -1.
 */
#include "engine/base/ppmd_coder.h"

#include <algorithm>
#include <memory>

#include "engine/base/exception.h"
#include "engine/base/ppmd_model.h"
#include "engine/base/range_coder.h"

namespace rk::ppmd {
namespace {

// Model order and memory in MiB for modes 1 to 9. Mode 9, for example, uses order 16 and 100 MiB.
constexpr Parameters kModes[9] = {{2, 2}, {3, 3}, {4, 7}, {5, 16}, {7, 22}, {8, 25}, {10, 40}, {13, 100}, {16, 100}};

uint32_t memoryBytes(const Parameters& parameters) {
    // MiB to bytes: 100 becomes 104857600, and 256 (the largest accepted) still fits in 32 bits.
    return static_cast<uint32_t>(parameters.memoryMiB) << 20;
}

}  // namespace

Parameters parametersOfMode(int mode) {
    // Mode 0 gives mode 1's {2, 2}, and mode 12 gives mode 9's {16, 100}.
    return kModes[std::clamp(mode, 1, 9) - 1];
}

uint32_t infoWord(Parameters parameters) {
    // For order 4 and 7 MiB this gives 3 | 6 << 4 | 6 << 12 = 0x6063.
    return static_cast<uint32_t>(parameters.order - 1) | static_cast<uint32_t>(parameters.memoryMiB - 1) << 4 |
           static_cast<uint32_t>(kVariant) << 12;
}

bool parseInfoWord(uint32_t word, Parameters& parameters) {
    if (((word >> 12) & 0xF) != kVariant || (word >> 16) != 0)
        return false;
    parameters.order = static_cast<int>(word & 0xF) + 1;
    parameters.memoryMiB = static_cast<int>((word >> 4) & 0xFF) + 1;
    // A low nibble of 0 would mean order 1 and is refused. The memory field always decodes to
    // 1..256, so it needs no check.
    return parameters.order >= 2;
}

int64_t compress(Parameters parameters, std::span<const uint8_t> input, std::span<uint8_t> output,
                 Workspace& workspace) {
    // These are the same ranges the info word can carry, so any parameters accepted here also pass
    // parseInfoWord().
    if (output.size() < kInfoWordSize || parameters.order < 2 || parameters.order > 16 || parameters.memoryMiB < 1 ||
        parameters.memoryMiB > 256)
        return -1;
    const uint32_t word = infoWord(parameters);
    for (int i = 0; i < kInfoWordSize; ++i)
        output[i] = static_cast<uint8_t>(word >> (8 * i));
    try {
        auto model = std::make_unique<Model>(parameters.order, memoryBytes(parameters), workspace.arena);
        RangeEncoder coder(output.subspan(kInfoWordSize));
        for (const uint8_t byte : input) {
            model->encodeSymbol(coder, byte);
            // Once the coder reports the output full, the rest of the input is not coded.
            if (coder.full())
                return -1;
        }
        // -1 matches no byte value, so the model escapes through every context to code it, and
        // decodeSymbol() returns -1 at that point.
        model->encodeSymbol(coder, -1);
        coder.flush();
        // Checked again because the flush bytes may be the ones that overflow the output.
        if (coder.full())
            return -1;
        return kInfoWordSize + static_cast<int64_t>(coder.written());
    } catch (const ModelFault&) {
        return -1;
    } catch (const Exception&) {
        return -1;  // the memory manager could not give the model its memory
    }
}

int64_t decompress(std::span<const uint8_t> input, std::span<uint8_t> output, Workspace& workspace) {
    // At least the info word and the coder's 4 flush bytes must be present.
    if (input.size() < kInfoWordSize + 4)
        return -1;
    const uint32_t word = static_cast<uint32_t>(input[0]) | static_cast<uint32_t>(input[1]) << 8 |
                          static_cast<uint32_t>(input[2]) << 16 | static_cast<uint32_t>(input[3]) << 24;
    Parameters parameters{};
    if (!parseInfoWord(word, parameters))
        return -1;
    try {
        // Built with the parameters from the info word, so that both sides run identical models
        // and identical updates.
        auto model = std::make_unique<Model>(parameters.order, memoryBytes(parameters), workspace.arena);
        RangeDecoder coder(input.subspan(kInfoWordSize));
        // Every step decodes one byte or the end marker, so the loop ends after at most
        // output.size() + 1 steps, and the coder never reads outside the input.
        size_t produced = 0;
        for (;;) {
            const int symbol = model->decodeSymbol(coder);
            if (symbol == -1)
                break;
            // -2 (damaged data), a byte beyond the room in `output` or a read past the input each
            // end the call with -1.
            if (symbol < 0 || produced == output.size() || coder.overrun())
                return -1;
            output[produced++] = static_cast<uint8_t>(symbol);
        }
        // The last read may have run past the input while still decoding the end marker.
        if (coder.overrun())
            return -1;
        return static_cast<int64_t>(produced);
    } catch (const ModelFault&) {
        return -1;
    } catch (const Exception&) {
        return -1;
    }
}

}  // namespace rk::ppmd
