// Stand-in for the per-user configuration until it is built: topics held in memory, loaded empty
// and stored nowhere. The real one loads the user's configuration from the server and stores the
// changed topics back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rtl/intf/core_intf.h"
#include "rtl/tools/ZvSystem.h"

namespace kiv {

class TConfiguration final : public TImplements<TInterfacedObject, IConfiguration> {
public:
    static ComPtr<TConfiguration> NewConf(IKivoraKernel*) { return ComPtr<TConfiguration>(new TConfiguration); }
    void Load(int32_t) {}
    void Store() {}
    std::vector<uint8_t> GetTopic(const std::string& name) const;
    void SetTopic(const std::string& name, std::vector<uint8_t> data) { topics_[name] = std::move(data); }

private:
    std::map<std::string, std::vector<uint8_t>> topics_;
};

}  // namespace kiv
