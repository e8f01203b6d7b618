/*
 * Holds which toolbar groups and commands are shown, and in what order, as a tree of groups with
 * items. Rebuild makes the tree from two flat visibility lists and the tables below; Load lays the
 * saved entries over the defaults before calling it, and Save flattens the tree back into such
 * lists. Edits go through SetChecked and MoveItem, which report to the root's OnChanged. Group and
 * item marks depend on each other: checking a group checks its items, and unchecking its last
 * checked item unchecks the group.
 */
#include "modules/pagora/inspect/dd_tlb_props.h"

#include <algorithm>
#include <initializer_list>

#include "rtl/tools/errors/Bugs.h"

namespace pagora {

namespace {

struct TCommandInfo {
    kiv::TTag tag;
    const char* name;
};

// Group tags and command tags are separate number spaces: 1 is the group "Правка" and also the
// command "Стиль текста". The items are command tags.
struct TGroupInfo {
    kiv::TTag tag;
    const char* name;
    std::initializer_list<kiv::TTag> items;
};

// The groups and the commands of each, in the order a group lists them.
constexpr TGroupInfo kGroups[] = {
    {1, "Правка", {}},
    {2, "Undo/Redo", {}},
    {3, "Стили", {1, 2}},
    {4, "Шрифты", {3, 4, 5, 12}},
    {5, "Цвета", {6, 7}},
    {6, "Выравнивание", {}},
    {7, "Доп. функции", {8, 9, 13, 14}},
    {8, "Печать/Сохранение", {10, 11}},
    {9, "Настройки", {}},
    {10, "Полный редактор", {}},
    {11, "Списки", {}},
    {12, "Схема", {}},
};

// Looked up by tag, so the order here has no effect; a command tag added to kGroups needs a name
// here, or it shows as kUnknownName.
constexpr TCommandInfo kCommands[] = {
    {1, "Стиль текста"},  {2, "Стиль параграфа"}, {3, "Тип шрифта"},    {4, "Размер шрифта"},
    {5, "Начертание"},    {12, "Надстрочный/подстрочный"},              {6, "Цвет шрифта"},
    {7, "Цвет фона"},     {8, "Спец. символы"},   {9, "Правописание"},  {13, "Якорь"},
    {14, "Инспектор объектов (только тонкий клиент)"},                  {10, "Печать"},
    {11, "Сохранение"},
};

constexpr const char* kUnknownName = "???";

// Where a fresh set puts the groups that the group list does not mention.
constexpr kiv::TTag kDefaultGroupOrder[] = {10, 2, 1, 3, 4, 5, 11, 6, 12, 8, 7, 9};

// Null for a tag outside the table. Rebuild still keeps such a group, but without items and named
// kUnknownName.
const TGroupInfo* GroupInfo(kiv::TTag tag) {
    for (const TGroupInfo& g : kGroups)
        if (g.tag == tag) return &g;
    return nullptr;
}

const char* CommandName(kiv::TTag tag) {
    for (const TCommandInfo& c : kCommands)
        if (c.tag == tag) return c.name;
    return kUnknownName;
}

TVisibilityList Hidden(std::initializer_list<kiv::TTag> tags) {
    TVisibilityList list;
    for (kiv::TTag tag : tags) list.push_back({tag, false});
    return list;
}

TVisibilityList DefaultGroupsVisibility() { return Hidden({1, 2, 5, 11, 7, 8, 9}); }
// Rebuild looks these up by tag, so their order does not matter, unlike that of the groups above.
TVisibilityList DefaultItemsVisibility() { return Hidden({12, 2, 8, 13, 14}); }

// A tag that the list does not mention is visible.
bool VisibleIn(const TVisibilityList& list, kiv::TTag tag) {
    auto it = std::find_if(list.begin(), list.end(), [&](const TVisibilityRec& r) { return r.Tag == tag; });
    return it == list.end() || it->Visible;
}

// The entry replaces any of its tag and goes to the end.
void Merge(TVisibilityList& list, const TVisibilityRec& rec) {
    // Erasing first keeps one entry per tag, so the last value read wins and saved entries end up
    // in saved order. With the default groups 1, 2, 5, 11, 7, 8, 9, merging 5 gives 1, 2, 11, 7,
    // 8, 9, 5.
    std::erase_if(list, [&](const TVisibilityRec& r) { return r.Tag == rec.Tag; });
    list.push_back(rec);
}

// Each Boolean of the stream merged into the list.
void ReadList(kiv::TTaggedReader& reader, TVisibilityList& list) {
    // Tag 0 ends the loop, so no entry can have 0 as its tag.
    std::unique_ptr<kiv::TMemoryTaggedReader> stream;
    reader.GetStream(kiv::TagStream, stream);
    for (kiv::TBinTag tag = stream->NextTag(); tag != 0; tag = stream->NextTag()) Merge(list, {tag, stream->GetBool()});
}

// Each entry's own tag becomes the tag of its Boolean, and the order of the list becomes that of
// the stream; for groups, this is how their order is saved.
void WriteList(kiv::TTaggedWriter& writer, kiv::TBinTag tag, const TVisibilityList& list) {
    kiv::TMemoryTaggedWriter stream;
    for (const TVisibilityRec& rec : list) stream.PutBool(rec.Tag, rec.Visible);
    writer.PutNonEmptyStreamAs(tag, stream);
}

// These two tags are part of the saved format: Load skips any other, so data saved under a changed
// tag would be passed over and the defaults kept.
constexpr kiv::TBinTag kGroupsTag = 4;
constexpr kiv::TBinTag kItemsTag = 5;
constexpr uint32_t kPropHiddenFlag = 1;

}  // namespace

// ---------------------------------------------------------------------------------------------
// TDocTlbPropItem

TDocTlbPropItem::TDocTlbPropItem(TDocumentToolbarProps* props, kiv::TTag tag, TDocTlbPropGroup* group)
    : props_(props), group_(group), tag_(tag) {
    KIV_ASSERT(props);
}

// Unchecking the last checked item unchecks the group too, with a second report for the group. In
// group 5, unchecking 6 leaves the group checked while 7 is; unchecking 7 then clears it. Checking
// an item does not check its group.
void TDocTlbPropItem::SetChecked(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    Changed();
    if (!checked && group_ && !group_->AnyItemChecked()) group_->SetChecked(false);
}

void TDocTlbPropItem::Changed() {
    if (props_->OnChanged) props_->OnChanged(this);
}

std::string TDocTlbPropItem::GetObjectName() { return CommandName(tag_); }

void TDocTlbPropItem::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (propName == "Name") options.flags |= kPropHiddenFlag;
}

// ---------------------------------------------------------------------------------------------
// TDocTlbPropItems

TDocTlbPropItems::TDocTlbPropItems(TDocumentToolbarProps* props, QObject* owner) : TImplements(owner), props_(props) {
    // TDocumentToolbarProps passes itself here while still under construction, so the pointer may
    // be stored but not used yet.
    KIV_ASSERT(props);
}

TDocTlbPropItem* TDocTlbPropItems::Get(int32_t index) const {
    KIV_ASSERT(index >= 0 && index < Count());
    return items_[static_cast<size_t>(index)].get();
}

TDocTlbPropItem* TDocTlbPropItems::Find(kiv::TTag tag) const {
    for (const auto& item : items_)
        if (item->Tag() == tag) return item.get();
    return nullptr;
}

TDocTlbPropItem* TDocTlbPropItems::Append(std::unique_ptr<TDocTlbPropItem> item) {
    return items_.emplace_back(std::move(item)).get();
}

void TDocTlbPropItems::MoveItem(int32_t toIndex, int32_t fromIndex) {
    // Called for its range check alone, before anything moves.
    Get(toIndex);
    TDocTlbPropItem* moved = Get(fromIndex);
    std::unique_ptr<TDocTlbPropItem> item = std::move(items_[static_cast<size_t>(fromIndex)]);
    // Erasing before inserting makes toIndex the item's final position: moving 0 to 2 in A, B, C,
    // D gives B, C, A, D. The last index is valid too, as it is then the end of the shortened
    // list. The object itself stays where it is, so moved can still be reported.
    items_.erase(items_.begin() + fromIndex);
    items_.insert(items_.begin() + toIndex, std::move(item));
    if (props_->OnChanged) props_->OnChanged(moved);
}

// ---------------------------------------------------------------------------------------------
// TDocTlbPropGroup

TDocTlbPropGroup::TDocTlbPropGroup(TDocumentToolbarProps* props, kiv::TTag tag)
    : TDocTlbPropItem(props, tag, nullptr), items_(props) {}

TDocTlbPropItem* TDocTlbPropGroup::AddItem(kiv::TTag tag) {
    if (TDocTlbPropItem* there = FindItem(tag)) return there;
    return items_.Append(std::make_unique<TDocTlbPropItem>(Props(), tag, this));
}

// An item counts as visible when its group is checked as well, so a checked item 3 in an unchecked
// group 4 is listed as {3, false}. Saving therefore loses the items' own marks in a hidden group.
void TDocTlbPropGroup::FillItemsList(TVisibilityList& list) const {
    for (int32_t i = 0; i < Count(); ++i) list.push_back({Item(i)->Tag(), Item(i)->IsChecked() && IsChecked()});
}

bool TDocTlbPropGroup::AnyItemChecked() const {
    for (int32_t i = 0; i < Count(); ++i)
        if (Item(i)->IsChecked()) return true;
    return false;
}

// Checking spreads to all items, including those unchecked one by one before; unchecking leaves
// their marks alone. Each item that changes reports before the group's mark is set, so a handler
// that calls GetItemsList then still sees this group's items as hidden. The group's own report
// comes last, with the state complete.
void TDocTlbPropGroup::SetChecked(bool checked) {
    if (checked == IsChecked()) return;
    if (checked)
        for (int32_t i = 0; i < Count(); ++i) Item(i)->SetChecked(true);
    SetCheckedMark(checked);
    Changed();
}

std::string TDocTlbPropGroup::GetObjectName() {
    const TGroupInfo* info = GroupInfo(Tag());
    return info ? info->name : kUnknownName;
}

void TDocTlbPropGroup::GetTranslations(kiv::TTranslationArray& translations) {
    translations.push_back({"Items", "Элементы"});
}

void TDocTlbPropGroup::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    TDocTlbPropItem::GetPropOptions(propName, options);
    // A group without commands, such as 1, has no list to show.
    if (propName == "Items" && Count() == 0) options.flags |= kPropHiddenFlag;
}

// ---------------------------------------------------------------------------------------------
// TDocumentToolbarProps

TDocumentToolbarProps::TDocumentToolbarProps(QObject* owner) : TDocTlbPropItems(this, owner) {
    // The listed hidden groups come first and the rest follow in default order: 1, 2, 5, 11, 7, 8,
    // 9, then 10, 3, 4, 6, 12.
    Rebuild(DefaultGroupsVisibility(), DefaultItemsVisibility());
}

TDocTlbPropGroup* TDocumentToolbarProps::Group(int32_t index) const {
    // Only groups are ever appended here.
    return static_cast<TDocTlbPropGroup*>(Get(index));
}

TDocTlbPropGroup* TDocumentToolbarProps::AddGroup(kiv::TTag tag) {
    if (TDocTlbPropGroup* there = FindGroup(tag)) return there;
    return static_cast<TDocTlbPropGroup*>(Append(std::make_unique<TDocTlbPropGroup>(this, tag)));
}

// The cast keeps null as null, so an absent tag gives null.
TDocTlbPropGroup* TDocumentToolbarProps::FindGroup(kiv::TTag tag) const {
    return static_cast<TDocTlbPropGroup*>(Find(tag));
}

TVisibilityList TDocumentToolbarProps::GetGroupList() const {
    TVisibilityList list;
    for (int32_t i = 0; i < GroupCount(); ++i) list.push_back({Group(i)->Tag(), Group(i)->IsChecked()});
    return list;
}

TVisibilityList TDocumentToolbarProps::GetItemsList() const {
    TVisibilityList list;
    for (int32_t i = 0; i < GroupCount(); ++i) Group(i)->FillItemsList(list);
    return list;
}

void TDocumentToolbarProps::Save(kiv::TTaggedWriter& writer) const {
    WriteList(writer, kGroupsTag, GetGroupList());
    WriteList(writer, kItemsTag, GetItemsList());
}

// Both lists start from the defaults, so a tag missing from the saved data keeps its default
// visibility. The tree is rebuilt once, after the reader ends, so the two streams may come in
// either order.
void TDocumentToolbarProps::Load(kiv::TTaggedReader& reader) {
    TVisibilityList groups = DefaultGroupsVisibility();
    TVisibilityList items = DefaultItemsVisibility();
    for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag != kGroupsTag && tag != kItemsTag) continue;
        const kiv::TBinTag next = reader.NextTag();
        // The data ended right after a marker; what was read so far is still applied.
        if (next == 0) break;
        // A marker without its stream: what follows is read as an item of its own.
        if (next != kiv::TagStream) {
            // In the sequence 4, 5, stream, the 4 reads nothing, and the 5 comes back from NextTag
            // to take the stream.
            reader.TagBack();
            continue;
        }
        ReadList(reader, tag == kGroupsTag ? groups : items);
    }
    Rebuild(groups, items);
}

void TDocumentToolbarProps::Rebuild(const TVisibilityList& groups, const TVisibilityList& items) {
    // Without this, AddGroup would find the old groups and keep their old order.
    Clear();
    const auto add = [&](kiv::TTag tag, bool checked) {
        TDocTlbPropGroup* group = AddGroup(tag);
        // SetChecked would check all the items and report a change; the marks here must come from
        // the lists as given.
        group->SetCheckedMark(checked);
        if (const TGroupInfo* info = GroupInfo(tag))
            for (kiv::TTag item : info->items) group->AddItem(item)->SetCheckedMark(VisibleIn(items, item));
    };
    // The list sets the order of the groups. A repeated tag keeps its first place and takes the
    // last mark.
    for (const TVisibilityRec& rec : groups)
        if (rec.Tag != 0) add(rec.Tag, rec.Visible);
    // A group still absent here was not in the list, so VisibleIn makes it checked.
    for (kiv::TTag tag : kDefaultGroupOrder)
        if (!FindGroup(tag)) add(tag, VisibleIn(groups, tag));
}

}  // namespace pagora
