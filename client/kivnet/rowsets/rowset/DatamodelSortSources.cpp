/*
 * Presents a datamodel's data sources to the local sort through the sort's own interfaces. Of
 * wraps a data source in a Source adapter the first time it is asked for and returns the same one
 * afterwards; FindSortSource and MasterSource lead to adapters through it. The adapters refer back
 * to this object and to the data sources without owning them, so none may be used after either is
 * gone.
 */
#include "kivnet/rowsets/rowset/DatamodelSortSources.h"

#include <algorithm>
#include <optional>

#include "kivnet/caches/records/RowsCacheSortRows.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/session/HostWaitWindow.h"

namespace kivnet {

namespace {

constexpr int32_t kDirectorySource = 3;

// The rows of a source without a rows cache: none, and nothing to load.
class NoSortRows final : public SortRows {
public:
    RowRef GetSortRow(double) override { return RowRef(); }
    void LoadMissingRecords(const std::vector<double>&) override {}
};

}  // namespace

RecordRequester RequesterOf(DataSource& source) {
    Datamodel& datamodel = source.GetDatamodel();
    RecordRequester requester;
    requester.ownerId = datamodel.OwnerNodeId();
    requester.datamodel = datamodel.GetId();
    requester.source = source.Uid();
    return requester;
}

class DatamodelSortSources::Source final : public SortSource {
public:
    Source(DatamodelSortSources& owner, DataSource& source) : owner_(owner), source_(source) {
        // Whether there is a rows cache is settled here, once. A source without one answers
        // through noRows_, which gives empty rows, so the sort needs no null check.
        if (RowsCache* cache = source.GetRowsCache()) cacheRows_.emplace(*cache, RequesterOf(source));
    }

    int32_t SortUid() override { return source_.Uid(); }
    SortDatamodel& SortModel() override { return owner_; }
    bool IsDirectorySource() override { return source_.GetSourceType() == kDirectorySource; }
    kiv::IDbRowsetMetadata* SortMetadata() override { return source_.Metadata(); }
    bool IsClientSortedField(int32_t fieldId) override {
        const std::vector<int32_t>& fields = source_.ClientSortedFields();
        return std::find(fields.begin(), fields.end(), fieldId) != fields.end();
    }
    SortRows& Rows() override {
        if (cacheRows_) return *cacheRows_;
        return noRows_;
    }
    // A directory source's row is the one its parent's link field names.
    SortSource* MasterSource() override {
        DataSource* master = source_.Master();
        // Asking for the master may make its adapter, which grows the owner's list in the middle
        // of a sort. The list holds pointers, so adapters handed out earlier keep their addresses.
        return IsDirectorySource() && master ? &owner_.Of(*master) : nullptr;
    }
    int32_t MasterLinkFieldId() override { return IsDirectorySource() ? source_.GetLink() : 0; }

    DataSource& Origin() const noexcept { return source_; }

private:
    DatamodelSortSources& owner_;
    DataSource& source_;
    std::optional<RowsCacheSortRows> cacheRows_;
    NoSortRows noRows_;
};

DatamodelSortSources::DatamodelSortSources(Datamodel& datamodel) : datamodel_(datamodel), window_(HostWaitWindow()) {}

// Defined here and not in the header because destroying the adapters needs the complete Source
// type.
DatamodelSortSources::~DatamodelSortSources() = default;

SortSource& DatamodelSortSources::Of(DataSource& source) {
    // Sources are matched by object address, not by uid, so two data sources with equal uids still
    // get separate adapters.
    for (const std::unique_ptr<Source>& made : sources_)
        if (&made->Origin() == &source) return *made;
    sources_.push_back(std::make_unique<Source>(*this, source));
    return *sources_.back();
}

// Looks among the adapters first, then in the datamodel, and makes an adapter for what it finds
// there. An unknown uid gives null.
SortSource* DatamodelSortSources::FindSortSource(int32_t uid) {
    for (const std::unique_ptr<Source>& made : sources_)
        if (made->SortUid() == uid) return made.get();
    DataSource* source = datamodel_.FindDataSourceByUid(uid);
    return source ? &Of(*source) : nullptr;
}

double DatamodelSortSources::OwnerNodeId() { return datamodel_.OwnerNodeId(); }

}  // namespace kivnet
