// Arbitrary answers of a direct read fed to its value list: byte 0 picks the form of the column
// types (bit 0: the field-values form), the rest is the answer. Every record is read with every
// getter over the columns and just outside them; nothing may crash or read past an element.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/datasources/direct/DistinstValueList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    auto* list = new kivnet::DistinstValueList();
    adt::MemoryBuffer answer;
    answer.Assign(data + 1, static_cast<uint32_t>(size - 1));
    list->Attach(answer);
    try {
        if (data[0] & 1)
            list->ReadFieldTypes();
        else
            list->ReadDistinctType();
    } catch (const std::exception&) {
        list->Release();
        return 0;
    }
    char text[8];
    char16_t wide[8];
    for (int records = 0; records < 10000 && list->Next(); ++records) {
        const int32_t columns = list->GetColumnCount();
        double value = 0;
        list->GetTotal(value);
        for (int32_t c = -1; c <= columns; ++c) {
            list->GetColumnType(c);
            list->IsNull(c);
            list->GetInt(c);
            list->GetDouble(c, value);
            list->GetString(c, text, sizeof text);
            list->GetWideString(c, wide, 8);
        }
    }
    list->Release();
    return 0;
}
