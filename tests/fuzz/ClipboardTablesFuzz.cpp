// Arbitrary bytes of clipboard format 1 read as the table descriptions: nothing may crash or read
// past the bytes, and every field read belongs to a table block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

#include "kivnet/datasources/clipboard/ClipboardFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size: a read past it is the sanitizer's finding.
    const std::vector<uint8_t> bytes(data, data + size);
    kivnet::ClipboardTables tables;
    try {
        kivnet::ReadClipboardTables(bytes.data(), static_cast<uint32_t>(bytes.size()), tables);
    } catch (const std::exception&) {
        return 0;
    }
    size_t fields = 0;
    for (const auto& block : tables.blocks) fields += block.fields.size();
    // Each field takes at least its 6-byte tag 31.
    if (fields * 6 > size) std::abort();
    return 0;
}
