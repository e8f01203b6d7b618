/*
 * Holds the lists that tie server-task parameters, fields and datasources together, and the
 * binding of datamodels to their sources. They share one storage style: tagged items, with objects
 * mostly written as an empty item followed by a nested stream that is left out when empty.
 * References are stored as numbers; for synchronised parameters AfterLoad turns them into live
 * pointers, so it must follow Load. Edits of the parameter list record an undo snapshot before
 * they touch the items. The binding keeps its binds together with their hosts and matches stored
 * data to them by number.
 */
#include "rtl/core/servertask/ss_param_list.h"

#include <algorithm>

#include "rtl/core/objects/CoreObjects.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

constexpr const char* kSource = "client/rtl/core/ss_param_list";

[[noreturn]] void ListIndexError(int index) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

// Valid indexes run from 0 to count - 1: a count of 3 accepts 0, 1 and 2. Insertion passes one
// more than the size so that the end is allowed too.
void CheckIndex(int index, int count) {
    if (index < 0 || index >= count) ListIndexError(index);
}

// An object written under tag: an empty item of the tag, then its form as a nested stream; nothing
// when the form is empty.
template <class Store>
void PutAs(TBinTag tag, TTaggedWriter& writer, Store store) {
    // Written to the side first, because whether the form is empty is known only after store has
    // run.
    TMemoryTaggedWriter stream;
    store(stream);
    writer.PutNonEmptyStreamAs(tag, stream);
}

// The nested stream that follows the current item.
std::unique_ptr<TMemoryTaggedReader> NextStream(TTaggedReader& reader) {
    std::unique_ptr<TMemoryTaggedReader> stream;
    // Moves on to the stream item itself, so the caller must have finished with the current item
    // before.
    reader.NextTag();
    reader.GetStream(TagStream, stream);
    return stream;
}

double NodeOf(ISSDatasource* datasource) {
    // No datasource gives node 0, so SetDatasource can compare nodes without a null check.
    if (!datasource) return 0;
    TSSDatasourceInfo info;
    datasource->GetInfo(info);
    return info.nodeId;
}

// Texts of the initial parameter binds are in code page 1251.
std::string Ansi1251(TTaggedReader& reader) { return cp1251ToString(reader.GetAnsi()); }

}  // namespace

// ---------------------------------------------------------------------------------------------

TSSParamSync::TSSParamSync(TSSParametersSync* collection) : TInspectableSnapshortChild(collection) {}

void TSSParamSync::GetTranslations(TTranslationArray& translations) {
    translations.push_back({"ParamName", "Имя параметра"});
}

void TSSParamSync::GetPropOptions(const std::string& propName, TPropOptions& options) {
    if (propName == "Datasource") options.flags = 129;
}

QObject* TSSParamSync::DatasourceComponent() const { return _datasource ? _datasource->GetComponent() : nullptr; }

void TSSParamSync::SetDatasource(ISSDatasource* value) {
    if (!value) {
        // Without a datasource the path has nothing to refer to, so path, pointer and number are
        // reset together.
        GetFieldPath()->path.clear();
        _datasource = nullptr;
        _datasourceId = 0;
        return;
    }
    // The same number again is no change, so the field path chosen earlier stays.
    if (_datasource && value->GetID() == _datasource->GetID()) return;
    // The path survives a switch between datasources of the same node and is dropped otherwise.
    // The test has to precede the assignment, as it compares with the old datasource.
    if (NodeOf(value) != NodeOf(_datasource.Get())) GetFieldPath()->path.clear();
    _datasource = ComPtr<ISSDatasource>(value);
    _datasourceId = value->GetID();
}

// An object that is not a datasource gives a null interface here, which clears the current one.
void TSSParamSync::SetDatasourceComponent(QObject* value) { SetDatasource(QueryObject<ISSDatasource>(value).Get()); }

TSSFieldPath* TSSParamSync::GetFieldPath() {
    // Made on first use, so even clearing the path creates the object. Path() reads without
    // creating it.
    if (!_fieldPath) _fieldPath = std::make_unique<TSSFieldPath>();
    return _fieldPath.get();
}

const std::vector<int32_t>& TSSParamSync::Path() const {
    // One shared empty list, so a reference can be returned when there is no path object.
    static const std::vector<int32_t> none;
    return _fieldPath ? _fieldPath->path : none;
}

void TSSParamSync::AfterLoad(ISSComponentContainer* loader) {
    if (_datasourceId == 0 || !loader) return;
    // Looked up into a local, so a failed search leaves both the pointer and the loaded number as
    // they were. Store can then still write that number back.
    ComPtr<ISSDatasource> found;
    if (loader->GetComponentByID(_datasourceId, ISSDatasource::IID, reinterpret_cast<void**>(found.Put())))
        _datasource = std::move(found);
}

void TSSParamSync::Load(TTaggedReader& reader) {
    while (TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case 1: _paramName = reader.GetString(); break;
            case 2: _datasourceId = reader.GetInt(); break;
            case 3: GetFieldPath()->path = reader.GetIntArray(); break;
            // Items with other tags are skipped, so a stored form with additional items still
            // loads.
            default: break;
        }
    }
}

void TSSParamSync::Store(TTaggedWriter& writer) {
    if (!_paramName.empty()) writer.PutString(1, _paramName);
    // Taken afresh from the live datasource, whose number may have changed since it was set. With
    // no pointer, the number from Load is kept.
    if (_datasource) _datasourceId = _datasource->GetID();
    // A path means nothing without its datasource, so it is not written alone.
    if (_datasourceId == 0) return;
    writer.PutInt(2, _datasourceId);
    if (!Path().empty()) writer.PutIntArray(3, Path());
}

void TSSParamSync::StoreAs(TBinTag tag, TTaggedWriter& writer) {
    PutAs(tag, writer, [this](TTaggedWriter& w) { Store(w); });
}

// ---------------------------------------------------------------------------------------------

TSSParametersSync::TSSParametersSync(ISSComponentContainerHolder* holder, QObject* owner)
    : TImplements(holder, owner) {}

TSSParametersSync::~TSSParametersSync() = default;

TSSParamSync* TSSParametersSync::ItemAt(int32_t index) const {
    CheckIndex(index, static_cast<int>(_items.size()));
    return _items[static_cast<size_t>(index)].get();
}

int32_t TSSParametersSync::Add(int32_t index) {
    // The new item goes after index, and -1 puts it first. With 3 items, index 2 gives position 3,
    // which the limit of 4 accepts as the end.
    const int32_t at = index + 1;
    CheckIndex(at, GetCount() + 1);
    // After the check, so a bad index leaves no undo step, and before the insertion, so the
    // snapshot shows the old list.
    InsertUndoAction(nullptr);
    _items.insert(_items.begin() + at, std::make_unique<TSSParamSync>(this));
    return at;
}

void TSSParametersSync::DeleteAt(int32_t index) {
    CheckIndex(index, GetCount());
    InsertUndoAction(nullptr);
    _items.erase(_items.begin() + index);
}

void TSSParametersSync::MoveItem(int32_t toIndex, int32_t fromIndex) {
    CheckIndex(toIndex, GetCount());
    CheckIndex(fromIndex, GetCount());
    InsertUndoAction(nullptr);
    auto item = std::move(_items[static_cast<size_t>(fromIndex)]);
    _items.erase(_items.begin() + fromIndex);
    // toIndex is the final position, counted with the item already taken out: moving 0 to 2 in A,
    // B, C, D leaves B, C, D, then gives B, C, A, D.
    _items.insert(_items.begin() + toIndex, std::move(item));
}

void TSSParametersSync::AfterLoad(ISSComponentContainer* loader) {
    // Each item looks up its own datasource, so the container must already hold the components
    // they name.
    for (auto& item : _items) item->AfterLoad(loader);
}

// Only items with datasource number -1 refer to parameters, and the first path element is the
// parameter's id. The path 7, 3 under -1 uses parameter 7 but not 3.
bool TSSParametersSync::IsParamUsed(int32_t param_id) const {
    return std::any_of(_items.begin(), _items.end(), [param_id](const auto& item) {
        return item->DatasourceId() == -1 && !item->Path().empty() && item->Path().front() == param_id;
    });
}

// Appends to the items present and records no undo step, which lets Restore use it after
// SetDefaults.
void TSSParametersSync::Load(TTaggedReader& reader) {
    while (reader.NextTag()) {
        reader.GetEmpty(1);
        auto stream = NextStream(reader);
        auto item = std::make_unique<TSSParamSync>(this);
        item->Load(*stream);
        _items.push_back(std::move(item));
    }
}

void TSSParametersSync::Store(TTaggedWriter& writer) {
    // An item with neither a name nor a datasource has an empty form and writes nothing, so it
    // does not come back on loading.
    for (auto& item : _items) item->StoreAs(1, writer);
}

// ---------------------------------------------------------------------------------------------

TSSFieldMapItem* TSSFieldMap::Add() { return _items.emplace_back(std::make_unique<TSSFieldMapItem>()).get(); }

TSSFieldMapItem* TSSFieldMap::GetMap(int index) const {
    CheckIndex(index, Count());
    return _items[static_cast<size_t>(index)].get();
}

// Either side may refer to a parameter through number -1: the source by the first element of its
// path, the target by its single field number.
bool TSSFieldMap::IsParamUsed(int32_t param_id) const {
    return std::any_of(_items.begin(), _items.end(), [param_id](const auto& m) {
        return (m->sourceId == -1 && !m->sourcePath.empty() && m->sourcePath.front() == param_id) ||
               (m->targetId == -1 && m->targetFied == param_id);
    });
}

void TSSFieldMap::Load(TTaggedReader& reader) {
    while (reader.NextTag()) {
        // The item that opens an entry is not examined; the values are all in the stream that
        // follows it.
        auto stream = NextStream(reader);
        auto item = std::make_unique<TSSFieldMapItem>();
        while (TBinTag tag = stream->NextTag()) {
            switch (tag) {
                case 1: item->sourceId = stream->GetInt(); break;
                case 2: item->sourcePath = stream->GetIntArray(); break;
                case 3: item->targetId = stream->GetInt(); break;
                case 4: item->targetFied = stream->GetInt(); break;
                default: break;
            }
        }
        _items.push_back(std::move(item));
    }
}

void TSSFieldMap::Store(TTaggedWriter& writer) const {
    for (const auto& m : _items) {
        PutAs(1, writer, [&m](TTaggedWriter& w) {
            // Each side is written only with a nonzero number, so a path or a target field without
            // its owner is dropped. An entry with both numbers 0 leaves nothing at all.
            if (m->sourceId != 0) {
                w.PutInt(1, m->sourceId);
                if (!m->sourcePath.empty()) w.PutIntArray(2, m->sourcePath);
            }
            if (m->targetId != 0) {
                w.PutInt(3, m->targetId);
                w.PutIntIf(4, m->targetFied, 0);
            }
        });
    }
}

void TSSFieldMap::StoreAs(TBinTag tag, TTaggedWriter& writer) const {
    PutAs(tag, writer, [this](TTaggedWriter& w) { Store(w); });
}

// ---------------------------------------------------------------------------------------------

void TSSDatasourceMap::Add(int32_t sourceId, int32_t targetId) {
    // Grows by four pairs at a time, so _items may be longer than the list. Only the first _count
    // pairs are real, and code that walks _items has to stop there.
    if (_count == Capacity()) _items.resize(_items.size() + 4);
    _items[static_cast<size_t>(_count++)] = {sourceId, targetId};
}

TSSDatasourceMap::TPair TSSDatasourceMap::GetItem(int32_t index) const {
    // Checked against _count, not the size of _items, so the spare pairs stay out of reach.
    CheckIndex(index, _count);
    return _items[static_cast<size_t>(index)];
}

void TSSDatasourceMap::AssignTo(TSSDatasourceMap& map) const {
    // Copies the used pairs only, replacing what the target held; the spare ones are not carried
    // over.
    map._items.assign(_items.begin(), _items.begin() + _count);
    map._count = _count;
}

// Pairs are stored flat, without a nested stream: item 1 must be followed by its item 2. They are
// added to those already present.
void TSSDatasourceMap::Load(TTaggedReader& reader) {
    while (reader.NextTag()) {
        const int32_t source = reader.GetInt(1);
        reader.NextTag();
        Add(source, reader.GetInt(2));
    }
}

void TSSDatasourceMap::Store(TTaggedWriter& writer) const {
    for (int32_t i = 0; i < _count; ++i) {
        writer.PutInt(1, _items[static_cast<size_t>(i)].first);
        writer.PutInt(2, _items[static_cast<size_t>(i)].second);
    }
}

void TSSDatasourceMap::StoreAs(TBinTag tag, TTaggedWriter& writer) const {
    PutAs(tag, writer, [this](TTaggedWriter& w) { Store(w); });
}

// ---------------------------------------------------------------------------------------------

void TSSParametersMap::GetPropOptions(const std::string& propName, TPropOptions& options) {
    if (propName == "Tag") options.flags = 1;
}

bool TSSParametersMap::ContainsV5Feature() const {
    for (int i = 0; i < Count(); ++i) {
        const TParametersMapItem* item = GetItem(i);
        // All three conditions must hold for the same item; a zero or negative sou_uid does not
        // count.
        if (item->map_kind == mvkSouField && item->map_on_field.sou_uid > 0 && item->map_on_field.sou_field_id != 0)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

void TDatamodelsBindingParamListHost::SetModified() { bindings->SetModified(); }
// A changed parameter list of one bind marks the whole binding as modified.
void TDatamodelsBindingParamListHost::ParamsChanged() { bindings->SetModified(); }

// Without an owner the object is freed when its reference count falls to zero; with one, the
// QObject parent frees it.
TDatamodelsBinding::TDatamodelsBinding(QObject* owner) : QObject(owner), selfFreeing(owner == nullptr) {
    // host keeps a plain pointer after the counted reference ends with this statement, so it
    // relies on the owner living longer than the binding.
    if (auto ownerHost = QueryObject<IParamListHost>(owner)) host = ownerHost.Get();
}

TDatamodelsBinding::~TDatamodelsBinding() {
    // Set before anything is torn down, so that a Release reaching zero meanwhile does not delete
    // the object a second time.
    destroying = true;
    _binds.clear();
    ReportLiveReferences(RefCounter, static_cast<const QObject*>(this));
}

HRESULT TDatamodelsBinding::QueryInterface(const GUID& iid, void** out) noexcept {
    if (iid == IUnknown::IID) {
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t TDatamodelsBinding::AddRef() noexcept { return static_cast<uint32_t>(++RefCounter); }

uint32_t TDatamodelsBinding::Release() noexcept {
    if (!CheckRelease(RefCounter)) return 0;
    // Kept in a local because the member is gone after delete this, while the result is still
    // needed.
    const int32_t left = --RefCounter;
    if (left == 0 && selfFreeing && !destroying) delete this;
    return static_cast<uint32_t>(left);
}

TDataSourceBind* TDatamodelsBinding::Add() {
    // Each bind gets a host of its own that passes changes on to this binding. The bind is given
    // only a plain pointer, so the entry keeps the host alive beside it.
    ComPtr<IParamListHost> bindHost(new TDatamodelsBindingParamListHost(this));
    auto bind = std::make_unique<TDataSourceBind>(bindHost.Get());
    TDataSourceBind* added = bind.get();
    _binds.push_back({std::move(bind), std::move(bindHost)});
    return added;
}

TDataSourceBind* TDatamodelsBinding::GetItem(int index) const {
    KIV_ASSERT_MSG(index >= 0 && index < Count(), std::string(kSource) + ": binding index out of range");
    return _binds[static_cast<size_t>(index)].bind.get();
}

void TDatamodelsBinding::Init(IDesignDatamodel* sou_dm, double search_node_id) {
    sou_datamodel = ComPtr<IDesignDatamodel>(sou_dm);
    // Adds a bind to those present rather than replacing them.
    Add()->SetSearch(search_node_id);
}

void TDatamodelsBinding::Clear() {
    _binds.clear();
    // A cleared binding still holds one fresh bind; only destruction leaves the list empty.
    if (!destroying) InternalInit(nullptr);
}

bool TDatamodelsBinding::HasBinds() const {
    // The number of binds says little, as Clear leaves one behind. What counts is a source, a
    // search node, a map, or a storable control bind.
    return std::any_of(_binds.begin(), _binds.end(), [](const TEntry& e) {
        const TDataSourceBind& b = *e.bind;
        return b.sou_uid != 0 || b.search_id != 0 || b.HasMap() || (b.bind_kind == dsbControl && b.IsStorable());
    });
}

void TDatamodelsBinding::MapLoaded(IDatamodelUnitor* unitor, bool prepare) {
    for (const TEntry& e : _binds)
        if (e.bind->IsStorable()) e.bind->MapLoaded(unitor, prepare);
}

void TDatamodelsBinding::InternalInit(TTaggedReader* reader) {
    // The owner's parameter list, when it gives one.
    ComPtr<IParamListGetter> getter = QueryObject<IParamListGetter>(parent());
    TParametersList* params = getter ? getter->GetParametersList() : nullptr;
    // The first bind is made in any case; those read from the reader are added after it.
    TDataSourceBind* first = Add();
    if (params && params->Count() > 0) first->ParamsMap();
    if (reader) ReadParamBinds(*reader);
}

void TDatamodelsBinding::ReadParamBinds(TTaggedReader& reader) {
    while (TBinTag tag = reader.NextTag()) {
        if (tag == TagControlParameter) {
            TDataSourceBind* bind = Add();
            // The text of this item is the type, and it must be read before NextStream moves on to
            // the stream with the name, image and control number.
            bind->param_type = Ansi1251(reader);
            auto stream = NextStream(reader);
            while (TBinTag t = stream->NextTag()) {
                switch (t) {
                    case 1: bind->param_name = Ansi1251(*stream); break;
                    case 2: bind->param_image_index = stream->GetInt(); break;
                    case 3: bind->param_control_id = stream->GetInt(); break;
                    default: break;
                }
            }
        } else if (tag == TagStream) {
            std::unique_ptr<TMemoryTaggedReader> stream;
            reader.GetStream(stream);
            // Binds may lie deeper inside nested streams, so each stream met at this level is
            // searched in the same way.
            ReadParamBinds(*stream);
        }
    }
}

void TDatamodelsBinding::Store(TTaggedWriter& writer) const {
    // Without binds not even the signature is written, so the form stays empty. With binds the
    // signature goes out even if none of them is storable.
    if (_binds.empty()) return;
    writer.PutKivoraMTDSignature();
    for (const TEntry& e : _binds)
        if (e.bind->IsStorable()) e.bind->Store(writer);
}

TDataSourceBind* TDatamodelsBinding::FindBind(bool byControl, int32_t number) const {
    // The first match wins, and null means that no bind has this number.
    for (const TEntry& e : _binds)
        if ((byControl ? e.bind->param_control_id : e.bind->datasource_uid) == number) return e.bind.get();
    return nullptr;
}

void TDatamodelsBinding::Load(TTaggedReader& reader) {
    // Taken once before the loop, because the first Add would change the answer: from the second
    // item on, new binds would be looked up instead of added.
    const bool empty = _binds.empty();
    while (TBinTag tag = reader.NextTag()) {
        if (tag != 1 && tag != 9) continue;
        // Tag 9 carries a control number and tag 1 a datasource number, and the bind is matched on
        // the same kind.
        const bool byControl = tag == 9;
        const int32_t number = reader.GetInt();
        TDataSourceBind* bind = nullptr;
        if (empty) {
            bind = Add();
            (byControl ? bind->param_control_id : bind->datasource_uid) = number;
        } else {
            // With binds already present the stored data only updates them, and a number that
            // matches none is passed over. The single bind that Clear leaves counts as present.
            bind = FindBind(byControl, number);
        }
        if (bind) bind->Load(reader);
    }
}

}  // namespace kiv
