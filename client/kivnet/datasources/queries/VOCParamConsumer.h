// The parameters of a search, server-side or parameterized table collected as a list of entries
// instead of being written at once: a load that prefetches through a parameter puts the values of
// the neighbouring master rows into that parameter's entry, then writes the block from the list.
#pragma once

#include <cstdint>

#include "kivnet/datasources/datamodel/ParamList.h"
#include "kivnet/datasources/queries/ServerSideTable.h"

namespace kivnet {

class VOCParamConsumer final : public ParamConsumer {
public:
    // A new entry with the id, for the caller to fill.
    ParamEntry& Add(int32_t paramId);
    // A collected parameter: the entry begun before it is dropped when it received no value (the
    // request writer leaves such a parameter out; written from the list it would become a null).
    ParamEntry& BeginParam(int32_t paramId) override;
    void MarkValue() override { marked_ = true; }
    // The entries that received a value, in their order.
    ParamList& Entries();

private:
    void DropUnmarked();

    ParamList entries_;
    bool marked_ = true;
};

}  // namespace kivnet
