#include "kivnet/Startup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "../support/HostManagers.h"
#include "../support/NullSessionOperations.h"
#include "CountingMemoryManager.h"
#include "adt/LogCapture.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {
namespace {

// A static object of the library, built by the start-up: it must allocate from the host's manager.
struct Allocating {
    // Stays null until the builder below runs, which tells a built object from one merely
    // declared.
    adt::HeapObject* block = nullptr;
};
// Declaring the object only registers its builder and its place in the order; the start-up runs
// the builder, after the host's manager is in place.
adt::StaticObject<Allocating> g_allocating(adt::StaticOrder::SocketLibraryStarted,
                                           [](Allocating& a) { a.block = new adt::HeapObject; });

// Created on first use and never deleted, so memory given back while the process exits still finds
// its manager.
kivtest::CountingMemoryManager& Host() {
    static kivtest::CountingMemoryManager* host = new kivtest::CountingMemoryManager;
    return *host;
}

// Objects whose identity and references are all that matters here.
template <class Interface>
class Counted : public Interface {
public:
    // Refuses every interface and clears the out pointer, as COM requires on failure.
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return ++refs; }
    // Only counts: reaching 0 destroys nothing. The count starts at 1 for the owner, so a test can
    // work out how many references others hold.
    uint32_t Release() noexcept override { return --refs; }
    uint32_t refs = 1;
};

// Does nothing with the strings it is given; the tests only compare its address and its reference
// count. The two managers after it work the same way.
class NullStringManager final : public Counted<kiv::IStringManager> {
public:
    const char* ToPChar(const std::string& s) noexcept override { return s.c_str(); }
    void FromPChar(std::string&, const char*) noexcept override {}
    void FromPCharLen(std::string&, const char*, int32_t) noexcept override {}
    void Assign(std::string&, const std::string&) noexcept override {}
    void Clear(std::string&) noexcept override {}
    char* SetLength(std::string& s, int32_t) noexcept override { return s.data(); }
    int32_t GetLength(const std::string&) noexcept override { return 0; }
    void FloatToString(std::string&, double) noexcept override {}
};

class NullWideStringManager final : public Counted<kiv::IWideStringManager> {
public:
    const char16_t* ToPWideChar(const std::u16string& s) noexcept override { return s.c_str(); }
    void FromPWideChar(std::u16string&, const char16_t*) noexcept override {}
    void Assign(std::u16string&, const std::u16string&) noexcept override {}
    void Clear(std::u16string&) noexcept override {}
    char16_t* SetLength(std::u16string& s, int32_t) noexcept override { return s.data(); }
    int32_t GetLength(const std::u16string&) noexcept override { return 0; }
};

class NullByteDynArrayManager final : public Counted<kiv::IByteDynArrayManager> {
public:
    uint8_t* GetBytes(std::vector<uint8_t>& b) noexcept override { return b.data(); }
    void Assign(std::vector<uint8_t>&, const void*, int32_t) noexcept override {}
    void Copy(std::vector<uint8_t>&, const std::vector<uint8_t>&) noexcept override {}
    void Clear(std::vector<uint8_t>&) noexcept override {}
    uint8_t* SetLength(std::vector<uint8_t>& b, int32_t) noexcept override { return b.data(); }
    int32_t GetLength(const std::vector<uint8_t>&) noexcept override { return 0; }
};

// The class name test spells out this type's full name, so renaming or moving it means changing
// the text there.
class FakeSession final : public kivtest::NullSessionOperations<Counted<kiv::IKivoraSession>> {};
FakeSession g_session;

kivtest::NullHostInfo hostInfo;

class StartupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Initialize(&Host(), "/var/log/kiv/client.log", 7, &hostInfo); }
    // Without this, a factory set by one test would build sessions in the next, where a missing
    // factory may be what is tested.
    void TearDown() override { SetSessionFactory(nullptr); }
};

TEST_F(StartupTest, StaticObjectsAreBuiltOnTheHostsManager) {
    ASSERT_TRUE(adt::StaticObjectsStarted());
    ASSERT_NE(g_allocating->block, nullptr);
    // The manager knows a block by the address it handed out, which is that of the header before
    // the object, so the object's pointer is translated first.
    EXPECT_EQ(Host().live.count(adt::HeapHookBlockHeader(g_allocating->block)), 1u);
    EXPECT_EQ(HostInfo(), &hostInfo);
    EXPECT_EQ(LogTail(), 7);
    EXPECT_STREQ(LogFileNameTemplate(), "/var/log/kiv/client");
}

TEST_F(StartupTest, ASecondStartUpKeepsTheFirstManager) {
    kivtest::LogCapture log;
    kivtest::CountingMemoryManager other;
    Initialize(&other, "client.log", 7, &hostInfo);
    EXPECT_EQ(adt::HeapMemoryManager(), &Host());
    // An allocation made after the refused call shows which manager is really in use, beyond what
    // the getter reports.
    delete new adt::HeapObject;
    EXPECT_TRUE(other.requests.empty()) << "nothing asked of the second manager";
    EXPECT_NE(log.All().find("another memory manager refused"), std::string::npos) << log.All();
}

TEST_F(StartupTest, LogTemplateLosesItsExtensionAndIsCutTo260) {
    struct Case {
        std::string given, kept;
    };
    const std::string longName(300, 'a');
    // The name is cut to 260 characters first and loses its extension afterwards. 256 characters
    // and ".log" make exactly 260, so the extension is still whole and goes. 258 and ".log" make
    // 262; the cut leaves ".l", which is not taken for an extension and stays. A name that is
    // nothing but ".log" is kept, as is ".gz".
    for (const Case& c :
         {Case{"C:\\Logs\\client.log", "C:\\Logs\\client"}, Case{"client.txt", "client"}, Case{".log", ".log"},
          Case{"client.gz", "client.gz"}, Case{"", ""}, Case{longName, longName.substr(0, 260)},
          Case{longName.substr(0, 256) + ".log", longName.substr(0, 256)},
          Case{longName.substr(0, 258) + ".log", longName.substr(0, 258) + ".l"}}) {
        SCOPED_TRACE(c.given);
        Initialize(&Host(), c.given.c_str(), 0, &hostInfo);
        EXPECT_EQ(LogFileNameTemplate(), c.kept);
    }
    Initialize(&Host(), nullptr, 0, &hostInfo);
    EXPECT_STREQ(LogFileNameTemplate(), "");
}

TEST_F(StartupTest, RecordOfAnotherSizeGivesNilAndKeepsTheEarlierManagers) {
    NullStringManager strings;
    NullWideStringManager wide;
    NullByteDynArrayManager bytes;
    kiv::TSessionParams accepted;
    accepted.string_manager = kiv::ComPtr<kiv::IStringManager>(&strings);
    accepted.wide_string_manager = kiv::ComPtr<kiv::IWideStringManager>(&wide);
    accepted.byteDynArrayManager = kiv::ComPtr<kiv::IByteDynArrayManager>(&bytes);
    accepted.defaultServerPort = 4700;
    // Starts out non-null so that the test can see the call clear it.
    kiv::IKivoraSession* session = &g_session;
    // No factory is set, so no session is built, yet the record has the right size and its
    // managers and port are taken over.
    EXPECT_EQ(CreateKivoraSession(&session, &accepted), nullptr);
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(StringManager(), &strings);
    EXPECT_EQ(WideStringManager(), &wide);
    EXPECT_EQ(ByteDynArrayManager(), &bytes);
    EXPECT_EQ(DefaultServerPort(), 4700);
    // One reference is the object's own from the start, one the record's and one the library's.
    EXPECT_EQ(strings.refs, 3u);  // the record's and the library's, kept for good

    NullStringManager otherStrings;
    kiv::TSessionParams refused;
    refused.string_manager = kiv::ComPtr<kiv::IStringManager>(&otherStrings);
    refused.defaultServerPort = 1;
    // With a working factory in place, a null result below can only come from the size of the
    // record.
    SetSessionFactory([](const kiv::TSessionParams&) -> kiv::IKivoraSession* { return &g_session; });
    for (int32_t size : {24, static_cast<int32_t>(sizeof(kiv::TSessionParams)) - 8,
                         static_cast<int32_t>(sizeof(kiv::TSessionParams)) + 8}) {
        refused.size = size;
        session = &g_session;
        EXPECT_EQ(CreateKivoraSession(&session, &refused), nullptr) << size;
        EXPECT_EQ(session, nullptr);
    }
    EXPECT_EQ(StringManager(), &strings);
    EXPECT_EQ(DefaultServerPort(), 4700);
    // The object's own reference and the record's: the library took none from a refused record.
    EXPECT_EQ(otherStrings.refs, 2u);
    EXPECT_EQ(CreateKivoraSession(nullptr, &accepted), nullptr);
    EXPECT_EQ(CreateKivoraSession(&session, nullptr), nullptr);
}

TEST_F(StartupTest, SessionComesFromTheFactoryAndAFailedBuildGivesNil) {
    kivtest::LogCapture log;
    kiv::TSessionParams params;
    kiv::IKivoraSession* session = nullptr;
    // The factory is empty here, which is logged and gives null.
    EXPECT_EQ(CreateKivoraSession(&session, &params), nullptr);
    EXPECT_NE(log.All().find("CreateKivoraSession: no session was built"), std::string::npos) << log.All();

    SetSessionFactory([](const kiv::TSessionParams&) -> kiv::IKivoraSession* { return &g_session; });
    EXPECT_EQ(CreateKivoraSession(&session, &params), &g_session);
    EXPECT_EQ(session, &g_session);

    // The exception does not leave CreateKivoraSession: its text goes to the log and the caller
    // gets null.
    SetSessionFactory(
        [](const kiv::TSessionParams&) -> kiv::IKivoraSession* { throw std::runtime_error("no connection settings"); });
    session = &g_session;
    EXPECT_EQ(CreateKivoraSession(&session, &params), nullptr);
    EXPECT_EQ(session, nullptr);
    EXPECT_NE(log.All().find("CreateKivoraSession: no connection settings"), std::string::npos) << log.All();
}

TEST_F(StartupTest, ClassNameIsCopiedAndCut) {
    // The expected form has the leading "class" and the full namespace path.
    const std::string full = "class kivnet::(anonymous namespace)::FakeSession";
    char buffer[256];
    ASSERT_TRUE(TryGetClassName(&g_session, buffer, sizeof buffer));
    EXPECT_EQ(buffer, full);

    // Filled with 'x' so that a missing terminator would show. Five bytes hold four characters and
    // the closing zero, and a cut name still counts as success.
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    ASSERT_TRUE(TryGetClassName(&g_session, small, sizeof small));
    EXPECT_STREQ(small, "clas");

    char untouched[4] = {'x', 'x', 'x', 'x'};
    EXPECT_FALSE(TryGetClassName(nullptr, untouched, sizeof untouched));
    EXPECT_FALSE(TryGetClassName(&g_session, untouched, 0));
    EXPECT_FALSE(TryGetClassName(&g_session, nullptr, 10));
    // Compared with an explicit length because the array has no terminator; a refused call must
    // not write even one.
    EXPECT_EQ(std::string(untouched, 4), "xxxx");

    // The smallest usable buffer: there is room for the terminator alone, and the call still
    // succeeds.
    char one[1] = {'x'};
    ASSERT_TRUE(TryGetClassName(&g_session, one, 1));
    EXPECT_EQ(one[0], '\0');
}

}  // namespace
}  // namespace kivnet
