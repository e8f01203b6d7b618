/*
 * Checks the reference counting behind ComPtr with Probe, an object that counts its own
 * destruction in an int owned by the test. Two of the tests read that int after copies, an
 * interface query or threads have let go, to see that the object was freed once and not too early.
 * The others check GUID text and a query for an interface that Probe lacks.
 */
#include "rtl/intf/ComBase.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kiv {
namespace {

class IProbe : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{6A1F0E2C-3B4D-4E5F-8A9B-0C1D2E3F4A5B}");
    virtual int Value() noexcept = 0;
};

class Probe final : public IProbe {
public:
    explicit Probe(int* freed) : freed_(freed) {}
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (iid == IUnknown::IID || iid == IProbe::IID) {
            *out = static_cast<IProbe*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return count_.Increment(); }
    uint32_t Release() noexcept override {
        // The new count is kept in a local, because after delete this the member count_ no longer
        // exists.
        uint32_t n = count_.Decrement();
        if (n == 0) {
            ++*freed_;
            delete this;
        }
        return n;
    }
    int Value() noexcept override { return 42; }

private:
    RefCount count_;
    int* freed_;
};

TEST(ComBase, GuidLiteralAndText) {
    constexpr GUID g = MakeGuid("{00000000-0000-0000-C000-000000000046}");
    EXPECT_EQ(g.Data4[0], 0xC0);
    EXPECT_EQ(g.Data4[7], 0x46);
    EXPECT_EQ(GuidToString(IProbe::IID), "{6A1F0E2C-3B4D-4E5F-8A9B-0C1D2E3F4A5B}");
    EXPECT_FALSE(g == IProbe::IID);
}

TEST(ComBase, PointerHoldsAndFreesOnLastRelease) {
    int freed = 0;
    {
        ComPtr<IProbe> a(new Probe(&freed));
        ComPtr<IProbe> b = a;
        ComPtr<IUnknown> u = a.As<IUnknown>();
        ASSERT_TRUE(u);
        EXPECT_EQ(a->Value(), 42);
        // Dropping a and b leaves u as the last holder, so nothing may be freed until the block
        // ends.
        a.Reset();
        b = nullptr;
        EXPECT_EQ(freed, 0);
    }
    EXPECT_EQ(freed, 1);
}

struct IOther : IUnknown {
    static constexpr GUID IID = MakeGuid("{11111111-2222-3333-4444-555555555555}");
};

TEST(ComBase, QueryForUnknownInterfaceGivesNil) {
    int freed = 0;
    ComPtr<IProbe> a(new Probe(&freed));
    EXPECT_FALSE(a.As<IOther>());
}

TEST(ComBase, CountsAreAtomicAcrossThreads) {
    int freed = 0;
    ComPtr<IProbe> a(new Probe(&freed));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Each copy adds and drops a reference at once: 8 x 10000 = 80000 pairs, where a lost
            // update could free the object early or never.
            for (int i = 0; i < 10000; ++i) ComPtr<IProbe> copy = a;
        });
    for (auto& t : threads) t.join();
    a.Reset();
    EXPECT_EQ(freed, 1);
}

}  // namespace
}  // namespace kiv
