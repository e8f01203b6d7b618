// The design-time bindings of a server task: script parameters synchronised with data-source
// fields, maps of source fields onto target fields and of source data sources onto target ones,
// the task's parameters map, and the data-source bindings between datamodels. All are edited in
// the object inspector, stored in the task's content and read back.
//
// Data sources are named by their number within the task; -1 stands for the task's own
// parameters (a path of -1 begins with a parameter number); 0 binds nothing.
#pragma once

#include <QMetaType>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rtl/core/params/DataSourceBind.h"
#include "rtl/core/params/param_list.h"
#include "rtl/core/servertask/ss_component.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/modules/ss_intf.h"

Q_DECLARE_METATYPE(kiv::TSSFieldPath*)

namespace kiv {

class TSSParametersSync;

// One script parameter bound to a field of a data source (or to a task parameter).
class TSSParamSync : public TInspectableSnapshortChild {
    Q_OBJECT
    Q_PROPERTY(QString ParamName READ ParamNameQ WRITE SetParamNameQ)
    Q_PROPERTY(QObject* Datasource READ DatasourceComponent WRITE SetDatasourceComponent)
    Q_PROPERTY(kiv::TSSFieldPath* FieldPath READ GetFieldPath)
public:
    explicit TSSParamSync(TSSParametersSync* collection);

    std::string GetObjectName() override { return _paramName; }
    void GetTranslations(TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, TPropOptions& options) override;

    const std::string& ParamName() const { return _paramName; }
    void SetParamName(const std::string& name) { _paramName = name; }
    int32_t DatasourceId() const { return _datasourceId; }
    ISSDatasource* Datasource() const { return _datasource.Get(); }
    QObject* DatasourceComponent() const;
    // A data source: rebinding to one of another metadata node empties the path. Anything else
    // unbinds.
    void SetDatasource(ISSDatasource* value);
    void SetDatasourceComponent(QObject* value);
    // Made on first use; edited in place.
    TSSFieldPath* GetFieldPath();
    const std::vector<int32_t>& Path() const;

    void AfterLoad(ISSComponentContainer* loader);
    void Load(TTaggedReader& reader);
    // Refreshes the number from the bound data source first.
    void Store(TTaggedWriter& writer);
    void StoreAs(TBinTag tag, TTaggedWriter& writer);

private:
    QString ParamNameQ() const { return QString::fromStdString(_paramName); }
    void SetParamNameQ(const QString& v) { _paramName = v.toStdString(); }

    std::string _paramName;
    int32_t _datasourceId = 0;
    ComPtr<ISSDatasource> _datasource;
    std::unique_ptr<TSSFieldPath> _fieldPath;
};

// The parameter bindings of a task, edited as a collection; every edit records an undo snapshot.
class TSSParametersSync : public TImplements<TInspectableSnapshortObject, IInspectableCollection> {
    Q_OBJECT
public:
    explicit TSSParametersSync(ISSComponentContainerHolder* holder, QObject* owner = nullptr);
    ~TSSParametersSync() override;

    void SetDefaults() override { _items.clear(); }
    void Load(TTaggedReader& reader) override;
    void Store(TTaggedWriter& writer) override;

    int32_t GetOptions() override { return 11; }
    int32_t GetCount() override { return static_cast<int32_t>(_items.size()); }
    QObject* GetItem(int32_t index) override { return ItemAt(index); }
    TSSParamSync* ItemAt(int32_t index) const;
    // A new binding at index + 1; answers index + 1.
    int32_t Add(int32_t index) override;
    void DeleteAt(int32_t index) override;
    void MoveItem(int32_t toIndex, int32_t fromIndex) override;

    void AfterLoad(ISSComponentContainer* loader);
    bool IsParamUsed(int32_t param_id) const;

private:
    std::vector<std::unique_ptr<TSSParamSync>> _items;
};

struct TSSFieldMapItem {
    int32_t sourceId = 0;
    std::vector<int32_t> sourcePath;
    int32_t targetId = 0;
    int32_t targetFied = 0;
};

// Source fields mapped onto target fields; a sub-component of its owner that owns its items.
class TSSFieldMap : public QObject {
    Q_OBJECT
public:
    explicit TSSFieldMap(QObject* owner = nullptr) : QObject(owner) {}

    int Count() const { return static_cast<int>(_items.size()); }
    TSSFieldMapItem* Add();
    // Raises the list's index error out of range.
    TSSFieldMapItem* GetMap(int index) const;
    void Clear() { _items.clear(); }
    bool IsParamUsed(int32_t param_id) const;

    void Load(TTaggedReader& reader);
    void Store(TTaggedWriter& writer) const;
    void StoreAs(TBinTag tag, TTaggedWriter& writer) const;

private:
    std::vector<std::unique_ptr<TSSFieldMapItem>> _items;
};

// Source data sources mapped onto target data sources.
class TSSDatasourceMap {
public:
    using TPair = std::pair<int32_t, int32_t>;  // source number, target number

    void Add(int32_t sourceId, int32_t targetId);
    // Count 0, capacity kept.
    void Clear() { _count = 0; }
    int32_t GetCount() const { return _count; }
    int32_t Capacity() const { return static_cast<int32_t>(_items.size()); }
    // Raises the list's index error out of range.
    TPair GetItem(int32_t index) const;
    void AssignTo(TSSDatasourceMap& map) const;

    void Load(TTaggedReader& reader);
    void Store(TTaggedWriter& writer) const;
    void StoreAs(TBinTag tag, TTaggedWriter& writer) const;

private:
    std::vector<TPair> _items;
    int32_t _count = 0;
};

// The parameters map of a server task, shown in the inspector.
class TSSParametersMap : public TImplements<TParametersMap, IInspectable> {
    Q_OBJECT
public:
    using TImplements::TImplements;

    std::string GetObjectName() override { return objectName().toStdString(); }
    void GetTranslations(TTranslationArray&) override {}
    void GetPropOptions(const std::string& propName, TPropOptions& options) override;
    QObject* GetPropObject(const std::string&) override { return nullptr; }
    // Whether an item takes its value from a source field of a data source.
    bool ContainsV5Feature() const;
};

class TDatamodelsBinding;

// Tells the list of its binds' changes (which it does not keep).
class TDatamodelsBindingParamListHost : public TImplements<TInterfacedObject, IParamListHost> {
public:
    explicit TDatamodelsBindingParamListHost(TDatamodelsBinding* bindings) : bindings(bindings) {}
    void SetModified() override;
    void ParamsChanged() override;

private:
    TDatamodelsBinding* bindings;
};

// Data-source bindings between datamodels: the first bind has no data source. A sub-component of
// its owner, which frees it; one made without an owner frees itself on its last release. Which
// of the two it is is fixed when it is made, so an owned list never deletes itself.
class TDatamodelsBinding : public QObject, public IUnknown {
    Q_OBJECT
public:
    explicit TDatamodelsBinding(QObject* owner);
    ~TDatamodelsBinding() override;

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;
    int RefCount() const noexcept { return RefCounter; }

    int Count() const { return static_cast<int>(_binds.size()); }
    // A new bind told of changes through a host of its own.
    TDataSourceBind* Add();
    // Asserts a valid index.
    TDataSourceBind* GetItem(int index) const;
    void Init(IDesignDatamodel* sou_dm, double search_node_id);
    // Empty, then initialised anew (unless being destroyed).
    void Clear();
    bool HasBinds() const;
    void MapLoaded(IDatamodelUnitor* unitor, bool prepare);
    void SetModified() {}
    IDesignDatamodel* SourceDatamodel() const { return sou_datamodel.Get(); }
    // The owner's host, nil when the owner has none.
    IParamListHost* OwnerHost() const { return host; }

    // The initial content: a bind without a data source (with a parameter map when the owner's
    // parameter list has parameters), then the parameter binds the reader names.
    void InternalInit(TTaggedReader* reader);
    // Nothing when empty; else the signature and every storable bind.
    void Store(TTaggedWriter& writer) const;
    // Into an empty list every bind read is added; into a filled one only binds with matching
    // numbers are read, none added.
    void Load(TTaggedReader& reader);

private:
    struct TEntry {
        std::unique_ptr<TDataSourceBind> bind;
        ComPtr<IParamListHost> host;
    };
    TDataSourceBind* FindBind(bool byControl, int32_t number) const;
    void ReadParamBinds(TTaggedReader& reader);

    ComPtr<IDesignDatamodel> sou_datamodel;
    const bool selfFreeing;
    int32_t RefCounter = 0;
    bool destroying = false;
    IParamListHost* host = nullptr;  // the owner's, which outlives its sub-component
    std::vector<TEntry> _binds;
};

}  // namespace kiv
