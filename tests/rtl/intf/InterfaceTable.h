// What the interface tables of the declaration tests compare: the number of virtual slots an
// interface declaration holds and the identity it carries.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rtl/intf/ComBase.h"

namespace kiv::test {

// The number of virtual slots of I, read from the vtable index of a function appended behind them
// (a pointer to a virtual member holds 1 + its byte offset in the vtable).
template <class I>
int SlotCount() {
    struct Probe : I {
        virtual void Appended() {}
    };
    void (Probe::*appended)() = &Probe::Appended;
    uintptr_t raw = 0;
    static_assert(sizeof appended >= sizeof raw);
    std::memcpy(&raw, &appended, sizeof raw);
    return static_cast<int>((raw - 1) / sizeof(void*));
}

// The slot of a named operation of I, counted from 1 after the three of IUnknown (a pointer to a
// virtual member holds 1 + its byte offset in the vtable).
template <class I, class F>
int SlotOf(F method) {
    uintptr_t raw = 0;
    static_assert(sizeof method >= sizeof raw);
    std::memcpy(&raw, &method, sizeof raw);
    return static_cast<int>((raw - 1) / sizeof(void*)) - SlotCount<IUnknown>() + 1;
}

// The slots I declares beyond those of Parent.
template <class I, class Parent>
int OwnSlots() {
    return SlotCount<I>() - SlotCount<Parent>();
}

// The GUID I declares itself, empty when it only inherits Parent's.
template <class I, class Parent>
std::string OwnIid() {
    if (&I::IID == &Parent::IID) return {};
    return GuidToString(I::IID);
}

struct InterfaceRow {
    const char* name;
    int ownSlots;      // what the declaration holds
    int operations;    // what the interface has
    const char* guid;  // nullptr: none of its own
    std::string iid;   // the declaration's, empty when inherited
    int declared;      // operations declared so far: all, none (identity only) or the first few
};

template <class I, class Parent>
InterfaceRow Row(const char* name, int operations, const char* guid, int declared) {
    return {name, OwnSlots<I, Parent>(), operations, guid, OwnIid<I, Parent>(), declared};
}

// Each interface has its identity and exactly the operations declared so far.
inline void ExpectRows(const std::vector<InterfaceRow>& rows) {
    for (const InterfaceRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.iid, row.guid ? row.guid : "");
        EXPECT_EQ(row.ownSlots, row.declared);
        EXPECT_LE(row.declared, row.operations);
    }
}

}  // namespace kiv::test
