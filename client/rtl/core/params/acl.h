// The objects behind the AccessRights property of designer objects (forms, their controls, the
// nodes of tree grids, the columns of grids): each holds its own access-control list or inherits
// the list of the nearest ancestor that has one, knows which permissions may be edited on it and
// can make its descendants inherit again. These lists are design data: the server checks rights
// on every request, the client never enforces them.
#pragma once

#include <QObject>
#include <cstdint>

#include "rtl/intf/design/design_intf.h"

namespace kiv {

class TTaggedReader;
class TTaggedWriter;
class TGridNode;

// Everyone has every permission.
TAclEntryDynArray DefaultAcl();

class TAccessRights : public IAclProperty {
public:
    TAccessRights() = default;
    TAccessRights(const TAccessRights&) = delete;
    TAccessRights& operator=(const TAccessRights&) = delete;
    // References are counted, never own the object: one left at destruction is logged.
    virtual ~TAccessRights();

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;
    int RefCount() const { return ref_count; }

    void GetAcl(TAclEntryDynArray& list) override;
    void SetAcl(const TAclEntryDynArray& list) override;
    void GetInheritedAcl(TAclEntryDynArray& list) override;
    void DropChildrenAcl() override;
    bool IsInherited() override;
    void SetInherited(bool value) override;
    void GetTraits(TAclPropertyTraits& traits) override;

    void EffectiveAcl(TAclEntryDynArray& list);
    // The current item of reader holds the entries, 16 bytes each.
    void Load(TTaggedReader& reader);
    // Nothing when inherited; else one item under tag with the entries.
    void Store(uint8_t tag, TTaggedWriter& writer) const;

protected:
    int32_t ref_count = 0;
    TAclEntryDynArray acl;
    bool is_inherited = true;
    TAclPropertyTraits traits;
};

// The list the first ancestor with access rights gives, starting at start itself and walking up
// the parents: its inherited list when it inherits, else its own; the default list when none has
// rights.
void InheritedAclFrom(QObject* start, TAclEntryDynArray& list);
// Every component below root, at any depth, that has access rights inherits again.
void DropComponentsAcl(QObject* root);

class TFormAccessRights : public TAccessRights {
public:
    explicit TFormAccessRights(QObject* form);
    void GetInheritedAcl(TAclEntryDynArray& list) override;
    void DropChildrenAcl() override;

private:
    QObject* form;
};

class TControlAccessRights : public TAccessRights {
public:
    explicit TControlAccessRights(QObject* control);
    TControlAccessRights(QObject* control, uint32_t editablePermissions);
    void GetInheritedAcl(TAclEntryDynArray& list) override;
    void DropChildrenAcl() override;
    // Flag 4 when the control is a widget that holds at least one child widget.
    void GetTraits(TAclPropertyTraits& traits) override;

private:
    QObject* control;
};

// tree: the node's tree grid.
class TGridNodeAccessRights : public TAccessRights {
public:
    TGridNodeAccessRights(TGridNode* node, QObject* tree);
    TGridNode* Node() const { return node; }
    void GetInheritedAcl(TAclEntryDynArray& list) override;

private:
    TGridNode* node;
    QObject* tree;
};

// grid: the column's grid.
class TGridColumnAccessRights : public TAccessRights {
public:
    TGridColumnAccessRights(QObject* column, QObject* grid);
    QObject* Column() const { return column; }
    void GetInheritedAcl(TAclEntryDynArray& list) override;

private:
    QObject* column;
    QObject* grid;
};

// The IAclProperty of an object's published AccessRights property; nil when it has none. GUI thread.
ComPtr<IAclProperty> GetAccessRights(QObject* object);

}  // namespace kiv

Q_DECLARE_METATYPE(kiv::ComPtr<kiv::IAclProperty>)
