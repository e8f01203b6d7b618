/*
 * Keeps the access-control lists of design objects and works out inherited ones along the QObject
 * parents. GetAccessRights finds an object's rights through its AccessRights property;
 * InheritedAclFrom uses it to walk up to the nearest ancestor with rights, and DropComponentsAcl
 * to walk down and reset descendants. The base class holds the list and the inherited flag, while
 * the derived classes decide where the walk starts and which permissions are editable. Setting or
 * loading a list ends inheritance; switching inheritance on discards the object's own list.
 */
#include "rtl/core/params/acl.h"

#include <QMetaProperty>
#include <QVariant>
#include <cstring>
#include <unordered_map>

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

namespace {
constexpr int32_t kTraitsAcl = 2;
constexpr int32_t kTraitsChildren = 4;
// Load and Store copy entries as raw memory, so another size would make stored lists unreadable.
static_assert(sizeof(TAclEntry) == 16, "an entry is stored as its 16 bytes");
}  // namespace

TAclEntryDynArray DefaultAcl() { return {TAclEntry{-1, 0xFFFFFFFFu, 0}}; }

TAccessRights::~TAccessRights() { ReportLiveReferences(ref_count, this); }

HRESULT TAccessRights::QueryInterface(const GUID& iid, void** out) noexcept {
    if (!out) return E_POINTER;
    if (iid == IUnknown::IID || iid == IAclProperty::IID) {
        *out = static_cast<IAclProperty*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t TAccessRights::AddRef() noexcept { return static_cast<uint32_t>(++ref_count); }

uint32_t TAccessRights::Release() noexcept {
    // Reaching zero frees nothing; the object's life does not depend on its count.
    if (CheckRelease(ref_count)) --ref_count;
    return static_cast<uint32_t>(ref_count);
}

void TAccessRights::GetAcl(TAclEntryDynArray& list) { list = acl; }

void TAccessRights::SetAcl(const TAclEntryDynArray& list) {
    acl = list;
    // Even an empty list ends inheritance: an own list without entries is not the same as an
    // inherited one.
    is_inherited = false;
}

// The base knows no ancestors, so list stays as the caller passed it.
void TAccessRights::GetInheritedAcl(TAclEntryDynArray&) {}

void TAccessRights::DropChildrenAcl() {}

bool TAccessRights::IsInherited() { return is_inherited; }

void TAccessRights::SetInherited(bool value) {
    is_inherited = value;
    // The own list is lost for good: switching inheritance off again leaves an empty own list, not
    // the former one.
    if (value) acl.clear();
}

void TAccessRights::GetTraits(TAclPropertyTraits& out) { out = traits; }

void TAccessRights::EffectiveAcl(TAclEntryDynArray& list) {
    if (is_inherited)
        GetInheritedAcl(list);
    else
        GetAcl(list);
}

void TAccessRights::Load(TTaggedReader& reader) {
    // The item's size bounds the count, so a damaged item cannot ask for more than it holds.
    const std::vector<uint8_t> bytes = reader.GetBytes();
    // The division drops an incomplete entry at the end: 40 bytes give 2 entries and the last 8
    // bytes are ignored.
    TAclEntryDynArray entries(bytes.size() / sizeof(TAclEntry));
    // An empty vector's data may be null, which memcpy must not be given even for zero bytes.
    if (!entries.empty()) std::memcpy(entries.data(), bytes.data(), entries.size() * sizeof(TAclEntry));
    acl = std::move(entries);
    is_inherited = false;
}

void TAccessRights::Store(uint8_t tag, TTaggedWriter& writer) const {
    // An inherited list leaves no item behind, and Load marks the list as the object's own, so the
    // presence of the item carries the flag.
    if (is_inherited) return;
    writer.PutRaw(tag, acl.data(), acl.size() * sizeof(TAclEntry));
}

void InheritedAclFrom(QObject* start, TAclEntryDynArray& list) {
    for (QObject* ancestor = start; ancestor; ancestor = ancestor->parent()) {
        ComPtr<IAclProperty> rights = GetAccessRights(ancestor);
        if (!rights) continue;
        // The first object with rights ends the walk here. If it inherits itself, its own
        // GetInheritedAcl carries on further up.
        if (rights->IsInherited())
            rights->GetInheritedAcl(list);
        else
            rights->GetAcl(list);
        return;
    }
    list = DefaultAcl();
}

void DropComponentsAcl(QObject* root) {
    if (!root) return;
    // findChildren searches at every depth but leaves out root, whose own rights stay as they are.
    for (QObject* child : root->findChildren<QObject*>()) {
        if (ComPtr<IAclProperty> rights = GetAccessRights(child)) rights->SetInherited(true);
    }
}

TFormAccessRights::TFormAccessRights(QObject* form) : form(form) {
    traits = {kTraitsAcl | kTraitsChildren, 0x8F800000u};
}

// A form ends the chain: it gives the default list without asking its parent.
void TFormAccessRights::GetInheritedAcl(TAclEntryDynArray& list) { list = DefaultAcl(); }

void TFormAccessRights::DropChildrenAcl() { DropComponentsAcl(form); }

TControlAccessRights::TControlAccessRights(QObject* control) : TControlAccessRights(control, 0x88000000u) {}

TControlAccessRights::TControlAccessRights(QObject* control, uint32_t editablePermissions) : control(control) {
    traits = {kTraitsAcl, editablePermissions};
}

void TControlAccessRights::GetInheritedAcl(TAclEntryDynArray& list) {
    list.clear();
    // A control without a parent ends up with an empty list, not the default one.
    if (!control || !control->parent()) return;
    // Starts at the parent: starting at the control would find these same rights and call this
    // method again without end.
    InheritedAclFrom(control->parent(), list);
}

void TControlAccessRights::DropChildrenAcl() { DropComponentsAcl(control); }

void TControlAccessRights::GetTraits(TAclPropertyTraits& out) {
    out = traits;
    if (!control || !control->isWidgetType()) return;
    // Looked up on each call, since children come and go; the flag goes into out only and traits
    // stays unchanged.
    for (QObject* child : control->children()) {
        if (child->isWidgetType()) {
            out.flags |= kTraitsChildren;
            return;
        }
    }
}

TGridNodeAccessRights::TGridNodeAccessRights(TGridNode* node, QObject* tree) : node(node), tree(tree) {
    traits = {kTraitsAcl, 0x80000000u};
}

void TGridNodeAccessRights::GetInheritedAcl(TAclEntryDynArray& list) {
    list.clear();
    // The walk starts at the tree itself, so a node takes the tree's list before any list further
    // up.
    if (tree) InheritedAclFrom(tree, list);
}

TGridColumnAccessRights::TGridColumnAccessRights(QObject* column, QObject* grid) : column(column), grid(grid) {
    traits = {kTraitsAcl, 0x83800000u};
}

void TGridColumnAccessRights::GetInheritedAcl(TAclEntryDynArray& list) {
    list.clear();
    // As with nodes, the grid's own rights are asked first; without a grid the list stays empty.
    if (grid) InheritedAclFrom(grid, list);
}

ComPtr<IAclProperty> GetAccessRights(QObject* object) {
    if (!object) return {};
    // Asked for every control a report stores: the property's index is looked up once a class.
    static std::unordered_map<const QMetaObject*, int> indexes;
    const QMetaObject* meta = object->metaObject();
    auto [it, fresh] = indexes.try_emplace(meta, -1);
    // A class without the property keeps -1 in the map, so misses are cached as well.
    if (fresh) it->second = meta->indexOfProperty("AccessRights");
    const int index = it->second;
    if (index < 0) return {};
    const QVariant value = meta->property(index).read(object);
    // A property of the same name but another type counts as no rights.
    if (value.metaType() != QMetaType::fromType<ComPtr<IAclProperty>>()) return {};
    return value.value<ComPtr<IAclProperty>>();
}

}  // namespace kiv
