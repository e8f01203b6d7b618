// The ini environment of a "metabase" module: the node types, constructors and pages a test makes.
#pragma once

#include <initializer_list>
#include <string>

#include "rtl/core/nodes/NodeTypeLists.h"
#include "rtl/intf/script/runtime_intf.h"

namespace kiv::test {

class IniInfoDouble : public TImplements<TInterfacedObject, IIniInfoProvider> {
public:
    TNodeTypeList types;
    TConstrPageList pages;
    TNodeConstructorList constructors;

    TNodeTypeList* GetNodeTypes() override { return &types; }
    TConstrPageList* GetConstrPages() override { return &pages; }
    TNodeConstructorList* GetConstructors() override { return &constructors; }

    // A constructor of that rating; its id.
    int32_t Constructor(float rating) {
        TNodeConstructor* c = constructors.Add();
        c->Rating = rating;
        return c->ID;
    }
    // A type titled "type <id>" with image 100 + id, made by the constructors given.
    TNodeTypeRec* Type(int32_t id, std::initializer_list<int32_t> ownConstructors = {}) {
        TNodeTypeRec* t = types.Add();
        t->Id = id;
        t->Title = "type " + std::to_string(id);
        t->Image = 100 + id;
        t->Constructors = ownConstructors;
        t->ConstrCount = static_cast<int32_t>(ownConstructors.size());
        return t;
    }
    void Page(std::initializer_list<int32_t> pageConstructors) {
        TConstrPage* p = pages.Add("page");
        p->Constructors = pageConstructors;
        p->ConstrCount = static_cast<int32_t>(pageConstructors.size());
    }
};

}  // namespace kiv::test
