// The crossover message reader on arbitrary bytes: it answers, never crashes, and what it reads of
// a stream it accepts is written back to a stream that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kiv/startup/CrossoverMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<kiv::TCrossoverItem> items;
    if (!kiv::ReadCrossoverMessage(data, size, items)) {
        if (!items.empty()) std::abort();
        return 0;
    }
    // The sender's own form of the first program, server, node and data source read.
    std::string program, server;
    double node = 0;
    int32_t datasource = 0;
    for (const kiv::TCrossoverItem& item : items) {
        if (item.tag == kiv::CrossProgramTag && program.empty()) program = item.text;
        if (item.tag == kiv::CrossServerTag && server.empty()) server = item.text;
        if (item.tag == kiv::CrossNodeTag && node == 0) node = item.number;
        if (item.tag == kiv::CrossDatasourceTag && datasource == 0) datasource = static_cast<int32_t>(item.number);
    }
    const std::vector<uint8_t> again = kiv::WriteCrossoverMessage(program, server, node, datasource);
    std::vector<kiv::TCrossoverItem> back;
    if (!kiv::ReadCrossoverMessage(again.data(), again.size(), back) || back.size() < 2 || back[0].text != program ||
        back[1].text != server)
        std::abort();
    return 0;
}
