/*
 * Checks reference counting for objects that free themselves and for parts that borrow the
 * lifetime of an owner. Sample reports its destruction through a flag, so a test can tell a freed
 * object without touching it. The log capture shows the misuse that the base class reports: a
 * release too many, and a destruction while references remain.
 */
#include "kivnet/adt/host/InterfacedObject.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../LogCapture.h"

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
    // The size test comes first; without it the subtraction would wrap for a tail longer than the
    // text.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class ISample : public kiv::IUnknown {
public:
    virtual int Value() noexcept = 0;
};

// Inherits AddRef and Release from two sides. The macro joins them, so calls through ISample and
// through the object change one count.
class Sample : public adt::InterfacedObject, public ISample {
public:
    explicit Sample(bool* destroyed) : destroyed_(destroyed) {}
    ~Sample() override { *destroyed_ = true; }
    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)
    int Value() noexcept override { return 7; }

private:
    // Belongs to the test and must outlive the object, whose destructor writes to it.
    bool* destroyed_;
};

TEST(InterfacedObjectTest, FreesItselfOnTheLastRelease) {
    kivtest::LogCapture log;
    bool destroyed = false;
    auto* object = new Sample(&destroyed);
    // A new object starts with no reference, so its creator has to take the first one.
    EXPECT_EQ(object->RefCount(), 0u);
    EXPECT_EQ(object->AddRef(), 1u);
    ISample* intf = object;
    EXPECT_EQ(intf->AddRef(), 2u);
    EXPECT_EQ(intf->Release(), 1u);
    EXPECT_FALSE(destroyed);
    // The call that brings the count to 0 frees the object; neither pointer may be used
    // afterwards.
    EXPECT_EQ(intf->Release(), 0u);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(log.Count(), 0u);
}

TEST(InterfacedObjectTest, ComPtrHoldsIt) {
    bool destroyed = false;
    {
        kiv::ComPtr<ISample> p(new Sample(&destroyed));
        // The copy takes a reference of its own, so the object goes only when both pointers have
        // left the scope.
        kiv::ComPtr<ISample> q = p;
        EXPECT_EQ(q->Value(), 7);
    }
    EXPECT_TRUE(destroyed);
}

TEST(InterfacedObjectTest, ReleaseWithoutReferenceIsLoggedAndLeavesTheObject) {
    kivtest::LogCapture log;
    bool destroyed = false;
    auto* object = new Sample(&destroyed);
    // The count stays at 0 instead of wrapping round, and the object is not freed a second time,
    // so the test still has to delete it.
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(object->RefCount(), 0u);
    ASSERT_EQ(log.Count(), 1u);
    const std::string text = log.Lines()[0].text;
    EXPECT_EQ(log.Lines()[0].level, adt::kLogError);
    EXPECT_EQ(text.rfind("adt::_InterfacedObject* already has no references\n\tat [", 0), 0u) << text;
    delete object;
}

TEST(InterfacedObjectTest, DestructionWithReferencesIsLogged) {
    kivtest::LogCapture log;
    bool destroyed = false;
    auto* object = new Sample(&destroyed);
    object->AddRef();
    object->AddRef();
    // The destruction is reported with the count left over, but it goes through.
    delete object;
    EXPECT_TRUE(destroyed);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_TRUE(EndsWith(log.Lines()[0].text, " has 2 reference(s)")) << log.All();
}

TEST(InterfacedObjectTest, TheBaseAnswersNoInterface) {
    bool destroyed = false;
    Sample object(&destroyed);
    // Starts as a non-null pointer, so that the null expected below must have been written by the
    // call.
    void* out = &object;
    EXPECT_EQ(object.QueryInterface(kiv::IUnknown::IID, &out), kiv::E_NOINTERFACE);
    // The object model, GUID texts included, stands without the runtime library.
    EXPECT_EQ(kiv::GuidToString(kiv::IUnknown::IID), "{00000000-0000-0000-C000-000000000046}");
    EXPECT_EQ(out, nullptr);
}

TEST(InterfacedObjectTest, CountsFromManyThreadsAtOnce) {
    bool destroyed = false;
    auto* object = new Sample(&destroyed);
    // This reference keeps the count at 1 or more throughout, so none of the 80000 releases in the
    // threads can free the object.
    object->AddRef();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([object] {
            for (int i = 0; i < 20000; ++i) {
                object->AddRef();
                object->Release();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(object->RefCount(), 1u);
    EXPECT_FALSE(destroyed);
    object->Release();
    EXPECT_TRUE(destroyed);
}

// The owner of parts: counts what its parts do to it.
class Owner final : public kiv::IUnknown {
public:
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return ++count; }
    uint32_t Release() noexcept override { return --count; }
    // A bare counter that frees nothing at 0, since the owner lives on the stack. One release too
    // many would wrap it to a huge number and show at once.
    uint32_t count = 0;
};

// The part passes on only its steps from 0 to 1 and from 1 to 0, so the owner sees one reference
// however many the part has.
TEST(InterfacedObjectPartTest, KeepsItsOwnerAliveWhileReferenced) {
    Owner owner;
    {
        adt::InterfacedObjectPart part(&owner);
        EXPECT_EQ(part.AddRef(), 1u);
        EXPECT_EQ(owner.count, 1u);
        EXPECT_EQ(part.AddRef(), 2u);
        EXPECT_EQ(owner.count, 1u) << "only the first reference reaches the owner";
        EXPECT_EQ(part.Release(), 1u);
        EXPECT_EQ(owner.count, 1u);
        EXPECT_EQ(part.Release(), 0u);
        EXPECT_EQ(owner.count, 0u);
        // Referenced again later: the owner is taken again.
        part.AddRef();
        EXPECT_EQ(owner.count, 1u);
        part.Release();
    }
    EXPECT_EQ(owner.count, 0u);
}

}  // namespace
