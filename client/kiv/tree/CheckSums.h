// The check sums of a data source as the server computed them, read into the rows of the
// check-sum window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kiv {

struct TCheckSum {
    double id = 0;
    std::string title;
    std::string digest;
    bool fixed = false;
    int32_t imageIndex = 0;
};

// The rows for the node nodeText (nodeId) of the data source uid: first the whole source (id
// -100) and the record count (id -99), then the entries of content in order. Announced entries
// that never come stay empty rows.
std::vector<TCheckSum> ReadCheckSums(const std::string& nodeText, double nodeId, int32_t uid,
                                     const std::vector<uint8_t>& content);

}  // namespace kiv
