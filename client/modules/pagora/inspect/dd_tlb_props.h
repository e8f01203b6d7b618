// What a document form control's toolbar offers: groups of editor commands, and commands inside
// some groups, each with a check mark, edited in the object inspector (the groups can be moved)
// and stored with the control.
//
// A fresh set lists every known group: first those hidden by default (1, 2, 5, 11, 7, 8, 9), then
// the others in the order 10, 3, 4, 6, 12; the commands hidden by default are 12, 2, 8, 13 and 14.
// A stored set comes back over those defaults: its groups in their stored order after the default
// entries it does not mention, the groups it leaves out in their default places.
//
// Stored form (items of the tagged format, each list only when it has entries):
//   4 empty, then 202 a stream of one Boolean per group (item tag = group tag): its check mark;
//   5 empty, then 202 a stream of one Boolean per command of every group, group by group: the
//     command is checked and so is its group.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/intf/design/design_intf.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace pagora {

// A group or command tag with its visibility.
struct TVisibilityRec {
    kiv::TTag Tag = 0;
    bool Visible = false;
    friend bool operator==(const TVisibilityRec&, const TVisibilityRec&) = default;
};
using TVisibilityList = std::vector<TVisibilityRec>;

class TDocumentToolbarProps;
class TDocTlbPropGroup;

// A command of a group, or (as TDocTlbPropGroup) a group, with its check mark.
class TDocTlbPropItem
    : public kiv::TImplements<kiv::TComponentWithInterface, kiv::ICheckedProperty, kiv::IInspectable> {
    Q_OBJECT
public:
    // A command of group; a group itself has none. The properties are required.
    TDocTlbPropItem(TDocumentToolbarProps* props, kiv::TTag tag, TDocTlbPropGroup* group);

    kiv::TTag Tag() const { return tag_; }
    TDocumentToolbarProps* Props() const { return props_; }

    // ICheckedProperty. Every change is told to the properties' OnChanged with this item.
    bool IsChecked() const override { return checked_; }
    // Unchecking the last checked command of a group unchecks the group too.
    void SetChecked(bool checked) override;

    // IInspectable: the command's name ("???" for an unknown tag); Name hidden.
    std::string GetObjectName() override;
    void GetTranslations(kiv::TTranslationArray&) override {}
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;
    QObject* GetPropObject(const std::string&) override { return nullptr; }

protected:
    // The mark as it is, without the checking rules or OnChanged: rebuilding sets it so.
    void SetCheckedMark(bool checked) { checked_ = checked; }
    void Changed();

private:
    friend class TDocumentToolbarProps;

    TDocumentToolbarProps* const props_;
    TDocTlbPropGroup* const group_;
    const kiv::TTag tag_;
    bool checked_ = true;
};

// An owning list of commands (a group's), or of groups (the properties themselves).
class TDocTlbPropItems : public kiv::TImplements<kiv::TComponentWithInterface, kiv::IInspectableCollection> {
    Q_OBJECT
public:
    // The properties are required.
    explicit TDocTlbPropItems(TDocumentToolbarProps* props, QObject* owner = nullptr);

    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TDocTlbPropItem* Get(int32_t index) const;
    // The first entry of that tag, nil when none.
    TDocTlbPropItem* Find(kiv::TTag tag) const;
    TDocTlbPropItem* Append(std::unique_ptr<TDocTlbPropItem> item);
    void Clear() { items_.clear(); }

    // IInspectableCollection: entries are neither added nor deleted in the inspector; a move
    // is told to OnChanged with the moved entry.
    int32_t GetOptions() override { return 0; }
    int32_t GetCount() override { return Count(); }
    QObject* GetItem(int32_t index) override { return Get(index); }
    int32_t Add(int32_t) override { return -1; }
    void DeleteAt(int32_t) override {}
    void MoveItem(int32_t toIndex, int32_t fromIndex) override;

protected:
    TDocumentToolbarProps* const props_;

private:
    std::vector<std::unique_ptr<TDocTlbPropItem>> items_;
};

// A group: its check mark and its commands.
class TDocTlbPropGroup : public TDocTlbPropItem {
    Q_OBJECT
    Q_PROPERTY(QObject* Items READ ItemsObject)
public:
    TDocTlbPropGroup(TDocumentToolbarProps* props, kiv::TTag tag);

    TDocTlbPropItems& Items() { return items_; }
    QObject* ItemsObject() { return &items_; }
    int32_t Count() const { return items_.Count(); }
    TDocTlbPropItem* Item(int32_t index) const { return items_.Get(index); }
    // The command of that tag: the one there, or a new checked one appended.
    TDocTlbPropItem* AddItem(kiv::TTag tag);
    TDocTlbPropItem* FindItem(kiv::TTag tag) const { return items_.Find(tag); }
    // Appends, per command, its tag and whether it and this group are checked.
    void FillItemsList(TVisibilityList& list) const;

    // Checking a group first checks all its commands.
    void SetChecked(bool checked) override;

    // IInspectable: the group's name ("???" for an unknown tag); Items is "Элементы", hidden
    // when the group has no commands.
    std::string GetObjectName() override;
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;

private:
    friend class TDocTlbPropItem;
    bool AnyItemChecked() const;

    TDocTlbPropItems items_;
};

class TDocumentToolbarProps : public TDocTlbPropItems {
    Q_OBJECT
public:
    // Made with the default set.
    explicit TDocumentToolbarProps(QObject* owner = nullptr);

    // Told of every change of a check mark and of every move, with the item concerned.
    std::function<void(TDocTlbPropItem* sender)> OnChanged;

    int32_t GroupCount() const { return Count(); }
    TDocTlbPropGroup* Group(int32_t index) const;
    // The group of that tag: the one there, or a new checked one appended.
    TDocTlbPropGroup* AddGroup(kiv::TTag tag);
    TDocTlbPropGroup* FindGroup(kiv::TTag tag) const;

    // Per group in order: its tag and check mark.
    TVisibilityList GetGroupList() const;
    // Per group in order, per command of it: its tag and whether it and the group are checked.
    TVisibilityList GetItemsList() const;

    void Save(kiv::TTaggedWriter& writer) const;
    // Takes the stored lists over the defaults and rebuilds; a damaged stream raises the reader's
    // error and leaves the properties as they were.
    void Load(kiv::TTaggedReader& reader);

    // The groups can be reordered in the inspector.
    int32_t GetOptions() override { return 2; }

private:
    // Every group of the group list (tag 0 skipped) in its order, then the known groups it lacks
    // in the default order; each group with its known commands, marks from the two lists.
    void Rebuild(const TVisibilityList& groups, const TVisibilityList& items);
};

}  // namespace pagora
