#include "rtl/tools/objects/ZvSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../TempLog.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

using test::TempLog;

class IProbe : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{3C0E5B1A-77D2-4A8E-9F41-2B6C8D0E1F23}");
    virtual int Value() noexcept = 0;
};

class IOther : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{9E4F0A6B-1C2D-4E3F-8A5B-6C7D8E9F0A1B}");
    virtual int Other() noexcept = 0;
};

class TProbe : public TImplements<TInterfacedObject, IProbe, IOther> {
public:
    explicit TProbe(int* freed) : freed_(freed) {}
    ~TProbe() override { ++*freed_; }
    int Value() noexcept override { return 42; }
    int Other() noexcept override { return 7; }

private:
    int* freed_;
};

TEST(TInterfacedObject, FreesItselfOnTheLastRelease) {
    int freed = 0;
    auto* object = new TProbe(&freed);
    {
        ComPtr<IProbe> probe(object);
        EXPECT_EQ(object->RefCount(), 1);
        ComPtr<IOther> other = probe.As<IOther>();
        ASSERT_TRUE(other);
        EXPECT_EQ(other->Other(), 7);
        EXPECT_EQ(object->RefCount(), 2);
        // One identity whichever interface asks.
        EXPECT_EQ(probe.As<IUnknown>().Get(), other.As<IUnknown>().Get());
        other.Reset();
        EXPECT_EQ(freed, 0);
    }
    EXPECT_EQ(freed, 1);
}

TEST(TInterfacedObject, QueryInterfaceAnswersListedInterfacesOnly) {
    int freed = 0;
    ComPtr<IProbe> probe(new TProbe(&freed));
    struct Case {
        GUID iid;
        HRESULT result;
    };
    const Case cases[] = {{IProbe::IID, S_OK},
                          {IOther::IID, S_OK},
                          {IUnknown::IID, S_OK},
                          {MakeGuid("{00000000-0000-0000-0000-000000000001}"), E_NOINTERFACE}};
    for (const Case& c : cases) {
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(probe->QueryInterface(c.iid, &out), c.result) << GuidToString(c.iid);
        if (c.result == S_OK)
            static_cast<IUnknown*>(out)->Release();
        else
            EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(static_cast<TProbe*>(probe.Get())->RefCount(), 1);
}

TEST(TInterfacedObject, FreeWithReferencesRaisesAndKeepsTheObject) {
    int freed = 0;
    auto* object = new TProbe(&freed);
    ComPtr<IProbe> probe(object);
    try {
        object->Free();
        FAIL() << "no exception";
    } catch (const AssertNoRefsException& e) {
        EXPECT_NE(e.Message().find("TProbe"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("has 1 referer"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(probe->Value(), 42);
    probe.Reset();
    EXPECT_EQ(freed, 1);

    (new TProbe(&freed))->Free();  // never referenced
    EXPECT_EQ(freed, 2);
}

TEST(TInterfacedObject, CountsAtomically) {
    int freed = 0;
    ComPtr<IProbe> probe(new TProbe(&freed));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&probe] {
            for (int i = 0; i < 20000; ++i) ComPtr<IProbe> copy = probe;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(static_cast<TProbe*>(probe.Get())->RefCount(), 1);
    probe.Reset();
    EXPECT_EQ(freed, 1);
}

class TOptions : public TImplements<TPersistentWithInterface, IProbe> {
public:
    int Value() noexcept override { return 1; }
};

TEST(TPersistentWithInterface, CountDoesNotGovernTheLifetime) {
    auto* options = new TOptions;
    {
        ComPtr<IProbe> probe(options);
        EXPECT_EQ(options->RefCount(), 1);
    }
    EXPECT_EQ(options->RefCount(), 0);
    EXPECT_EQ(options->Value(), 1);  // still alive

    ComPtr<IProbe> again(options);
    EXPECT_THROW(options->Free(), AssertNoRefsException);
    EXPECT_EQ(options->Value(), 1);
    again.Reset();
    options->Free();
}

TEST(TPersistentWithInterface, UnbalancedReleaseAndLiveReferencesAreLogged) {
    TempLog log;
    {
        TOptions options;
        EXPECT_EQ(options.Release(), 0u);  // no reference: logged, the count stays 0
        EXPECT_EQ(options.RefCount(), 0);
        options.AddRef();  // destroyed with this reference left
    }
    const std::string err = TempLog::Read(log.LogFolder() + "Kiv.err");
    EXPECT_NE(err.find("EAssertionFailed"), std::string::npos) << err;
    EXPECT_NE(err.find("Release without a reference"), std::string::npos) << err;
    EXPECT_NE(err.find("AssertNoRefsException"), std::string::npos) << err;
    EXPECT_NE(err.find("has 1 referer"), std::string::npos) << err;
}

class TPart : public TImplements<TInterfacedObjectPart, IOther> {
public:
    using TImplements::TImplements;
    int Other() noexcept override { return 3; }
};

class TOwner : public TImplements<TInterfacedObject, IProbe> {
public:
    explicit TOwner(int* freed) : part(static_cast<IProbe*>(this)), freed_(freed) {}
    ~TOwner() override { ++*freed_; }
    int Value() noexcept override { return 5; }

    TPart part;

private:
    int* freed_;
};

TEST(TInterfacedObjectPart, KeepsItsOwnerAliveWithOneReference) {
    int freed = 0;
    auto* owner = new TOwner(&freed);
    ComPtr<IProbe> probe(owner);
    ComPtr<IOther> first(&owner->part);
    ComPtr<IOther> second(&owner->part);
    EXPECT_EQ(owner->part.RefCount(), 2);
    EXPECT_EQ(owner->RefCount(), 2);  // the owner's own reference plus one for the part

    // The part answers its own interfaces, not the owner's.
    EXPECT_FALSE(first.As<IProbe>());
    EXPECT_TRUE(first.As<IOther>());

    probe.Reset();
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(owner->RefCount(), 1);
    first.Reset();
    EXPECT_EQ(owner->RefCount(), 1);
    second.Reset();  // the last part reference frees the owner, and the part with it
    EXPECT_EQ(freed, 1);

    EXPECT_THROW(TPart(nullptr), EAssertionFailed);
}

class TProbeComponent : public TImplements<TComponentWithInterface, IProbe> {
    Q_OBJECT
public:
    using TImplements::TImplements;
    int Value() noexcept override { return 9; }
};

TEST(TComponentWithInterface, OwnedByItsParent) {
    TempLog log;
    auto* parent = new QObject;
    auto* component = new TProbeComponent(parent);
    component->setObjectName("security");
    EXPECT_EQ(qobject_cast<TComponentWithInterface*>(component), component);

    IProbe* raw = nullptr;
    ASSERT_EQ(component->QueryInterface(IProbe::IID, reinterpret_cast<void**>(&raw)), S_OK);
    EXPECT_EQ(component->RefCount(), 1);
    EXPECT_EQ(raw->AddRef(), 0xFFFFFFFFu);  // no automation wrapper: -1
    EXPECT_EQ(component->RefCount(), 2);

    try {
        component->Free();
        FAIL() << "no exception";
    } catch (const AssertNoRefsException& e) {
        EXPECT_NE(e.Message().find("security"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("has 2 referer"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(raw->Value(), 9);
    raw->Release();
    EXPECT_EQ(component->RefCount(), 1);

    // The parent deletes it with a reference still out: reported, not a crash.
    delete parent;
    const std::string err = TempLog::Read(log.LogFolder() + "Kiv.err");
    EXPECT_NE(err.find("AssertNoRefsException"), std::string::npos) << err;
    EXPECT_NE(err.find("has 1 referer"), std::string::npos) << err;
}

TEST(TCustomActionWithInterface, CountsAsAComponent) {
    QObject parent;
    auto* action = new TCustomActionWithInterface(&parent);
    EXPECT_EQ(parent.children().size(), 1);
    action->AddRef();
    EXPECT_EQ(action->RefCount(), 1);
    EXPECT_THROW(action->Free(), AssertNoRefsException);
    action->Release();
    action->Free();
    EXPECT_TRUE(parent.children().isEmpty());
}

}  // namespace
}  // namespace kiv

#include "ZvSystemTest.moc"

namespace kiv {
namespace {

// Registration of many neighbouring addresses, then their removal in several orders: every address
// still registered keeps its class name, every removed one is unknown, whatever moved in the set.
TEST(LiveObjects, RemovalInAnyOrderKeepsTheOthersKnown) {
    constexpr size_t kCount = 6000;
    const std::vector<size_t> forward = [] {
        std::vector<size_t> v(kCount);
        std::iota(v.begin(), v.end(), size_t{0});
        return v;
    }();
    std::vector<size_t> backward(forward.rbegin(), forward.rend());
    std::vector<size_t> everyThirdFirst;
    for (size_t start = 0; start < 3; ++start)
        for (size_t i = start; i < kCount; i += 3) everyThirdFirst.push_back(i);
    std::vector<size_t> shuffled = forward;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(150));
    const struct {
        const char* name;
        size_t stride;
        const std::vector<size_t>& order;
    } cases[] = {
        {"in order, 16 bytes apart", 16, forward},
        {"backwards, 16 bytes apart", 16, backward},
        {"every third first, 8 bytes apart", 8, everyThirdFirst},
        {"shuffled, 8 bytes apart", 8, shuffled},
        {"shuffled, 48 bytes apart", 48, shuffled},
    };
    static const char* const kNames[] = {"TFirstBase", "TSecondBase", "TThirdBase"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> memory(kCount * c.stride);
        auto address = [&](size_t i) { return static_cast<const void*>(memory.data() + i * c.stride); };
        for (size_t i = 0; i < kCount; ++i) RegisterLiveObject(address(i), kNames[i % 3]);
        std::vector<bool> live(kCount, true);
        auto expectAll = [&] {
            for (size_t i = 0; i < kCount; ++i) {
                ASSERT_EQ(IsLiveObject(address(i)), live[i]) << i;
                ASSERT_EQ(LiveObjectClassName(address(i)), live[i] ? kNames[i % 3] : "") << i;
            }
        };
        expectAll();
        for (size_t n = 0; n < kCount; ++n) {
            const size_t i = c.order[n];
            UnregisterLiveObject(address(i));
            live[i] = false;
            ASSERT_FALSE(IsLiveObject(address(i))) << i;
            if (n % 997 == 0) expectAll();
        }
        expectAll();
    }
}

TEST(LiveObjects, ARegisteredAddressTakesItsNewClassAndNullIsNeverLive) {
    char object = 0;
    RegisterLiveObject(&object, "TFirstBase");
    RegisterLiveObject(&object, "TSecondBase");
    EXPECT_EQ(LiveObjectClassName(&object), "TSecondBase");
    UnregisterLiveObject(&object);
    EXPECT_FALSE(IsLiveObject(&object));
    UnregisterLiveObject(&object);  // a second removal finds nothing to remove
    RegisterLiveObject(nullptr, "TFirstBase");
    EXPECT_FALSE(IsLiveObject(nullptr));
    EXPECT_EQ(LiveObjectClassName(nullptr), "");
}

}  // namespace
}  // namespace kiv
