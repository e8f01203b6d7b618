// The root source of a datamodel as the host sees it: the datamodel's parameters through the
// IParamList / IDatamodelParams family, the consumers each parameter refreshes when it changes
// (deferred to the end of the outermost update bracket), and the operations that attach searches
// to the datamodel's table sources and pass its sources to other datamodels.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "kivnet/datasources/datamodel/BaseRootDataSource.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class RootDataSource final : public BaseRootDataSource, public kiv::IDatamodelParams {
public:
    explicit RootDataSource(Datamodel& datamodel);

    // Only IParamList and IDatamodelParams; anything else is the datamodel's answer.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return BaseRootDataSource::AddRef(); }
    uint32_t Release() noexcept override { return BaseRootDataSource::Release(); }

    // The data-source operations the root answers its own way.
    void Open() override;
    // Once: the parameters' metadata (a field per parameter) and the parameter rowset over them.
    void InitDataSource() override;
    void Load(uint8_t tag, adt::TaggedReader& reader) override;
    // Kind 5 resets the state; the root has nothing else to refresh.
    void Notify(int32_t kind, int32_t argument) override;
    void GetLinkInfo(DataSourceLinkInfo& info) override;
    void WriteLinkParams(adt::MemoryBuffer& buffer) override;
    void AddParamConsumer(DataSource& consumer, const std::vector<int32_t>& paramIds) override;
    void ResetParamsUpdate() noexcept override;

    // IParamListReader
    int32_t GetCount() noexcept override;
    void GetParamInfo(int32_t index, kiv::TParamInfo& info, kiv::IError** error) noexcept override;
    void GetParamValue(int32_t index, int32_t valueIndex, kiv::TParamValue& value,
                       kiv::IError** error) noexcept override;
    void GetParamInfoById(int32_t id, kiv::TParamInfo& info, kiv::IError** error) noexcept override;
    void GetParamValueById(int32_t id, int32_t valueIndex, kiv::TParamValue& value,
                           kiv::IError** error) noexcept override;
    int32_t FindParam(const std::string& name) noexcept override;
    // IParamList: each setter announces the change when it succeeded.
    bool SetNull(int32_t id, kiv::IError** error) noexcept override;
    bool SetEmptyValue(int32_t id, bool append, kiv::IError** error) noexcept override;
    bool SetInteger(int32_t id, int32_t value, bool append, kiv::IError** error) noexcept override;
    bool SetDouble(int32_t id, double value, bool append, kiv::IError** error) noexcept override;
    bool SetString(int32_t id, const char* text, bool append, kiv::IError** error) noexcept override;
    bool SetTypedValue(int32_t id, double value, int32_t periodKind, bool append,
                       kiv::IError** error) noexcept override;
    // Neither announces.
    bool SetHidden(int32_t id, kiv::IError** error) noexcept override;
    bool ClearHidden(int32_t id, kiv::IError** error) noexcept override;
    bool SetWideString(int32_t id, const char16_t* text, bool append, kiv::IError** error) noexcept override;
    // The root's parameters are always shown.
    void SetShownByName(const std::string&, bool) noexcept override {}
    bool SetBinary(int32_t id, const std::vector<uint8_t>& bytes, bool append, kiv::IError** error) noexcept override;
    // IDatamodelParams
    void SetSourceSearch(int32_t uid, kiv::ISearchConditions* search, kiv::IError** error) noexcept override;
    void PassDataSource(int32_t uid, kiv::IDatamodel* target, int32_t targetUid, int32_t linkKind,
                        kiv::IError** error) noexcept override;
    void PassDataSourceTo(int32_t uid, kiv::IDatamodel* target, int32_t targetUid, kiv::IRowList* rows,
                          int32_t currentIndex, kiv::IError** error) noexcept override;
    void GetSourceSearch(int32_t uid, kiv::ISearchConditions** search, kiv::IError** error) noexcept override;
    int32_t BeginParamsUpdate() noexcept override;
    int32_t EndParamsUpdate() noexcept override;
    void SetSourceDatasourceSearch(int32_t uid, kiv::IDatasourceSearch* search, kiv::IError** error) noexcept override;
    int32_t GetStoredParamsChangeCount() noexcept override { return storedChanges_; }
    // No announcement: the values stay.
    void SetParamBind(int32_t id, const kiv::TParamInfo::TBind& bind, kiv::IError** error) noexcept override;

    // The parameter of the column takes the other's values and binding, counted and announced.
    bool CopyParam(int32_t column, const ParamEntry& from);
    // One binary value holding a copy of the bytes, announced.
    bool SetBytes(int32_t id, const void* data, uint32_t size, kiv::IError** error) noexcept;
    // The consumers of the parameter (0: of none) refreshed with kind 9, each entry at most once;
    // nothing inside a bracket, with refresh mode 1 or on an inactive datamodel. Changes of
    // parameters of store kind 2 are counted in every case.
    void NotifyParamChanged(int32_t paramId);

    // Whether a consumer entry of the source lists the parameter.
    bool Consumes(const DataSource& source, int32_t paramId) const;
    int32_t RefreshMode() const noexcept { return refreshMode_; }
    int32_t UpdateLevel() const noexcept { return updateLevel_; }

private:
    struct Consumer {
        DataSource* source;
        std::vector<int32_t> paramIds;
    };

    // The setter's result; a success is announced, a failure inside goes to the error.
    template <class Set>
    bool SetAndAnnounce(int32_t id, kiv::IError** error, Set&& set) noexcept;
    // Counts a change of a parameter of store kind 2; true when changes refresh consumers now.
    bool CountChange(int32_t storeKind);
    // The entries of each parameter id, in entry order, extended by the entries added since (a
    // refresh may register consumers).
    void IndexConsumers();
    // The source of this datamodel (uid 0: the first after the root) and the other datamodel's;
    // false with the failure's detailing, in which passedTo and notFoundIn name the passing.
    bool FindPassedPair(int32_t& uid, kiv::IDatamodel* target, int32_t targetUid, const char* passedTo,
                        const char* notFoundIn, DataSource*& source, DataSource*& passed, kiv::IError** error);
    // A change that concerns no single parameter (a search or a passed source).
    void AnnounceWiring();

    bool initialised_ = false;
    int32_t refreshMode_ = 0;
    int32_t updateLevel_ = 0;
    std::vector<Consumer> consumers_;
    std::unordered_map<int32_t, std::vector<size_t>> entriesOf_;
    size_t indexed_ = 0;
    int32_t storedChanges_ = 0;
};

// The kinds table makes this root for every datamodel.
void RegisterRootDataSource();

}  // namespace kivnet
