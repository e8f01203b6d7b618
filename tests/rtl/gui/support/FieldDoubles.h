// Doubles for the field selectors and editors: a designer that may fill fields itself and counts
// its modifications, a field filler over tables a test describes, and a metabase tree that reads
// the nodes it is told.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../../../support/NullDesignerOperations.h"
#include "../../KernelDouble.h"
#include "../../TableMetadataDouble.h"
#include "../../TreeDouble.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/design/design_intf.h"

namespace kiv::test {

// A field filler: the fields of each table, and the filters it was asked with.
class FillerDouble : public TImplements<TInterfacedObject, ITableFieldFiller> {
public:
    std::map<double, TShotFieldArray> tables;
    std::vector<std::vector<int32_t>> filters;

    void FillFields(const std::vector<int32_t>& filter, TShotFieldArray& fields, double tableId) override {
        filters.push_back(filter);
        fields.clear();
        auto it = tables.find(tableId);
        if (it == tables.end()) return;
        for (const TShotField& f : it->second)
            if (filter.empty() || std::find(filter.begin(), filter.end(), f.FieldType) != filter.end())
                fields.push_back(f);
    }
    TShotField& Add(double table, int32_t id, const char* name, int32_t type, double ref = 0) {
        TShotField f;
        f.FieldID = id;
        f.FieldName = name;
        f.FieldType = type;
        f.FieldRefID = ref;
        return tables[table].emplace_back(f);
    }
};

// A designer without a field filler.
class DesignerDouble : public kivtest::NullDesignerOperations<TImplements<TInterfacedObject, ICommonDesigner>> {
public:
    int modified = 0;
    void SetModified() override { ++modified; }
    int32_t GenerateID() override { return 0; }
};

// A designer that fills the fields through its filler.
class FillingDesignerDouble
    : public kivtest::NullDesignerOperations<TImplements<TInterfacedObject, ICommonDesigner, ITableFieldFiller>> {
public:
    ComPtr<FillerDouble> filler{new FillerDouble};
    int modified = 0;
    void SetModified() override { ++modified; }
    int32_t GenerateID() override { return 0; }
    void FillFields(const std::vector<int32_t>& filter, TShotFieldArray& fields, double tableId) override {
        filler->FillFields(filter, fields, tableId);
    }
};

// A metabase tree that reads the nodes it holds, with their texts, and no others.
class ReadingTreeDouble : public TTreeDouble {
public:
    std::map<double, std::string> readable;
    std::vector<double> asked;
    bool GetNodeInfo(double id, TKivNodeInfo& info, tmOptions) override {
        asked.push_back(id);
        auto it = readable.find(id);
        if (it == readable.end()) return false;
        info.NodeID = id;
        info.Text = it->second;
        return true;
    }
};

// A kernel with a metabase tree and, when given, the "table_metadata" component.
struct FieldKernel {
    ComPtr<TKernelDouble> kernel = MakeKernelDouble();
    ComPtr<ReadingTreeDouble> tree{new ReadingTreeDouble};
    ComPtr<FactoryDouble> factory{new FactoryDouble};

    FieldKernel() {
        kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree.Get()));
        kernel->components["table_metadata"] = ComPtr<IUnknown>(static_cast<ITableFactory*>(factory.Get()));
    }
    MetadataDouble& Table(double id, const char* name) {
        auto* t = new MetadataDouble;
        t->id = id;
        t->name = name;
        factory->tables[id] = t;
        return *t;
    }
};

}  // namespace kiv::test
