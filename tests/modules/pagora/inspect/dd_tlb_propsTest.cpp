// The toolbar choices of the document form control: the default set, the checking rules, the
// stored form and its reading over the defaults, and what the object inspector is told.
#include "modules/pagora/inspect/dd_tlb_props.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "modules/pagora/model/xtd_document.h"
#include "rtl/core/objects/CoreObjects.h"
#include "rtl/core/nodes/NodeXML.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace pagora {
namespace {

using kiv::TMemoryTaggedReader;
using kiv::TMemoryTaggedWriter;
using kiv::TTag;

// The tags are kept in list order, so comparing them checks the arrangement as well as the
// contents.
std::vector<TTag> Tags(const TVisibilityList& list) {
    std::vector<TTag> tags;
    for (const TVisibilityRec& r : list) tags.push_back(r.Tag);
    return tags;
}

// Reads the marks of the list as it would be stored. For commands these can differ from the
// command's own mark, which IsChecked gives.
std::vector<TTag> Checked(const TVisibilityList& list) {
    std::vector<TTag> tags;
    for (const TVisibilityRec& r : list)
        if (r.Visible) tags.push_back(r.Tag);
    return tags;
}

std::vector<uint8_t> Saved(const TDocumentToolbarProps& props) {
    TMemoryTaggedWriter w;
    props.Save(w);
    return w.ToByteArray();
}

// The reader works on the caller's bytes, so they have to live until Load returns. An empty vector
// is valid input and stands for nothing stored.
void LoadBytes(TDocumentToolbarProps& props, const std::vector<uint8_t>& bytes) {
    TMemoryTaggedReader r(bytes.data(), bytes.size());
    props.Load(r);
}

// A stored form with the given lists: tag 4 for groups, 5 for commands.
std::vector<uint8_t> Stored(const std::vector<std::pair<kiv::TBinTag, TVisibilityList>>& lists) {
    // The lists come as pairs and not as a map, so one tag can be given twice or in an unusual
    // order. A group list with only {3, false} becomes 04 00 CA 03 03 01 00.
    TMemoryTaggedWriter w;
    for (const auto& [tag, list] : lists) {
        TMemoryTaggedWriter stream;
        for (const TVisibilityRec& r : list) stream.PutBool(r.Tag, r.Visible);
        // The empty entry announces which list the following stream holds; the stream has no tag
        // of its own.
        w.PutEmpty(tag);
        w.PutStream(stream);
    }
    return w.ToByteArray();
}

// Every OnChanged, by the sender's object name and its mark then.
struct TChanges {
    // The handler keeps a pointer to this object, so a copy would not receive any calls, and the
    // object has to outlive the last change made to the set.
    explicit TChanges(TDocumentToolbarProps& props) {
        // The mark is recorded during the call, which shows that it was already changed when the
        // handler ran.
        props.OnChanged = [this](TDocTlbPropItem* sender) { seen.emplace_back(sender->GetObjectName(), sender->IsChecked()); };
    }
    std::vector<std::pair<std::string, bool>> seen;
};

TEST(DocumentToolbarProps, AFreshSetHasTheDefaultOrderMarksAndNames) {
    TDocumentToolbarProps props;
    // The default order puts the seven unchecked groups first, 1 to 9 in this list, and the five
    // checked ones after them, from 10 on.
    EXPECT_EQ(Tags(props.GetGroupList()), (std::vector<TTag>{1, 2, 5, 11, 7, 8, 9, 10, 3, 4, 6, 12}));
    EXPECT_EQ(Checked(props.GetGroupList()), (std::vector<TTag>{10, 3, 4, 6, 12}));

    // The rows go by group tag and not by position, because each group is looked up with
    // FindGroup.
    struct Row {
        TTag group;
        const char* name;
        std::vector<std::pair<TTag, const char*>> items;
        std::vector<TTag> checkedItems;  // the command's own marks
    };
    // Command tags form one numbering across all groups, from 1 to 14 without repeats. That is
    // what lets the stored command list do without naming the group.
    const Row rows[] = {
        {1, "Правка", {}, {}},
        {2, "Undo/Redo", {}, {}},
        {3, "Стили", {{1, "Стиль текста"}, {2, "Стиль параграфа"}}, {1}},
        {4,
         "Шрифты",
         {{3, "Тип шрифта"}, {4, "Размер шрифта"}, {5, "Начертание"}, {12, "Надстрочный/подстрочный"}},
         {3, 4, 5}},
        {5, "Цвета", {{6, "Цвет шрифта"}, {7, "Цвет фона"}}, {6, 7}},
        {6, "Выравнивание", {}, {}},
        {7,
         "Доп. функции",
         {{8, "Спец. символы"}, {9, "Правописание"}, {13, "Якорь"}, {14, "Инспектор объектов (только тонкий клиент)"}},
         {9}},
        {8, "Печать/Сохранение", {{10, "Печать"}, {11, "Сохранение"}}, {10, 11}},
        {9, "Настройки", {}, {}},
        {10, "Полный редактор", {}, {}},
        {11, "Списки", {}, {}},
        {12, "Схема", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TDocTlbPropGroup* group = props.FindGroup(row.group);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetObjectName(), row.name);
        // The count has to match before the loop, which uses the same index for the expected row.
        ASSERT_EQ(group->Count(), static_cast<int32_t>(row.items.size()));
        std::vector<TTag> checked;
        for (int32_t i = 0; i < group->Count(); ++i) {
            EXPECT_EQ(group->Item(i)->Tag(), row.items[i].first);
            EXPECT_EQ(group->Item(i)->GetObjectName(), row.items[i].second);
            // Each command leads back to the set it belongs to.
            EXPECT_EQ(group->Item(i)->Props(), &props);
            if (group->Item(i)->IsChecked()) checked.push_back(group->Item(i)->Tag());
        }
        // These are the marks of the commands themselves: 6 and 7 are checked although their
        // group, Цвета, is not.
        EXPECT_EQ(checked, row.checkedItems);
    }
    // The command list counts a command of a hidden group as hidden.
    EXPECT_EQ(Tags(props.GetItemsList()), (std::vector<TTag>{6, 7, 8, 9, 13, 14, 10, 11, 1, 2, 3, 4, 5, 12}));
    // Of the five checked groups only 3 and 4 have commands, so their checked ones remain: 1 from
    // the first, and 3, 4 and 5 from the second. Commands 6, 7, 9, 10 and 11 are checked but drop
    // out with their groups.
    EXPECT_EQ(Checked(props.GetItemsList()), (std::vector<TTag>{1, 3, 4, 5}));

    // Tags beyond the table are named "???"; adding what is there gives it back.
    TDocTlbPropGroup* unknown = props.AddGroup(40);
    EXPECT_EQ(unknown->GetObjectName(), "???");
    // A group added by hand starts checked, whatever its tag.
    EXPECT_TRUE(unknown->IsChecked());
    EXPECT_EQ(unknown->AddItem(99)->GetObjectName(), "???");
    EXPECT_EQ(props.AddGroup(40), unknown);
    // Twelve default groups and the new one; the repeated AddGroup did not add another.
    EXPECT_EQ(props.GroupCount(), 13);
    // Command 2 is already in the group at index 1, so that same object comes back.
    EXPECT_EQ(props.FindGroup(3)->AddItem(2), props.FindGroup(3)->Item(1));
    // Looking up a missing tag gives null and does not create the group.
    EXPECT_EQ(props.FindGroup(41), nullptr);
}

// Every group and command tag has its name in the stored form's XML set.
TEST(DocumentToolbarProps, EveryTagHasItsStoredName) {
    kiv::TXtd defs;
    // Fills the definitions with the two name sets the stored form uses, one for groups and one
    // for commands, which number their tags separately.
    DefineFcDocumentTags(defs);
    const kiv::TNamespace* groups = defs.FindNamespace("GroupsVisibility");
    const kiv::TNamespace* items = defs.FindNamespace("ItemsVisibility");
    ASSERT_TRUE(groups && items);
    TDocumentToolbarProps props;
    kiv::TTagDef def;
    // This direction finds a tag of the toolbar that lacks a name; the comparison of sizes below
    // finds a name without a tag.
    for (const TVisibilityRec& g : props.GetGroupList()) EXPECT_TRUE(groups->FindTagDef(g.Tag, &def)) << int(g.Tag);
    for (const TVisibilityRec& i : props.GetItemsList()) EXPECT_TRUE(items->FindTagDef(i.Tag, &def)) << int(i.Tag);
    // The tags in each list are distinct and all were found, so equal sizes mean the two sides
    // match exactly.
    EXPECT_EQ(groups->f_Defs.size(), props.GetGroupList().size());
    EXPECT_EQ(items->f_Defs.size(), props.GetItemsList().size());
}

TEST(DocumentToolbarProps, TheStoredFormOfAFreshSet) {
    TDocumentToolbarProps props;
    // An entry takes three bytes, the tag first and the mark last: 0B 01 00 is group 11,
    // unchecked. Twelve groups make 36 bytes, or 24 in hex, and fourteen commands make 42, or 2A.
    // Command 9 is stored with 0 despite its own mark, because its group 7 is unchecked.
    const std::vector<uint8_t> golden = {
        // 4, then a stream of 12 group marks (36 bytes)
        0x04, 0x00, 0xCA, 0x24,                                                        //
        0x01, 0x01, 0x00, 0x02, 0x01, 0x00, 0x05, 0x01, 0x00, 0x0B, 0x01, 0x00,        //
        0x07, 0x01, 0x00, 0x08, 0x01, 0x00, 0x09, 0x01, 0x00, 0x0A, 0x01, 0x01,        //
        0x03, 0x01, 0x01, 0x04, 0x01, 0x01, 0x06, 0x01, 0x01, 0x0C, 0x01, 0x01,        //
        // 5, then a stream of 14 command marks (42 bytes), group by group
        0x05, 0x00, 0xCA, 0x2A,                                                        //
        0x06, 0x01, 0x00, 0x07, 0x01, 0x00,                                            // Цвета
        0x08, 0x01, 0x00, 0x09, 0x01, 0x00, 0x0D, 0x01, 0x00, 0x0E, 0x01, 0x00,        // Доп. функции
        0x0A, 0x01, 0x00, 0x0B, 0x01, 0x00,                                            // Печать/Сохранение
        0x01, 0x01, 0x01, 0x02, 0x01, 0x00,                                            // Стили
        0x03, 0x01, 0x01, 0x04, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0C, 0x01, 0x00,        // Шрифты
    };
    EXPECT_EQ(Saved(props), golden);

    // Changed, moved and read back into another set: the same lists.
    props.FindGroup(7)->SetChecked(true);
    // Commands 3 and 5 are still checked, so the group keeps its mark.
    props.FindGroup(4)->FindItem(4)->SetChecked(false);
    // The new place comes first and the old one second: the group at index 8, tag 3, goes to the
    // front.
    props.MoveItem(0, 8);
    TDocumentToolbarProps other;
    LoadBytes(other, Saved(props));
    // Both the order and the marks have to survive. The command lists compared are the stored
    // view, in which commands of unchecked groups count as hidden on both sides.
    EXPECT_EQ(other.GetGroupList(), props.GetGroupList());
    EXPECT_EQ(other.GetItemsList(), props.GetItemsList());
    EXPECT_EQ(Tags(other.GetGroupList()).front(), 3);
}

// Read over the defaults: stored entries replace the defaults of their tags and stand after the
// default entries they do not mention; groups not mentioned keep their default places.
TEST(DocumentToolbarProps, AStoredFormIsReadOverTheDefaults) {
    // Groups are expected with their order and marks, commands with their own marks, so that a
    // group's state cannot hide an error in its commands.
    struct Case {
        const char* name;
        std::vector<uint8_t> stored;
        std::vector<TTag> groups;
        std::vector<TTag> checkedGroups;
        std::vector<TTag> checkedItems;  // the commands' own marks, group by group
    };
    // Stored groups land between the unchecked defaults and the checked ones. With 3 and 1 stored,
    // 2, 5, 11, 7, 8 and 9 stay in front, then come 3 and 1, then 10, 4, 6 and 12. Unchecking
    // group 3 this way leaves its command 1 checked, as a load applies the marks without the rules
    // for clicks. In the last case the entry with tag 0 stops the reading, so group 3 keeps its
    // default.
    const Case cases[] = {
        {"nothing stored", {}, {1, 2, 5, 11, 7, 8, 9, 10, 3, 4, 6, 12}, {10, 3, 4, 6, 12},
         {6, 7, 9, 10, 11, 1, 3, 4, 5}},
        {"some groups",
         Stored({{4, {{3, false}, {1, true}}}}),
         {2, 5, 11, 7, 8, 9, 3, 1, 10, 4, 6, 12},
         {1, 10, 4, 6, 12},
         {6, 7, 9, 10, 11, 1, 3, 4, 5}},
        {"some commands",
         Stored({{5, {{2, true}, {9, false}, {12, true}}}}),
         {1, 2, 5, 11, 7, 8, 9, 10, 3, 4, 6, 12},
         {10, 3, 4, 6, 12},
         {6, 7, 10, 11, 1, 2, 3, 4, 5, 12}},
        {"a group stored twice: the last stands, last",
         Stored({{4, {{12, false}}}, {4, {{10, false}, {12, true}}}}),
         {1, 2, 5, 11, 7, 8, 9, 10, 12, 3, 4, 6},
         {12, 3, 4, 6},
         {6, 7, 9, 10, 11, 1, 3, 4, 5}},
        {"an unknown group; an end item ends the list",
         Stored({{4, {{30, true}, {0, true}, {3, false}}}}),
         {1, 2, 5, 11, 7, 8, 9, 30, 10, 3, 4, 6, 12},
         {30, 10, 3, 4, 6, 12},
         {6, 7, 9, 10, 11, 1, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDocumentToolbarProps props;
        // Group 1 is unchecked by default. With nothing stored it has to be unchecked again, which
        // shows that a load starts from the defaults and not from the current state.
        props.FindGroup(1)->SetChecked(true);  // what a load replaces
        LoadBytes(props, c.stored);
        EXPECT_EQ(Tags(props.GetGroupList()), c.groups);
        EXPECT_EQ(Checked(props.GetGroupList()), c.checkedGroups);
        // The commands are walked directly because GetItemsList would report those of unchecked
        // groups as hidden.
        std::vector<TTag> checkedItems;
        for (int32_t g = 0; g < props.GroupCount(); ++g)
            for (int32_t i = 0; i < props.Group(g)->Count(); ++i)
                if (props.Group(g)->Item(i)->IsChecked()) checkedItems.push_back(props.Group(g)->Item(i)->Tag());
        EXPECT_EQ(checkedItems, c.checkedItems);
    }
}

// Stored bytes are outside input: an odd layout is read as far as it makes sense, a damaged mark
// fails the load with the reader's error and leaves the set as it was.
TEST(DocumentToolbarProps, OddOrDamagedStoredFormsAreSafe) {
    // Two markers in a row with a single stream after them: the later marker decides what the
    // stream is.
    TMemoryTaggedWriter markerWithoutStream;
    markerWithoutStream.PutEmpty(4);
    markerWithoutStream.PutEmpty(5);
    {
        TMemoryTaggedWriter s;
        // Tag 3 exists in both numberings, as the group Стили and as the command Тип шрифта, so
        // the result tells which list the stream was taken for.
        s.PutBool(3, false);
        markerWithoutStream.PutStream(s);
    }
    // An entry with an unrelated tag is skipped and does not stop the load.
    markerWithoutStream.PutInt(9, 5);  // no list of ours
    // Here the data ends right after the marker, so there is no list to read.
    TMemoryTaggedWriter lastMarker;
    lastMarker.PutEmpty(4);

    TDocumentToolbarProps props;
    LoadBytes(props, markerWithoutStream.ToByteArray());
    EXPECT_TRUE(props.FindGroup(3)->IsChecked()) << "the stream after 5 is a command list";
    // Only the command changed. Its group keeps 4 and 5 checked, and so stays checked itself.
    EXPECT_FALSE(props.FindGroup(4)->FindItem(3)->IsChecked());
    LoadBytes(props, lastMarker.ToByteArray());
    // A marker without its list counts as nothing stored, so the command unchecked by the previous
    // load is checked again.
    EXPECT_EQ(props.GetGroupList(), TDocumentToolbarProps().GetGroupList());
    EXPECT_TRUE(props.FindGroup(4)->FindItem(3)->IsChecked()) << "the defaults again";

    // The first entry of this stream is good and the second is not, so a load that applied entries
    // as it read them would leave group 3 unchecked.
    TMemoryTaggedWriter wide;
    wide.PutEmpty(4);
    {
        TMemoryTaggedWriter s;
        s.PutBool(3, false);
        s.PutInt(4, 0);  // a mark is one byte
        wide.PutStream(s);
    }
    // The set is moved away from its defaults first; otherwise a failed load that had reset it
    // would look the same as one that left it alone.
    props.FindGroup(12)->SetChecked(false);
    const TVisibilityList before = props.GetGroupList();
    EXPECT_THROW(LoadBytes(props, wide.ToByteArray()), kiv::TaggedReaderException);
    EXPECT_EQ(props.GetGroupList(), before);
    std::vector<uint8_t> cut = Stored({{4, {{3, false}}}});
    // The last byte is the mark of the only entry, so the stream is shorter than the length
    // written before it.
    cut.pop_back();
    EXPECT_THROW(LoadBytes(props, cut), kiv::TaggedReaderException);
    // The new state has to be complete before it replaces the old one; this check fails for a load
    // that changes the set while still reading.
    EXPECT_EQ(props.GetGroupList(), before);
}

TEST(DocumentToolbarProps, CheckMarksFollowTheRulesAndTellOnChanged) {
    TDocumentToolbarProps props;
    TChanges changes(props);
    // By default this group is checked with command 1 checked and command 2 not, which is one step
    // away from having no checked command.
    TDocTlbPropGroup* styles = props.FindGroup(3);

    // Unchecking the last checked command unchecks its group.
    styles->FindItem(1)->SetChecked(false);
    // An empty choice of commands would leave a visible group with nothing in it, so the group
    // follows its last command.
    EXPECT_FALSE(styles->IsChecked());
    // The command is reported before the group, and each with its new mark.
    EXPECT_EQ(changes.seen, (std::vector<std::pair<std::string, bool>>{{"Стиль текста", false}, {"Стили", false}}));

    // Checking the group checks every command first.
    changes.seen.clear();
    styles->SetChecked(true);
    // Command 2 was unchecked from the start and is checked now as well: checking a group does not
    // bring back an earlier selection but marks the whole of it.
    EXPECT_TRUE(styles->FindItem(1)->IsChecked() && styles->FindItem(2)->IsChecked());
    EXPECT_EQ(changes.seen, (std::vector<std::pair<std::string, bool>>{
                                {"Стиль текста", true}, {"Стиль параграфа", true}, {"Стили", true}}));

    // No change, nothing told; a command left checked keeps the group; unchecking a group leaves
    // its commands.
    changes.seen.clear();
    // Group and command are both checked already, so neither call may reach the handler.
    styles->SetChecked(true);
    styles->FindItem(2)->SetChecked(true);
    EXPECT_TRUE(changes.seen.empty());
    styles->FindItem(2)->SetChecked(false);
    // Command 1 is still checked, which is enough to hold the group.
    EXPECT_TRUE(styles->IsChecked());
    styles->SetChecked(false);
    // The rule runs one way: checking a group spreads to its commands, unchecking it does not, so
    // their marks are still there while the group is off.
    EXPECT_TRUE(styles->FindItem(1)->IsChecked());
    EXPECT_EQ(changes.seen, (std::vector<std::pair<std::string, bool>>{{"Стиль параграфа", false}, {"Стили", false}}));

    // A group without commands is checked and unchecked alone.
    changes.seen.clear();
    // There are no commands to mark first, so the group's own change is the only one told.
    props.FindGroup(1)->SetChecked(true);
    EXPECT_EQ(changes.seen, (std::vector<std::pair<std::string, bool>>{{"Правка", true}}));

    // A command of a hidden group is stored hidden though checked; command 14 can be checked.
    TDocTlbPropGroup* extra = props.FindGroup(7);
    // Checking a command does not check its group: group 7 stays unchecked, and the stored mark
    // below is still off.
    extra->FindItem(14)->SetChecked(true);
    // Looks up the mark as it would be stored. A tag missing from the list fails the test instead
    // of passing as merely hidden.
    auto mark = [&](TTag tag) {
        for (const TVisibilityRec& r : props.GetItemsList())
            if (r.Tag == tag) return r.Visible;
        ADD_FAILURE() << "no command " << int(tag);
        return false;
    };
    EXPECT_TRUE(extra->FindItem(14)->IsChecked());
    EXPECT_FALSE(mark(14));
    // Command 9 is checked by default, yet it too is stored hidden while its group is off.
    EXPECT_FALSE(mark(9));
    extra->SetChecked(true);
    // The command's own mark did not change; it shows in the stored list because its group is now
    // checked.
    EXPECT_TRUE(mark(14));
    EXPECT_TRUE(mark(8)) << "checking the group checked all of it";
    TDocumentToolbarProps reread;
    LoadBytes(reread, Saved(props));
    EXPECT_TRUE(reread.FindGroup(7)->FindItem(14)->IsChecked());
    // Command 6 is checked in a fresh set, but it was written as hidden and is read back as
    // unchecked. Saving and loading therefore loses the marks of commands in unchecked groups.
    EXPECT_FALSE(reread.FindGroup(5)->FindItem(6)->IsChecked()) << "stored hidden with its group";
}

TEST(DocumentToolbarProps, EmptyListsWriteNothing) {
    TDocumentToolbarProps props;
    // Leaves a set with no groups at all, unlike a load of empty data, which restores the
    // defaults.
    props.Clear();
    // An empty list leaves out its marker as well, so the result has no bytes and not two bare
    // markers.
    EXPECT_TRUE(Saved(props).empty());
    // A new group starts checked, so one of the two is unchecked to get both marks into the bytes.
    props.AddGroup(1)->SetChecked(false);
    props.AddGroup(6);
    // Two entries of three bytes make the length 6. The second list is left out completely,
    // without marker or stream.
    EXPECT_EQ(Saved(props), (std::vector<uint8_t>{0x04, 0x00, 0xCA, 0x06, 0x01, 0x01, 0x00, 0x06, 0x01, 0x01}))
        << "groups without commands: no command list";
}

TEST(DocumentToolbarProps, TheInspectorSeesNamesOptionsAndMoves) {
    TDocumentToolbarProps props;
    TChanges changes(props);
    TDocTlbPropGroup* fonts = props.FindGroup(4);
    TDocTlbPropGroup* edit = props.FindGroup(1);
    TDocTlbPropItem* bold = fonts->FindItem(5);

    // Interfaces the inspector asks for.
    kiv::ComPtr<kiv::IInspectable> inspectable = kiv::QueryObject<kiv::IInspectable>(static_cast<QObject*>(fonts));
    // The query starts from a plain QObject pointer, which is all an inspector has in hand.
    ASSERT_TRUE(inspectable);
    EXPECT_EQ(inspectable->GetObjectName(), "Шрифты");
    EXPECT_TRUE(kiv::QueryObject<kiv::ICheckedProperty>(static_cast<QObject*>(bold)));
    kiv::ComPtr<kiv::IInspectableCollection> groups =
        kiv::QueryObject<kiv::IInspectableCollection>(static_cast<QObject*>(&props));
    // The commands of a group are a collection object of their own, reached through the group's
    // "Items" property.
    kiv::ComPtr<kiv::IInspectableCollection> fontItems =
        kiv::QueryObject<kiv::IInspectableCollection>(fonts->property("Items").value<QObject*>());
    ASSERT_TRUE(groups && fontItems);
    inspectable.Reset();

    struct Option {
        TDocTlbPropItem* object;
        const char* prop;
        uint32_t flags;
    };
    // "Items" depends on the group: shown for Шрифты, which has commands, and hidden for Правка,
    // which has none. A command gives it no flags, since the rule belongs to groups.
    for (const Option& o : {Option{fonts, "Name", 1}, Option{fonts, "Items", 0}, Option{edit, "Items", 1},
                            Option{edit, "Name", 1}, Option{bold, "Name", 1}, Option{bold, "Items", 0}}) {
        SCOPED_TRACE(std::string(o.object->GetObjectName()) + "." + o.prop);
        kiv::TPropOptions options;
        o.object->GetPropOptions(o.prop, options);
        EXPECT_EQ(options.flags, o.flags);
        EXPECT_EQ(o.object->GetPropObject(o.prop), nullptr);
    }
    kiv::TTranslationArray groupNames, itemNames;
    fonts->GetTranslations(groupNames);
    bold->GetTranslations(itemNames);
    // Only the group has a property to translate; a command adds no names.
    ASSERT_EQ(groupNames.size(), 1u);
    EXPECT_EQ(groupNames[0].name, "Items");
    EXPECT_EQ(groupNames[0].translation, "Элементы");
    EXPECT_TRUE(itemNames.empty());

    // The lists: the groups can be moved, nothing added or deleted.
    EXPECT_EQ(groups->GetOptions(), 2);
    // The options offer no moving for commands, although the collection carries out a move when it
    // is called directly, as below.
    EXPECT_EQ(fontItems->GetOptions(), 0);
    EXPECT_EQ(groups->GetCount(), 12);
    EXPECT_EQ(fontItems->GetCount(), 4);
    EXPECT_EQ(fontItems->GetItem(2), bold);
    // Adding is refused with -1 in place of an index.
    EXPECT_EQ(groups->Add(0), -1);
    // Deleting is ignored without an error; the counts below are the same as before.
    groups->DeleteAt(0);
    fontItems->DeleteAt(0);
    EXPECT_EQ(groups->GetCount(), 12);
    EXPECT_EQ(fontItems->GetCount(), 4);
    // The refused calls count as no change, so the handler is not told either.
    EXPECT_TRUE(changes.seen.empty());

    groups->MoveItem(0, 9);  // Шрифты to the front
    EXPECT_EQ(Tags(props.GetGroupList()), (std::vector<TTag>{4, 1, 2, 5, 11, 7, 8, 9, 10, 3, 6, 12}));
    // The first command goes to the last place, and the other three each move up by one.
    fontItems->MoveItem(3, 0);
    EXPECT_EQ(fonts->Item(3)->Tag(), 3);
    // A move is reported once, with the entry that moved as the sender and its mark as it was.
    EXPECT_EQ(changes.seen, (std::vector<std::pair<std::string, bool>>{{"Шрифты", true}, {"Тип шрифта", true}}));
    // The places run from 0 to 11, so 12 is the first index past the end, and the move is refused
    // by an assertion instead of being clamped.
    EXPECT_THROW(groups->MoveItem(12, 0), kiv::EAssertionFailed);
}

// Items, groups and the command collection report to or read from an owner, so a null one is
// refused at construction and not at first use.
TEST(DocumentToolbarProps, ItemsAndListsNeedTheirProperties) {
    EXPECT_THROW(TDocTlbPropItem(nullptr, 1, nullptr), kiv::EAssertionFailed);
    EXPECT_THROW(TDocTlbPropGroup(nullptr, 1), kiv::EAssertionFailed);
    EXPECT_THROW(TDocTlbPropItems(nullptr), kiv::EAssertionFailed);
}

}  // namespace
}  // namespace pagora
