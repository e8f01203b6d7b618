/*
 * Checks how libvelmora.so is found, started and dropped, and how script objects are counted,
 * handed over and tracked. The loading tests choose a library folder, ask for a runtime, and then
 * read either the error text or the bound function pointers. Those pointers and the folder are
 * process-wide, so each loading test sets the folder before its first call. The object tests use a
 * counted class that raises a flag in its destructor, which makes the moment of freeing visible.
 */
#include "rtl/script/velmora_intf.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../../support/TestPaths.h"
#include "rtl/script/RuntimeChecks.h"
#include "rtl/tools/debug/ExpMM.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {
namespace {

std::string StandIn(const char* variant) { return kivtest::BuildDir() + "/tests/velmora_standin/" + variant; }

// Catches Exception alone, so any other thrown type escapes and fails the test. A call that
// succeeds gives "no failure", which matches no expected message.
std::string FailureOf(void (*call)()) {
    try {
        call();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "no failure";
}

void Create() { CreateJavaScriptRuntime(); }

TEST(VelmoraBinding, ALibraryMissingFromItsFolderIsNamed) {
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / "velmora-empty";
    // Succeeds when the folder already exists, so the search-path test can share it. The folder
    // must hold no libvelmora.so, or both tests lose their meaning.
    std::filesystem::create_directories(empty);
    SetScriptLibraryFolder(empty.string());
    EXPECT_EQ(FailureOf(Create), "Необходимая библиотека libvelmora.so не найдена.");
    EXPECT_EQ(CreateJSRuntimeFunc, nullptr);
}

// A relative folder would let the current folder decide what is loaded.
TEST(VelmoraBinding, ARelativeFolderLoadsNothing) {
    // This path has the same layout that StandIn puts below the build folder, so a run started
    // there could reach the decoy if relative folders were accepted.
    SetScriptLibraryFolder("tests/velmora_standin/decoy");
    EXPECT_EQ(FailureOf(Create), "Необходимая библиотека libvelmora.so не найдена.");
}

TEST(VelmoraBinding, AWrongVersionIsUnloadedAndTheNextCallLoadsAgain) {
    // The library opens but lacks Initialize_5_2_15, so the failure is reported as a wrong version
    // and not as a missing file.
    SetScriptLibraryFolder(StandIn("noinit"));
    EXPECT_EQ(FailureOf(Create), "Неверная версия библиотеки libvelmora.so.");
    EXPECT_EQ(CreateJSRuntimeFunc, nullptr);
    EXPECT_EQ(VelmoraTryGetClassNameFunc, nullptr);
    // The folder may change only while nothing is loaded: the failed start left nothing.
    SetScriptLibraryFolder(kivtest::ProgramDir());
    // QCoreApplication keeps using argc and argv, so they are locals declared before it. The
    // runtime comes after it and is therefore released first.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ComPtr<IScriptRuntime> runtime = CreateJavaScriptRuntime();
    ASSERT_TRUE(runtime);
    EXPECT_TRUE(VelmoraTryGetClassNameFunc);
    EXPECT_TRUE(SetDebugTrapObjectFunc);
    EXPECT_EQ(ScriptLibraryClassName(runtime.Get()), "velmora::TScriptRuntime");
}

TEST(VelmoraBinding, TheLibraryStartsOnTheJsMemoryManagerAndTheClientLog) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "velmora-log";
    // A log left by an earlier run could already contain the start-up line and satisfy the check
    // below.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    SetLogFileName((folder / "client").string());
    SetScriptLibraryFolder(kivtest::ProgramDir());
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ComPtr<IScriptRuntime> runtime = CreateJavaScriptRuntime();
    ComPtr<IScriptContext> context;
    ASSERT_EQ(runtime->CreateContext(context.Put()), S_OK);
    // Stays false when no "js" entry is reported at all, so a missing entry fails just like an
    // empty one.
    bool counted = false;
    for (const TMemoryUsage& usage : GetMemoryUsages())
        if (usage.name == "js") counted = usage.count > 0 && usage.used > 0;
    EXPECT_TRUE(counted);
    // The library's start-up line goes to the client's log file.
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        text += std::string(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(text.find("velmora: started, QJSEngine"), std::string::npos) << text;
}

// Run with the decoy's folder on LD_LIBRARY_PATH (see extra.cmake).
TEST(VelmoraSearchPath, ALibraryOnTheSearchPathIsNeverLoaded) {
    const char* path = std::getenv("LD_LIBRARY_PATH");
    // Without the decoy on the search path the test would pass while proving nothing, so it is
    // skipped.
    if (!path || std::string(path).find("decoy") == std::string::npos) GTEST_SKIP() << "needs the decoy's path";
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / "velmora-empty";
    std::filesystem::create_directories(empty);
    SetScriptLibraryFolder(empty.string());
    EXPECT_EQ(FailureOf(Create), "Необходимая библиотека libvelmora.so не найдена.");
}

class THostUtilsTest : public ::testing::Test {
protected:
    ComPtr<THostUtils> utils{new THostUtils};
};

TEST_F(THostUtilsTest, GivesTheHostsNumberAndStringServices) {
    IHostUtils* u = utils.Get();
    std::string text;
    u->FloatToString(0.1, text);
    EXPECT_EQ(text, "0.1");
    u->FloatToString(-1234.5, text);
    // The mantissa is kept below one: -1234.5 is -0.12345 times ten to the fourth.
    EXPECT_EQ(text, "-0.12345E4");
    const std::string s = "строка";
    // The length is in bytes: six Cyrillic letters of two UTF-8 bytes each give 12.
    EXPECT_EQ(u->GetLength(s), 12);
    EXPECT_EQ(u->ToPChar(s), s.c_str());
    text = "x";
    u->Clear(text);
    EXPECT_TRUE(text.empty());
}

// The destructor writes through the pointer, so the flag must outlive the object.
class TCounted final : public TJsGcObject {
public:
    explicit TCounted(bool* freed) : freed_(freed) {}
    ~TCounted() override { *freed_ = true; }
    int Count() const { return RefCount(); }

private:
    bool* freed_;
};

TEST(TProxyHostObject, GivesUpItsObjectOnce) {
    bool freed = false;
    auto* object = new TCounted(&freed);
    ComPtr<IHostObject> proxy(new TProxyHostObject(object));
    EXPECT_EQ(object->Count(), 1);
    // The proxy's single reference passes to the caller, who must release it. The proxy then holds
    // null, so a second call gives null and its own destruction frees nothing.
    TJsGcObject* taken = proxy->GetHostObject();
    EXPECT_EQ(taken, object);
    EXPECT_EQ(proxy->GetHostObject(), nullptr);
    proxy.Reset();
    EXPECT_FALSE(freed);  // the reference went with the object
    taken->Release();
    EXPECT_TRUE(freed);
}

TEST(TProxyHostObject, FreesAnObjectItStillHolds) {
    bool freed = false;
    ComPtr<IHostObject> proxy(new TProxyHostObject(new TCounted(&freed)));
    proxy.Reset();
    EXPECT_TRUE(freed);
}

TEST(TJsGcObject, AnswersItselfAndPublishedNamesInScriptForm) {
    bool freed = false;
    ComPtr<TCounted> object(new TCounted(&freed));
    EXPECT_EQ(object->GetToJsObject(), object.Get());
    TResovleInfo info;
    // Starts from a kind other than rkNone, so the check proves that ResolveProp overwrote it.
    info.kind = rkProperty;
    object->ResolveProp(u"anything", info);
    EXPECT_EQ(info.kind, rkNone);
    // The two leading underscores are dropped and the first letter is lowered, so "__Add" becomes
    // "add". A name without the prefix, or with nothing after it, gives an empty string.
    const std::pair<const char*, const char*> names[] = {
        {"__Add", "add"}, {"__getValue", "getValue"}, {"__X", "x"}, {"Add", ""}, {"__", ""}};
    for (const auto& [published, script] : names) EXPECT_EQ(TJsGcObject::ScriptNameOfMethod(published), script);
}

// The live-object set answers for the addresses of live objects only, without reading memory.
TEST(RuntimeChecks, IsObjectKnowsLiveObjectsOnly) {
    char buffer[64] = {};
    bool freed = false;
    auto* object = new TCounted(&freed);
    object->AddRef();
    const void* address = object;
    EXPECT_TRUE(RuntimeChecks::IsObject(address));
    // The small and round addresses may be unmapped, so reading them could crash. The stack buffer
    // is readable but no object, and one byte past the start of a live object does not count as
    // that object.
    const std::pair<const void*, bool> cases[] = {
        {nullptr, false},
        {reinterpret_cast<const void*>(uintptr_t{0xFFFFF}), false},
        {reinterpret_cast<const void*>(uintptr_t{0x80000000}), false},
        {buffer, false},
        {static_cast<const char*>(address) + 1, false},
    };
    for (const auto& [p, expected] : cases) EXPECT_EQ(RuntimeChecks::IsObject(p), expected) << p;
    object->Release();
    ASSERT_TRUE(freed);
    EXPECT_FALSE(RuntimeChecks::IsObject(address));
}

TEST(RuntimeChecks, EveryInterfacedBaseIsKnown) {
    TPersistentWithInterface persistent;
    TComponentWithInterface component;
    // Declared after the object it is built on, so it is destroyed first.
    TInterfacedObjectPart part(&persistent);
    EXPECT_TRUE(RuntimeChecks::IsObject(&persistent));
    EXPECT_TRUE(RuntimeChecks::IsObject(&component));
    EXPECT_TRUE(RuntimeChecks::IsObject(&part));
    EXPECT_EQ(LiveObjectClassName(&part), "TInterfacedObjectPart");
}

}  // namespace
}  // namespace kiv
