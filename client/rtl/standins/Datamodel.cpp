#include "rtl/standins/Datamodel.h"

#include <cstdint>
#include <vector>

#include "rtl/core/nodes/query_types.h"
#include "rtl/core/params/ParamStore.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

// A search's content as the session's search conditions read it: its table, one parameter per
// condition holding the condition's value, and the conditions themselves (field, operation,
// parameter).
constexpr TBinTag kTagSearchTable = 1;
constexpr TBinTag kTagSearchTerms = 90;

// The items of a stream kept as they were read and written back unchanged.
class TKeptItems {
public:
    void Load(TTaggedReader& reader) {
        stream_ = WithTaggedWriter([&](TTaggedWriter& w) {
            for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) w.PutBytes(tag, reader.GetBytes());
        });
    }
    void Store(TTaggedWriter& writer) const {
        TMemoryTaggedReader reader(stream_.data(), stream_.size());
        for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) writer.PutBytes(tag, reader.GetBytes());
    }

private:
    std::vector<uint8_t> stream_;
};

// The parameter type of a condition's value.
int32_t ParamTypeOf(const TSingleValue& value) {
    switch (value.dataType) {
        case svtBool: return 7;
        case svtInt: return 1;
        case svtDate: return 4;
        case svtString: return 3;
        case svtBinary: return 8;
        default: return 2;
    }
}

class TStandInSearchBuilder final : public TImplements<TInterfacedObject, ISearchBuilder> {
public:
    void SetTable(double tableId) override { table_ = tableId; }
    void AddCondition(const TSearchFieldRef& field, int32_t operation, const QVariant& value) override {
        if (field.count != 1 || field.field_id == 0)
            throw Exception("Условие поиска задаётся полем самой таблицы поиска");
        TCondition& condition = conditions_.emplace_back();
        condition.field = field.field_id;
        condition.operation = operation;
        condition.value.fromVariant(value);
    }
    void GetSearchData(std::vector<uint8_t>& data) override {
        TMemoryTaggedWriter params;
        std::vector<int32_t> terms;
        int32_t paramId = 0;
        for (const TCondition& condition : conditions_) {
            TParamDescriptor descriptor;
            descriptor.ID = ++paramId;
            descriptor.DataType = ParamTypeOf(condition.value);
            descriptor.ParamVal = {condition.value};
            StoreParamDescr(descriptor, params, 0, false);
            terms.insert(terms.end(), {condition.field, condition.operation, paramId});
        }
        data = WithTaggedWriter([&](TTaggedWriter& w) {
            w.PutNodeRefIf(kTagSearchTable, table_);
            w.PutInputParameters(params);
            w.PutIntArray(kTagSearchTerms, terms);
        });
    }

private:
    struct TCondition {
        int32_t field = 0;
        int32_t operation = 0;
        TSingleValue value;
    };
    double table_ = 0;
    std::vector<TCondition> conditions_;
};

class TStandInSearchParamMap final : public TImplements<TInterfacedObject, ISearchParamMap> {
public:
    void Load(TTaggedReader& reader) override { items_.Load(reader); }
    void Store(TTaggedWriter& writer) override { items_.Store(writer); }

private:
    TKeptItems items_;
};

// The data source a caller bound to a table: its fields as "table_metadata" describes them.
class TStandInDesignDatasource final : public TImplements<TInterfacedObject, IDesignDatasource> {
public:
    explicit TStandInDesignDatasource(IKivoraKernel* kernel) : kernel_(kernel) {}
    void Bind(double tableId) { table_ = tableId; }

    // The design datamodel has this one source, number 1.
    int32_t GetID() override { return 1; }
    bool GetFieldInfo(int32_t fieldId, TDesignDataSourceFieldInfo& info) override {
        if (table_ == 0) return false;
        const ComPtr<ITableFactory> factory = GetKernelComponent<ITableFactory>(kernel_, "table_metadata");
        ComPtr<ITableMetadata> metadata;
        if (factory) factory->GetTableMetadata(metadata.Put(), table_);
        TFieldDescriptor field;
        if (!metadata || !metadata->GetFieldByID(fieldId, field)) return false;
        info = {};
        info.id = field.ID;
        info.table_id = table_;
        info.data_type = field.DataType;
        info.field_name = field.Name;
        info.field_ident = field.Identifier;
        info.format = field.Format;
        info.formatParams = field.formatParams;
        info.ref_table_id = field.DirectoryID;
        info.ref_field_id = field.ReferenceFieldID;
        info.blob_data_type = field.BlobDataType;
        info.isPrimaryField = field.PrimaryKey;
        info.isPeriodic = field.isPeriodic;
        return true;
    }

private:
    IKivoraKernel* kernel_;
    double table_ = 0;
};

// Knows one data source, the first, which a caller binds to a table; the rest of its stored form
// it keeps as it was read and writes back unchanged.
class TStandInDesignDatamodel final : public TImplements<TInterfacedObject, IDesignDatamodel, IDesignParamDatamodel> {
public:
    explicit TStandInDesignDatamodel(IKivoraKernel* kernel) : first_(new TStandInDesignDatasource(kernel)) {}

    void Load(TTaggedReader& reader) override { items_.Load(reader); }
    void Store(TTaggedWriter& writer) override { items_.Store(writer); }
    void GetDatasource(int32_t number, ComPtr<IDesignDatasource>& datasource) override {
        datasource = number == 1 ? ComPtr<IDesignDatasource>(first_.Get()) : nullptr;
    }
    void CreateSearchParamMap(ComPtr<ISearchParamMap>& map) override {
        map = ComPtr<ISearchParamMap>(new TStandInSearchParamMap);
    }
    // Its stream is kept as opaque bytes: no parameter list to offer.
    TParametersList* GetParamsList() override { return nullptr; }
    // Only the first data source exists to be bound.
    void BindTable(int32_t number, double tableId) override {
        if (number == 1) first_->Bind(tableId);
    }
    // Kept as given: the stand-in offers no parameters of its own to describe.
    void SetParamDescription(const std::vector<uint8_t>& description) override { paramDescription_ = description; }

private:
    TKeptItems items_;
    ComPtr<TStandInDesignDatasource> first_;
    std::vector<uint8_t> paramDescription_;
};

class TStandInDatamodelFactory final : public TImplements<TInterfacedObject, IDatamodelFactory> {
public:
    explicit TStandInDatamodelFactory(IKivoraKernel* kernel) : kernel_(kernel) {}

    void CreateSearchBuilder(ComPtr<ISearchBuilder>& builder) override {
        builder = ComPtr<ISearchBuilder>(new TStandInSearchBuilder);
    }
    void CreateDesignDatamodel(ComPtr<IDesignDatamodel>& datamodel) override {
        datamodel = ComPtr<IDesignDatamodel>(new TStandInDesignDatamodel(kernel_));
    }
    double GetFilterNodeTable(int32_t& nodeType, double nodeId) override {
        nodeType = 0;
        TCommonSearchInfo info;
        try {
            DetermineCommonSearchInfo(kernel_, nodeId, info);
        } catch (const std::exception&) {
            // A node that cannot be read has no table.
            return 0;
        }
        nodeType = info.rootTableId != 0 ? info.nodeType : 0;
        return nodeType != 0 ? info.rootTableId : 0;
    }
    // The datamodel knows no property types of its own.
    void RegisterPropertyEditors(IPropertyEditorRegistrator*) override {}

private:
    IKivoraKernel* kernel_;
};

}  // namespace

ComPtr<IDatamodelFactory> CreateStandInDatamodelFactory(IKivoraKernel* kernel) {
    return ComPtr<IDatamodelFactory>(new TStandInDatamodelFactory(kernel));
}

}  // namespace kiv
