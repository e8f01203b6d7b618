#include "rtl/standins/Datamodel.h"

#include <cstdint>
#include <vector>

#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

namespace {

// Knows nothing of data sources: it keeps the items it read and writes them back unchanged.
class TStandInDesignDatamodel : public TImplements<TInterfacedObject, IDesignDatamodel> {
public:
    void Load(TTaggedReader& reader) override {
        stream_ = WithTaggedWriter([&](TTaggedWriter& w) {
            for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) w.PutBytes(tag, reader.GetBytes());
        });
    }
    void Store(TTaggedWriter& writer) override {
        TMemoryTaggedReader reader(stream_.data(), stream_.size());
        for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) writer.PutBytes(tag, reader.GetBytes());
    }

private:
    std::vector<uint8_t> stream_;
};

class TStandInDatamodelFactory : public TImplements<TInterfacedObject, IDatamodelFactory> {
public:
    void CreateDesignDatamodel(ComPtr<IDesignDatamodel>& datamodel) override {
        datamodel = ComPtr<IDesignDatamodel>(new TStandInDesignDatamodel);
    }
    // The datamodel knows no property types of its own.
    void RegisterPropertyEditors(IPropertyEditorRegistrator*) override {}
};

}  // namespace

ComPtr<IDatamodelFactory> CreateStandInDatamodelFactory() {
    return ComPtr<IDatamodelFactory>(new TStandInDatamodelFactory);
}

}  // namespace kiv
