// The registry the request inspector's benchmarks read: finished requests without parameters or
// texts, as a session's snapshot hands them over.
#pragma once

#include <string>
#include <vector>

#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kivbench {

inline constexpr int32_t kRegistry = 100000;

// Request no of the registry: data and content requests, in their data models and sources.
inline kiv::TRequestInspecting Record(int32_t no) {
    kiv::TRequestInspecting r;
    r.requestNo = no;
    r.id = no % 7 == 0 ? 10 : 31;
    r.table = 100 + no % 50;
    r.datamodel = no % 13;
    r.datasource = no % 5;
    r.createTime = 1000000u + static_cast<uint32_t>(no) * 10u;
    r.startSend = r.createTime + 1;
    r.startReceive = r.createTime + 3;
    r.endReceive = r.createTime + 5 + static_cast<uint32_t>(no % 97);
    r.sended = 200 + no % 300;
    r.received = 1000 + no % 5000;
    r.recordCount = static_cast<uint32_t>(no % 100);
    r.state = 2;
    return r;
}

// A snapshot of finished requests without parameters or texts.
class Snapshot final : public kiv::TImplements<kiv::TInterfacedObject, kiv::IRequestInspector> {
public:
    explicit Snapshot(int32_t count) {
        for (int32_t i = 1; i <= count; ++i) ready.push_back(Record(i));
    }
    std::vector<kiv::TRequestInspecting> ready;
    int32_t GetCreatedCount() noexcept override { return 0; }
    void GetCreated(int32_t, kiv::TRequestInspecting&) noexcept override {}
    int32_t GetExecutedCount() noexcept override { return 0; }
    void GetExecuted(int32_t, kiv::TRequestInspecting&) noexcept override {}
    int32_t GetReadyCount() noexcept override { return static_cast<int32_t>(ready.size()); }
    void GetReady(int32_t i, kiv::TRequestInspecting& r) noexcept override { r = ready[static_cast<size_t>(i)]; }
    bool GetParams(int32_t, std::vector<uint8_t>&) noexcept override { return false; }
    bool GetExtraParams(int32_t, std::vector<uint8_t>&) noexcept override { return false; }
    bool GetMessage(int32_t, std::string&) noexcept override { return false; }
    bool GetNote(int32_t, std::string&) noexcept override { return false; }
};

// The registry of 100,000 finished requests, made once per program.
inline Snapshot& Registry() {
    static Snapshot* s = new Snapshot(kRegistry);
    return *s;
}

}  // namespace kivbench
