/*
 * Exercises the lists of node types, their actions, constructors and constructor pages. Add hands
 * back a pointer to the new record, which the tests fill in and later compare with what the
 * lookups return, so they check the identity of a record as well as its values.
 */
#include "rtl/core/nodes/NodeTypeLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv {
namespace {

TEST(NodeTypeList, LooksUpByIdAndByNameIgnoringCase) {
    TNodeTypeList list;
    TNodeTypeRec* form = list.Add();
    form->Id = 11;
    form->Name = "Форма";
    TNodeTypeRec* table = list.Add();
    table->Id = 12;
    table->Name = "table";
    // Repeats the id of the first record and, apart from case, the name of the second. Add accepts
    // both, and the lookups go on returning the earlier records.
    TNodeTypeRec* again = list.Add();
    again->Id = 11;
    again->Name = "TABLE";

    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetByID(11), form);  // the first with that id
    EXPECT_EQ(list.GetByID(99), nullptr);
    EXPECT_EQ(list.GetByName("ФОРМА"), form);
    EXPECT_EQ(list.GetByName("Table"), table);
    EXPECT_EQ(list.GetByName("tab"), nullptr);
    EXPECT_EQ(list.Get(1), table);
    EXPECT_THROW(list.Get(3), EAssertionFailed);
}

TEST(NodeTypeList, EachTypeOwnsAnEmptyActionListWhoseRecordsKeepTheirAddresses) {
    TNodeTypeList list;
    TNodeTypeRec* type = list.Add();
    ASSERT_NE(type->Actions, nullptr);
    EXPECT_EQ(type->Actions->Count(), 0);
    EXPECT_TRUE(type->Constructors.empty());
    TNodeAction* first = type->Actions->Add();
    first->Command = 1;
    // Enough additions to make a list that stores its records by value move them, which would
    // leave first and DefaultAction dangling.
    for (int i = 0; i < 100; ++i) type->Actions->Add();
    type->DefaultAction = first;
    EXPECT_EQ(type->Actions->Get(0), first);
    EXPECT_EQ(type->DefaultAction->Command, 1);
    for (int i = 0; i < 100; ++i) list.Add();
    EXPECT_EQ(list.Get(0), type);
}

TEST(NodeConstructorList, GivesIdsFromOneInTheOrderOfAdding) {
    TNodeConstructorList list;
    std::vector<int32_t> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(list.Add()->ID);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3}));
    list.Clear();
    EXPECT_EQ(list.Add()->ID, 4);  // the counter is not reset
    // Get takes an ID and GetByIndex a position: after Clear the sole record has ID 4 at position
    // 0.
    EXPECT_EQ(list.Get(4), list.GetByIndex(0));
    EXPECT_EQ(list.Get(1), nullptr);
}

std::vector<std::string> Names(const TConstrPageList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(list.Get(i)->Name);
    return names;
}

TEST(ConstrPageList, SortsTheNamedPagesFirstAndTheOthersAlphabetically) {
    TConstrPageList list;
    for (const char* name : {"Отчеты", "Формы", "база", "Скрипты", "Администрирование", "Данные"}) list.Add(name);
    EXPECT_EQ(list.GetByName("ФОРМЫ"), list.Get(1));
    EXPECT_EQ(list.GetByName("нет"), nullptr);

    // The wanted order ignores case, so "данные" puts "Данные" first; a name without a page is
    // skipped. The other four follow alphabetically, also ignoring case, or "база" would come
    // after the capitals.
    list.SortByName({"данные", "Формы", "Нет такой"});
    EXPECT_EQ(Names(list),
              (std::vector<std::string>{"Данные", "Формы", "Администрирование", "база", "Отчеты", "Скрипты"}));
    list.SortByName({});
    EXPECT_EQ(Names(list),
              (std::vector<std::string>{"Администрирование", "база", "Данные", "Отчеты", "Скрипты", "Формы"}));
}

}  // namespace
}  // namespace kiv
