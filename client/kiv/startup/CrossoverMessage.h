// The crossover message between client processes: an item stream of the tagged format that
// begins with the signature item. Items: 1 the sender's program (its full path), 2 the server of
// its command line, 3 the node to show (a real number), 4 the data source to open in the node's
// designer (32-bit), 52 the activation id of the target client and 53 a link to activate there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

// The message's items.
inline constexpr TTag CrossProgramTag = 1;
inline constexpr TTag CrossServerTag = 2;
inline constexpr TTag CrossNodeTag = 3;
inline constexpr TTag CrossDatasourceTag = 4;
inline constexpr TTag CrossActivationIdTag = 52;
inline constexpr TTag CrossLinkTag = 53;

// One item of a crossover message as read; number holds items 3 and 4, text the others.
struct TCrossoverItem {
    TBinTag tag = 0;
    std::string text;
    double number = 0;
};
// False unless data is a well-formed item stream that begins with the signature item; the items
// 1, 2, 3, 4, 52 and 53 in their order (the others are skipped).
bool ReadCrossoverMessage(const void* data, size_t size, std::vector<TCrossoverItem>& items);
// The sender's message: items 3 and 4 only when not 0.
std::vector<uint8_t> WriteCrossoverMessage(const std::string& program, const std::string& server, double nodeId,
                                           int32_t datasourceId);

}  // namespace kiv
