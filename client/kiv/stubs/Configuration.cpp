#include "kiv/stubs/Configuration.h"

namespace kiv {

std::vector<uint8_t> TConfiguration::GetTopic(const std::string& name) const {
    auto it = topics_.find(name);
    return it == topics_.end() ? std::vector<uint8_t>() : it->second;
}

}  // namespace kiv
