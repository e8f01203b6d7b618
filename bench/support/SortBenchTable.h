// Rows held in memory for the local-sort benchmarks: one source of uid 1, its own datamodel and
// rows, whose records never need loading, found by id through a hash as in the rows cache. A benchmark fills the
// metadata and the rows.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "kivnet/rowsets/rows/Row.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "kivnet/rowsets/sort/SortSources.h"

namespace kivbench {

class SortBenchTable : public kivnet::SortRows, public kivnet::SortSource, public kivnet::SortDatamodel {
public:
    static constexpr int32_t kUid = 1;

    SortBenchTable() = default;
    SortBenchTable(const SortBenchTable&) = delete;
    SortBenchTable& operator=(const SortBenchTable&) = delete;
    ~SortBenchTable() {
        rows.clear();
        metadata->Release();
    }

    kivnet::RowRef GetSortRow(double rowId) override { return rows.at(rowId); }
    void LoadMissingRecords(const std::vector<double>&) override {}
    int32_t SortUid() override { return kUid; }
    kivnet::SortDatamodel& SortModel() override { return *this; }
    bool IsDirectorySource() override { return false; }
    kiv::IDbRowsetMetadata* SortMetadata() override { return metadata; }
    bool IsClientSortedField(int32_t) override { return false; }
    kivnet::SortRows& Rows() override { return *this; }
    kivnet::SortSource* MasterSource() override { return nullptr; }
    int32_t MasterLinkFieldId() override { return 0; }
    kivnet::SortSource* FindSortSource(int32_t uid) override { return uid == kUid ? this : nullptr; }
    double OwnerNodeId() override { return 0; }
    kiv::INotifyWindow* SortNotifyWindow() override { return nullptr; }

    kivnet::VirtualMetadata* metadata = new kivnet::VirtualMetadata;
    std::unordered_map<double, kivnet::RowRef> rows;  // by id, as the rows cache finds them
    std::vector<double> order;                        // the rows' ids in the order a sort starts from
};

}  // namespace kivbench
