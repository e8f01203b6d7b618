// Arbitrary bytes read as the node list of an export file: no crash, no sanitizer report, no
// error but the two texts the reader gives for a bad list.
#include <cstdint>
#include <cstring>
#include <vector>

#include "kiv/tree/find/FindInTree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> info(data, data + size);
    try {
        kiv::ReadPexInfo(info, [](int32_t, size_t read) { return read < 100000; });
    } catch (const kiv::Exception& e) {
        if (std::strcmp(e.what(), "Отсутствует сигнатура") != 0 &&
            std::strcmp(e.what(), "Неверный или неподдерживаемый формат pex-файла") != 0)
            __builtin_trap();
    }
    return 0;
}
