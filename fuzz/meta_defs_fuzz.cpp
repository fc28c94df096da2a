// Fuzz target for stored definitions: reads a field list, an index list and a constraint list one
// after another from the bytes, as a table header holds them, and checks what must hold for any
// input: every failure is an engine exception, and lists that read whole write out bytes that read
// back to the same lists (writing them a second time gives the same bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/base/exception.h"
#include "engine/base/memory_stream.h"
#include "engine/meta/constraint_def.h"
#include "engine/meta/field_def.h"
#include "engine/meta/index_def.h"

namespace {

struct Lists {
    rk::FieldDefs fields;
    rk::IndexDefs indexes;
    rk::ConstraintDefs constraints;

    void load(rk::Stream& stream) {
        fields.loadFromStream(stream);
        indexes.loadFromStream(stream);
        constraints.loadFromStream(stream);
    }

    std::vector<uint8_t> save() const {
        rk::MemoryStream stream;
        fields.saveToStream(stream);
        indexes.saveToStream(stream);
        constraints.saveToStream(stream);
        return std::vector<uint8_t>(stream.data(), stream.data() + stream.size());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rk::MemoryStream input;
    input.write(data, static_cast<int64_t>(size));
    input.setPosition(0);
    Lists lists;
    try {
        lists.load(input);
    } catch (const rk::Exception&) {
        // A failed read leaves whole definitions only: they must still write out.
        (void)lists.save();
        return 0;
    }
    (void)lists.fields.memoryRecordSize();

    const std::vector<uint8_t> first = lists.save();
    rk::MemoryStream again;
    again.write(first.data(), static_cast<int64_t>(first.size()));
    again.setPosition(0);
    Lists reread;
    reread.load(again);
    if (again.position() != again.size() || reread.save() != first)
        std::abort();
    return 0;
}
