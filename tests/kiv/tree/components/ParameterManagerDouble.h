// Doubles of the parameter manager ("parameter_manager"): its factory, the synchronisation
// objects and the parameter objects it makes, each noting what it is asked, in order.
#pragma once

#include <string>
#include <vector>

#include "rtl/core/objects/CoreObjects.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv::test {

// What the parameter manager was asked, in order.
using TCalls = std::vector<std::string>;

// The settings travel as one ANSI item whose tag the caller picks. BindDatamodel notes only
// whether it got a pointer, while BindDesignDatamodel also keeps the pointer, so a test can
// compare it with the datamodel it expects.
class TSyncDouble : public TImplements<TInterfacedObject, IDatasourceSynchronizer> {
public:
    // The log is held by reference here and in the other two doubles, so one vector shows the
    // order of calls across all of them. It has to outlive them.
    explicit TSyncDouble(TCalls& calls) : calls_(calls) {}
    void StoreSync(uint8_t tag, TTaggedWriter& writer) override { writer.PutAnsi(tag, settings); }
    // Takes the item the reader already stands on. The tag is noted, not checked: tag 12 holding
    // "abc" gives "LoadSync 12 abc".
    void LoadSync(uint8_t tag, TTaggedReader& reader) override {
        settings = reader.GetAnsi();
        calls_.push_back("LoadSync " + std::to_string(tag) + " " + settings);
    }
    void BindDatamodel(IUnknown* datamodel) override { calls_.push_back(datamodel ? "sync bound" : "sync unbound"); }
    void BindDesignDatamodel(IDesignDatamodel* datamodel) override {
        calls_.push_back("sync design bound");
        boundDesign = datamodel;
    }
    QObject* GetDatasourcesSync() override { return nullptr; }
    QObject* GetParamsSync() override { return nullptr; }
    std::string settings = "S";
    // Not owned, so it is valid only as long as the datamodel lives elsewhere.
    IDesignDatamodel* boundDesign = nullptr;

private:
    TCalls& calls_;
};

class TParametersDouble : public TImplements<TInterfacedObject, IParameters> {
public:
    // The synchroniser is kept only to be compared in Which. It is the factory's latest one at the
    // moment of creation, and one made later does not change it.
    TParametersDouble(TCalls& calls, IDatasourceSynchronizer* sync) : calls_(calls), sync_(sync) {}
    void LoadValues(TTaggedReader& reader) override { calls_.push_back("LoadValues " + reader.GetAnsi(5)); }
    void SetParamValue(const std::string& name, const QVariant&) override { calls_.push_back("SetParamValue " + name); }
    void BindDatamodel(IUnknown* datamodel) override { calls_.push_back(datamodel ? "bound" : "unbound"); }
    void TakeSync(IDatasourceSynchronizer* sync) override { calls_.push_back(Which("TakeSync", sync)); }
    void TakeSyncAfterValues(IDatasourceSynchronizer* sync) override {
        calls_.push_back(Which("TakeSyncAfterValues", sync));
    }

private:
    // Compares addresses, not settings. Null counts as the launcher's when no synchroniser existed
    // at creation.
    std::string Which(const char* what, IDatasourceSynchronizer* sync) const {
        return std::string(what) + (sync == sync_ ? " of the launcher" : " of another");
    }
    TCalls& calls_;
    IDatasourceSynchronizer* sync_;
};

class TParameterManager : public TImplements<TInterfacedObject, IParametersFactory> {
public:
    explicit TParameterManager(TCalls& calls) : calls_(calls) {}
    void CreateParametersMap(ComPtr<IParametersMapReader>& reader) override { reader = nullptr; }
    void CreateParameters(ComPtr<IParameters>& parameters) override {
        calls_.push_back("CreateParameters");
        parameters = ComPtr<IParameters>(new TParametersDouble(calls_, lastSync.Get()));
        lastParameters = parameters;
    }
    // The list's content is ignored; the different log entry is what tells this path from
    // CreateParameters.
    void CreateParametersFromList(const TParametersList&, ComPtr<IParameters>& parameters) override {
        calls_.push_back("CreateParametersFromList");
        parameters = ComPtr<IParameters>(new TParametersDouble(calls_, lastSync.Get()));
        lastParameters = parameters;
    }
    void CreateDatasourcesSync(ComPtr<IDatasourceSynchronizer>& sync) override {
        calls_.push_back("CreateDatasourcesSync");
        // Keeps a reference of its own, so a test can read settings and boundDesign after the
        // caller lets go. A further call replaces it.
        lastSync = ComPtr<TSyncDouble>(new TSyncDouble(calls_));
        sync = ComPtr<IDatasourceSynchronizer>(lastSync.Get());
    }
    ComPtr<TSyncDouble> lastSync;
    ComPtr<IParameters> lastParameters;

private:
    TCalls& calls_;
};

}  // namespace kiv::test
