// The node types, node actions, node constructors and constructor pages that the kernel reads
// from the ini environment, each kept in a list whose records keep their addresses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/tools/errors/Bugs.h"

namespace kiv {

struct TNodeAction {
    int32_t NodeType = 0;
    int32_t Command = 0;
    bool Default = false;
    std::string Module;
    uint32_t Permissions = 0;
    bool obsolete = false;
};
using PNodeAction = TNodeAction*;

// The order of two names with letter case ignored, as the runtime's locale compares them: <0, 0, >0.
int CompareIgnoringCase(std::string_view a, std::string_view b);

// A list of records addressed by pointer; a record keeps its address while it is in the list.
template <class T>
class TRecordList {
public:
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    // Asserts that index is in range.
    T* Get(int index) const;
    void Clear() noexcept { items_.clear(); }

protected:
    T* Append() { return items_.emplace_back(std::make_unique<T>()).get(); }
    // The first record whose Name equals name, letter case ignored; nil when none.
    T* FirstNamed(std::string_view name) const {
        for (const auto& item : items_)
            if (CompareIgnoringCase(item->Name, name) == 0) return item.get();
        return nullptr;
    }
    std::vector<std::unique_ptr<T>> items_;
};

template <class T>
T* TRecordList<T>::Get(int index) const {
    KIV_ASSERT(index >= 0 && index < Count());
    return items_[static_cast<size_t>(index)].get();
}

class TNodeActionList : public TRecordList<TNodeAction> {
public:
    // Appends an empty action.
    TNodeAction* Add() { return Append(); }
};

struct TNodeTypeRec {
    int32_t Id = 0;
    std::string Name;
    std::string Title;
    int32_t Image = 0;
    int32_t ConstrCount = 0;
    std::vector<int32_t> Constructors;
    std::unique_ptr<TNodeActionList> Actions;  // owned; made by TNodeTypeList::Add
    TNodeAction* DefaultAction = nullptr;      // one of Actions, or nil
    bool IsLeaf = false;
    std::string iniFileName;
};
using PNodeTypeRec = TNodeTypeRec*;

struct TNodeConstructor {
    int32_t ID = 0;
    int32_t NodeType = 0;
    int32_t Command = 0;
    std::string Title;
    std::string DefName;
    std::string Page;
    int32_t Image = 0;
    std::string Module;
    std::string Description;
    float Rating = 0;
};
using PNodeConstructor = TNodeConstructor*;

struct TConstrPage {
    std::string Name;
    int32_t ConstrCount = 0;
    std::vector<int32_t> Constructors;
};
using PConstrPage = TConstrPage*;

class TNodeTypeList : public TRecordList<TNodeTypeRec> {
public:
    // Appends a node type with no constructors and an empty action list.
    TNodeTypeRec* Add();
    TNodeTypeRec* GetByID(int32_t id) const;
    // The first with that name, letter case ignored; nil when none.
    TNodeTypeRec* GetByName(std::string_view name) const;
};

// Gives each constructor it adds the next free ID, from 1 on.
class TNodeConstructorList : public TRecordList<TNodeConstructor> {
public:
    TNodeConstructor* Add();
    // The constructor with that ID (not an index), nil when none.
    TNodeConstructor* Get(int32_t id) const;
    TNodeConstructor* GetByIndex(int index) const { return TRecordList::Get(index); }

private:
    int32_t nextId_ = 1;
};

class TConstrPageList : public TRecordList<TConstrPage> {
public:
    TConstrPage* Add(std::string_view title);
    TConstrPage* GetByName(std::string_view name) const;
    // The pages named in placeFirst (letter case ignored) first, in that order; the others after
    // them in alphabetical order, letter case ignored.
    void SortByName(const std::vector<std::string>& placeFirst);
};

}  // namespace kiv
