// A datamodel and its data sources as a local sort reads them, for the length of one sort: the
// sources by uid with their metadata and client-sorted fields, their rows caches (the records a
// cache lacks are loaded for the source that asks), the form's node and the host's wait window.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kivnet/caches/records/RecordContentStorage.h"
#include "kivnet/rowsets/sort/SortSources.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class Datamodel;
class DataSource;

// Who the records loaded for a source's rows are asked for: its datamodel's owner node, the
// datamodel and the source.
RecordRequester RequesterOf(DataSource& source);

class DatamodelSortSources final : public SortDatamodel {
public:
    // The datamodel is not owned and must outlive the object.
    explicit DatamodelSortSources(Datamodel& datamodel);
    ~DatamodelSortSources();

    // The source's part, made on first use.
    SortSource& Of(DataSource& source);

    // A source whose part was made answers for its uid before the datamodel's list does, so that
    // the sorted source is its own field's source.
    SortSource* FindSortSource(int32_t uid) override;
    double OwnerNodeId() override;
    kiv::INotifyWindow* SortNotifyWindow() override { return window_.Get(); }

private:
    class Source;

    Datamodel& datamodel_;
    std::vector<std::unique_ptr<Source>> sources_;
    kiv::ComPtr<kiv::INotifyWindow> window_;
};

}  // namespace kivnet
