#include "kivnet/adt/memory/StaticObjects.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "../../CountingMemoryManager.h"
#include "kivnet/adt/core/AdtString.h"

namespace {

std::string built;  // the order in which the objects below were built
bool refuseOnce = true;

struct Named {
    Named() { ++alive; }
    ~Named() { --alive; }
    adt::String text;
    static inline int alive = 0;
};

void Mark(Named& n, const char* name) {
    n.text = name;
    built += name;
}

// Defined out of order, and in one place twice: the start-up sorts them.
adt::StaticObject<Named> logLock(adt::StaticOrder::SysLogLock, [](Named& n) { Mark(n, "D"); });
adt::StaticObject<Named> storeNames(adt::StaticOrder::CertificateStoreNames, [](Named& n) { Mark(n, "A"); });
adt::StaticObject<Named> cutText(adt::StaticOrder::LogCutText, [](Named& n) { Mark(n, "C"); });
adt::StaticObject<Named> gostTable(adt::StaticOrder::CertificateStoreNames, [](Named& n) { Mark(n, "a"); });
adt::StaticObject<Named> queues(adt::StaticOrder::RequestQueues, [](Named& n) {
    n.text = "half built";
    if (std::exchange(refuseOnce, false)) throw std::bad_alloc();
    Mark(n, "B");
});
adt::StaticObject<int> plain(adt::StaticOrder::SocketLibraryStarted);

// The objects' memory stays with this host for good: they are never destroyed.
kivtest::CountingMemoryManager host;

TEST(StaticObjectsTest, AreBuiltInTheirOrderOnlyAtStartUpAndOnTheHostsHeap) {
    // Loading built nothing.
    EXPECT_EQ(built, "");
    EXPECT_FALSE(logLock.IsBuilt());
    EXPECT_FALSE(adt::StaticObjectsStarted());
    EXPECT_THROW(*logLock, std::exception);

    kiv::IMemoryManager* previous = adt::SetHeapMemoryManager(&host);

    // A builder that fails ends the start-up; what came before it stays built.
    EXPECT_THROW(adt::StartStaticObjects(), std::bad_alloc);
    EXPECT_EQ(built, "Aa");
    EXPECT_FALSE(queues.IsBuilt());
    EXPECT_EQ(Named::alive, 2) << "the half-built object is gone, with what it held";
    EXPECT_FALSE(adt::StaticObjectsStarted());

    // The next start-up goes on with it and builds nothing twice.
    adt::StartStaticObjects();
    EXPECT_EQ(built, "AaBCD");
    EXPECT_EQ(Named::alive, 5);
    EXPECT_TRUE(adt::StaticObjectsStarted());
    adt::StartStaticObjects();
    EXPECT_EQ(built, "AaBCD");

    adt::SetHeapMemoryManager(previous);

    EXPECT_STREQ(logLock->text.c_str(), "D");
    EXPECT_EQ(*plain, 0);
    // Each text came from the host (the start-up also built the static objects of the library that
    // the linker brought into this program, on the same heap).
    for (adt::StaticObject<Named>* object : {&storeNames, &gostTable, &queues, &cutText, &logLock})
        EXPECT_EQ(host.live.count(const_cast<char*>((*object)->text.c_str()) - 24), 1u) << (*object)->text.c_str();
}

}  // namespace
