// The root of a datamodel's sources: uid -1, source type 1, the counter that numbers every other
// source of the datamodel, and the datamodel's parameters (their change counter starts at 1).
#pragma once

#include <cstdint>

#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/ParamList.h"

namespace kivnet {

class BaseRootDataSource : public DataSource {
public:
    explicit BaseRootDataSource(Datamodel& datamodel);

    int32_t GetSourceType() override { return 1; }

    // Incremented first.
    int32_t NextUid() noexcept { return ++nextUid_; }
    int32_t UidCounter() const noexcept { return nextUid_; }
    ParamList& Params() noexcept { return params_; }
    // The counter stands at least at uid, so the next one is above it.
    void RaiseUidCounter(int32_t uid) noexcept {
        if (nextUid_ < uid) nextUid_ = uid;
    }
    void SetUidCounter(int32_t uid) noexcept { nextUid_ = uid; }
    // The datamodel's refresh ends every update bracket of the parameters.
    virtual void ResetParamsUpdate() noexcept {}

private:
    int32_t nextUid_ = 0;
    ParamList params_;
};

}  // namespace kivnet
