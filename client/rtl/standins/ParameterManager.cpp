#include "rtl/standins/ParameterManager.h"

#include <memory>

#include "rtl/core/params/param_list.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

namespace {

// Reads the map in the parameter lists' own stored form; the datamodels play no part in which
// parameters it names.
class TStandInMapReader : public TImplements<TInterfacedObject, IParametersMapReader> {
public:
    TStandInMapReader() : map_(std::make_unique<TParametersMap>(nullptr)) {}
    void SetDatamodels(IDesignDatamodel*, IDesignDatamodel*, int32_t) override {}
    void Load(TTaggedReader& reader) override { map_->Load(reader); }
    bool UsesParam(int32_t paramId) override {
        for (int i = 0; i < map_->Count(); ++i) {
            const TParametersMapItem* item = map_->GetItem(i);
            if (item->map_kind == mvkOwnParameters && item->map_on_param.sou_param_id == paramId) return true;
        }
        return false;
    }

private:
    std::unique_ptr<TParametersMap> map_;
};

class TStandInParametersFactory : public TImplements<TInterfacedObject, IParametersFactory> {
public:
    void CreateParametersMap(ComPtr<IParametersMapReader>& reader) override {
        reader = ComPtr<IParametersMapReader>(new TStandInMapReader);
    }
    // Parameter objects and synchronisers belong to the parameter module: none is made here.
    void CreateParameters(ComPtr<IParameters>& parameters) override { parameters = nullptr; }
    void CreateParametersFromList(const TParametersList&, ComPtr<IParameters>& parameters) override {
        parameters = nullptr;
    }
    void CreateDatasourcesSync(ComPtr<IDatasourceSynchronizer>& sync) override { sync = nullptr; }
};

}  // namespace

ComPtr<IParametersFactory> CreateStandInParametersFactory() {
    return ComPtr<IParametersFactory>(new TStandInParametersFactory);
}

}  // namespace kiv
