// What the parameters page is made over, for the tests: an "object_inspector" whose inspectors
// record what the page does with them (with or without an editor registrator), and a "datamodel"
// whose design data model keeps the parameter description it is handed (with or without the
// parameters' interface).
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace buildup::test {

// An inspector that records its host, designer, objects, images and refreshes; its control is a
// plain widget; its layout is one number, stored as item 1 (a stream without it is ignored).
class InspectorDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::IObjectInspector> {
public:
    explicit InspectorDouble(QWidget* parent) : control(new QWidget(parent)) {}
    ~InspectorDouble() override { delete control; }

    QPointer<QWidget> control;  // its parent may delete it first
    kiv::IObjectInspectorHost* host = nullptr;
    QObject* images = nullptr;
    std::vector<QObject*> objects;
    int refreshes = 0;
    kiv::ComPtr<kiv::ICommonDesigner> designer;
    int32_t layout = 0;

    QWidget* GetControl() override { return control; }
    void SetHost(kiv::IObjectInspectorHost* h) override { host = h; }
    void SetImages(QObject* i) override { images = i; }
    void SetObjects(const std::vector<QObject*>& o) override { objects = o; }
    void UpdateValues() override { ++refreshes; }
    void GetInspectedObjects(std::vector<QObject*>& o) override { o = objects; }
    void EnumTextProperties(QObject*, kiv::ZvIntegerSet&, const kiv::TEnumTextCallback&) override {}
    void SelectProperty(const std::string&) override {}
    void SetDesigner(kiv::ICommonDesigner* d) override { designer = kiv::ComPtr<kiv::ICommonDesigner>(d); }
    void StoreConfiguration(kiv::TTaggedWriter& writer) override { writer.PutInt(1, layout); }
    void LoadConfiguration(kiv::TTaggedReader& reader) override {
        while (reader.Next())
            if (reader.CurrentTag() == 1) layout = reader.GetInt();
    }
    void EditProperty(const std::string&) override {}
    void ClearInspectedObjects() override { objects.clear(); }
};

// One that also takes editors, recording their type names in order.
class RegisteringInspectorDouble : public kiv::TImplements<InspectorDouble, kiv::IPropertyEditorRegistrator> {
public:
    using TImplements::TImplements;
    std::vector<std::string> registered;
    void RegisterPropertyEditor(const std::string& typeName, kiv::IPropertyEditorFactory*) override {
        registered.push_back(typeName);
    }
    void UnregisterPropertyEditor(const std::string&) override {}
};

// The type the factory's standard editors register (without a factory).
inline constexpr const char* kStandardEditorType = "TDesignMetatreeNodeID";

// Makes the inspectors, in order, each with a registrator unless told otherwise.
class InspectorFactoryDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::IObjectInspectorFactory> {
public:
    bool registrators = true;
    std::vector<kiv::ComPtr<InspectorDouble>> made;
    std::vector<QWidget*> parents;

    void CreateObjectInspector(QWidget* parent, kiv::ComPtr<kiv::IObjectInspector>& inspector) override {
        kiv::ComPtr<InspectorDouble> one(registrators ? new RegisteringInspectorDouble(parent)
                                                      : new InspectorDouble(parent));
        made.push_back(one);
        parents.push_back(parent);
        inspector = kiv::ComPtr<kiv::IObjectInspector>(one.Get());
    }
    void RegisterStandardEditors(kiv::IPropertyEditorRegistrator* registrator) override {
        registrator->RegisterPropertyEditor(kStandardEditorType, nullptr);
    }
    // The type names registered in the inspector made n-th; empty when it has no registrator.
    std::vector<std::string> Registered(size_t n) const {
        auto* registering = dynamic_cast<RegisteringInspectorDouble*>(made.at(n).Get());
        return registering ? registering->registered : std::vector<std::string>{};
    }
};

// A design data model that keeps the descriptions handed to it.
class DesignDatamodelDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::IDesignDatamodel> {
public:
    void Load(kiv::TTaggedReader&) override {}
    void Store(kiv::TTaggedWriter&) override {}
    void GetDatasource(int32_t, kiv::ComPtr<kiv::IDesignDatasource>&) override {}
    void CreateSearchParamMap(kiv::ComPtr<kiv::ISearchParamMap>&) override {}
    kiv::TParametersList* GetParamsList() override { return nullptr; }
};
class ParamDatamodelDouble : public kiv::TImplements<DesignDatamodelDouble, kiv::IDesignParamDatamodel> {
public:
    std::vector<std::vector<uint8_t>> descriptions;
    std::vector<std::pair<int32_t, double>> binds;  // number, table
    void BindTable(int32_t number, double table) override { binds.emplace_back(number, table); }
    void SetParamDescription(const std::vector<uint8_t>& description) override { descriptions.push_back(description); }
};

// Makes one design data model (answering the parameters' interface unless told otherwise) and
// records the registrators it was handed.
class DatamodelFactoryDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::IDatamodelFactory> {
public:
    bool paramModels = true;
    std::vector<kiv::ComPtr<DesignDatamodelDouble>> made;
    std::vector<kiv::IPropertyEditorRegistrator*> registrators;

    void CreateSearchBuilder(kiv::ComPtr<kiv::ISearchBuilder>&) override {}
    void CreateDesignDatamodel(kiv::ComPtr<kiv::IDesignDatamodel>& datamodel) override {
        kiv::ComPtr<DesignDatamodelDouble> one(paramModels ? new ParamDatamodelDouble : new DesignDatamodelDouble);
        made.push_back(one);
        datamodel = kiv::ComPtr<kiv::IDesignDatamodel>(one.Get());
    }
    double GetFilterNodeTable(int32_t& nodeType, double) override {
        nodeType = 0;
        return 0;
    }
    void RegisterPropertyEditors(kiv::IPropertyEditorRegistrator* registrator) override {
        registrators.push_back(registrator);
    }
};

}  // namespace buildup::test
