// The per-user configuration against kva through the real network library: nodes made under the
// user's node and found again, contents stored and read back, shared contents, the legacy name, the
// export, import and clearing of a user's configurations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../../agent/KvaProcess.h"
#include "../../../rtl/tools/TempLog.h"
#include "../../../support/HostManagers.h"
#include "../../KvaSession.h"
#include "kiv/mainwindow/window/Configuration.h"
#include "kiv/tree/nodes/RqExecutor.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {
namespace {

template <class T, class I>
void HandOut(T* object, I** out) {
    *out = object;
    if (object) object->AddRef();
}

// The real node-content storage, counting the stores, each of which marks the node out of date.
class TCountingStorage : public TImplements<TInterfacedObject, INodesStorage> {
public:
    // Must be set before the first call, since the methods forward to it without a null check;
    // SetUp does so for each test.
    ComPtr<INodesStorage> real;
    int stores = 0;

    bool GetContent(double id, int64_t& s, std::vector<uint8_t>& b, IError** e, uint32_t& c) noexcept override {
        return real->GetContent(id, s, b, e, c);
    }
    bool GetTranslatedContent(double id, std::vector<uint8_t>& b, IError** e) noexcept override {
        return real->GetTranslatedContent(id, b, e);
    }
    bool SetContent(double id, int64_t& s, const void* d, uint32_t n, IError** e) noexcept override {
        return real->SetContent(id, s, d, n, e);
    }
    int32_t GetContentChangeNo(double id) noexcept override { return real->GetContentChangeNo(id); }
    void PrefetchContent(double id) noexcept override { real->PrefetchContent(id); }
    void ClearCache() noexcept override { real->ClearCache(); }
    bool GetAsyncContent(double id, int32_t f, IAsyncContent** c, IError** e) noexcept override {
        return real->GetAsyncContent(id, f, c, e);
    }
    // The one call that is counted. A configuration makes it after the server has accepted its
    // content, so the count stands for stores that went through, not for attempts.
    void SetContentOutOfDate(double id) noexcept override {
        ++stores;
        real->SetContentOutOfDate(id);
    }
    void SetContentOutOfDate2(double id) noexcept override { real->SetContentOutOfDate2(id); }
    void DumpCache(std::string& t) noexcept override { real->DumpCache(t); }
    void GetConfigContent(double id, std::vector<uint8_t>& b) noexcept override { real->GetConfigContent(id, b); }
    void SetConfigContent(double id, const void* d, uint32_t n) noexcept override { real->SetConfigContent(id, d, n); }
    int32_t GetPrefetchParams(double id, bool t, uint32_t& s, uint32_t& c) noexcept override {
        return real->GetPrefetchParams(id, t, s, c);
    }
    void ContentPrefetched(double id, double src, bool t, int64_t& s, const void* d, uint32_t n) noexcept override {
        real->ContentPrefetched(id, src, t, s, d, n);
    }
};

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The kva process, its log and the two logins are shared by the whole suite, so nodes stored by
// one test are still on the server in the next. The tests keep apart by loading different
// configuration kinds; a new test should take a kind of its own or allow for what is already
// stored.
class ConfigurationKva : public ::testing::Test {
protected:
    // Returns a raw pointer whose reference belongs to the suite; TearDownTestSuite gives it back
    // with Release.
    static IKivoraSession* Open(const char* user, const char* password) {
        return test::OpenKvaSession(*kva_, strings_, arrays_, user, password);
    }
    // The order matters: the library setup takes the log, and the logins need both the running kva
    // and the library.
    static void SetUpTestSuite() {
        log_ = new test::TempLog;
        kva_ = new kva::test::KvaProcess;
        test::UseKvaTestLibrary(*log_);
        user_ = Open("user", kva::test::kUserPassword);
        admin_ = Open("admin", kva::test::kAdminPassword);
    }
    static void TearDownTestSuite() {
        // The sessions are closed while the server still runs; the process goes after them, and
        // the log folder last.
        for (IKivoraSession* s : {user_, admin_}) {
            s->Close();
            s->Release();
        }
        delete kva_;
        delete log_;
    }

    // Puts fresh counting storages between the shared sessions and their real storages. The
    // wrappers hold references of their own, so the suite's references stay valid for
    // TearDownTestSuite.
    void SetUp() override {
        session->real = ComPtr<IKivoraSession>(user_);
        admin->real = ComPtr<IKivoraSession>(admin_);
        session->storage = storage;
        admin->storage = adminStorage;
        ComPtr<INodesStorage> real;
        user_->GetNodesStorage(real.Put());
        storage->real = real;
        ComPtr<INodesStorage> adminReal;
        admin_->GetNodesStorage(adminReal.Put());
        adminStorage->real = adminReal;
    }

    // Loads a kind through the wrapped session, so that its stores are counted. The content lives
    // as long as some configuration of that kind does: a test that wants to read from the server
    // must first let go of the earlier ones.
    ComPtr<TConfiguration> Loaded(int32_t kind) {
        ComPtr<TConfiguration> c(new TConfiguration(ComPtr<IKivoraSession>(session.Get())));
        c->Load(kind);
        return c;
    }
    static double LoginId(IKivoraSession* s) {
        double id = 0;
        s->GetLoginInfo(&id, nullptr, 0, nullptr);
        return id;
    }
    double UserId() { return LoginId(user_); }
    // The user's configuration nodes of a name, as the server lists them.
    int CountNodes(const std::string& name) {
        // Goes through the export, which writes one entry for nodes of the same name: two nodes
        // called ".дубль" count as 1 here.
        TMemoryTaggedWriter out;
        ExportUserConfigurations(session.Get(), out);
        TMemoryTaggedReader in(out.ToByteArray());
        int n = 0;
        // A zero tag ends the stream. Tag 1 carries a configuration's name in code page 1251,
        // hence the conversion before comparing it with the UTF-8 literal.
        while (TBinTag tag = in.NextTag())
            if (tag == 1 && cp1251ToString(in.GetAnsi()) == name) ++n;
        return n;
    }
    // Reads the file anew at each call. The log is the suite's, so the text also holds what
    // earlier tests caused; search for a message that only the tested step can write.
    std::string ClientLog() {
        std::ifstream in(log_->Dir() + "client.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static inline test::TempLog* log_ = nullptr;
    static inline kva::test::KvaProcess* kva_ = nullptr;
    static inline IKivoraSession* user_ = nullptr;
    static inline IKivoraSession* admin_ = nullptr;
    // Handed to both sessions when they open. Being static, they outlive the sessions, which end
    // in TearDownTestSuite.
    static inline kivtest::HostStrings strings_;
    static inline THostByteDynArrayManager arrays_;
    // The real sessions with the counting storages in front of their own.
    ComPtr<test::TStorageSession> session{new test::TStorageSession};
    ComPtr<test::TStorageSession> admin{new test::TStorageSession};
    ComPtr<TCountingStorage> adminStorage{new TCountingStorage};
    // Made anew with each test's fixture object, so the count starts at 0 and tests can compare it
    // with absolute numbers.
    ComPtr<TCountingStorage> storage{new TCountingStorage};
};

// The login names the user by the user's node, under which the configurations go.
TEST_F(ConfigurationKva, LoginNamesTheUsersNode) {
    EXPECT_EQ(LoginId(user_), test::kUserNode);
    EXPECT_EQ(LoginId(admin_), test::kAdminNode);
}

TEST_F(ConfigurationKva, FirstLoadCreatesTheNodeAndStoredTopicsComeBack) {
    {
        // The inner block drops this configuration at its end; without that the second load would
        // share its content in memory and prove nothing about the server.
        ComPtr<TConfiguration> c = Loaded(configMetatree);
        EXPECT_TRUE(c->IsEmpty());
        c->SetTopic("SELECTED_NODE_ID", Bytes("12345678"));
        c->Store();
    }
    EXPECT_EQ(CountNodes(".дерево метаданных"), 1);
    // The content died with its last configuration: a new load asks the server again, and finds
    // the node rather than making another.
    ComPtr<TConfiguration> again = Loaded(configMetatree);
    EXPECT_EQ(CountNodes(".дерево метаданных"), 1);
    EXPECT_EQ(again->GetTopic("SELECTED_NODE_ID"), Bytes("12345678"));
}

TEST_F(ConfigurationKva, ConfigurationsOfOneKindShareTopics) {
    ComPtr<TConfiguration> a = Loaded(configSQLConsole);
    ComPtr<TConfiguration> b = Loaded(configSQLConsole);
    a->SetTopic("shared", Bytes("x"));
    // Nothing has been stored yet: b sees the topic because both configurations work on the same
    // content in memory.
    EXPECT_EQ(b->GetTopic("shared"), Bytes("x"));
    // The change was made through a, yet b sends it, since the modified state belongs to the
    // shared content.
    b->StoreIfModified();
    EXPECT_EQ(storage->stores, 1);
}

TEST_F(ConfigurationKva, StoreIfModifiedSendsOnlyChangedContent) {
    ComPtr<TConfiguration> c = Loaded(configPivot);
    double node = 0;
    double read = 0;
    // Loaded has already made the node, so this call finds it and gives its id for reading the
    // content directly.
    TConfiguration::FindConfigurationNode(session.Get(), ".аналитическая таблица", {}, UserId(), node, read);
    // Reads the node's bytes from the real storage rather than from c, so the checks see what was
    // stored and not what is held in memory.
    auto stored = [&] {
        std::vector<uint8_t> bytes;
        storage->real->GetConfigContent(node, bytes);
        return bytes;
    };
    c->SetTopic("one", Bytes("abc"));
    c->SetTopic("two", Bytes("def"));
    c->StoreIfModified();
    EXPECT_EQ(storage->stores, 1);
    const std::vector<uint8_t> first = stored();
    // Setting a topic to the bytes it already has is no modification, so the count stays at 1.
    c->SetTopic("one", Bytes("abc"));
    c->StoreIfModified();
    EXPECT_EQ(storage->stores, 1) << "unchanged bytes send nothing";
    // "deg" is as long as "def", so the total size must stay equal while the bytes differ. Had
    // only the changed topic been sent, the size would have shrunk.
    c->SetTopic("two", Bytes("deg"));
    c->StoreIfModified();
    EXPECT_EQ(storage->stores, 2);
    EXPECT_EQ(stored().size(), first.size()) << "the whole content goes";
    EXPECT_NE(stored(), first);
    // An emptied topic leaves the stream and reads empty after a reload.
    c->SetTopic("one", {});
    c->StoreIfModified();
    EXPECT_EQ(storage->stores, 3);
    EXPECT_LT(stored().size(), first.size());
    // Lets the shared content die, so that the next load takes the topics from the server.
    c = nullptr;
    ComPtr<TConfiguration> reloaded = Loaded(configPivot);
    EXPECT_TRUE(reloaded->GetTopic("one").empty());
    EXPECT_EQ(reloaded->GetTopic("two"), Bytes("deg"));
}

TEST_F(ConfigurationKva, LegacyNodeFillsTheNewOne) {
    double legacy = 0;
    double read = 0;
    // Another session (a client of old) made the node under its old name.
    TConfiguration::FindConfigurationNode(user_, ".отложеные оповещения", {}, UserId(), legacy, read);
    // The lookup makes a node that is not there yet, so an id above zero is expected even on a
    // fresh database.
    ASSERT_GT(legacy, 0);
    {
        // Writes to the old node by its id through the plain session, past TConfiguration, which
        // would use the present name. The topic's last argument is the node it belongs to, 0 here.
        TConfCache old(legacy, ComPtr<IKivoraSession>(user_), storage->real);
        old.SetTopic("PostponedNotifyTopic", Bytes("old"), 0);
        old.Store(true);
    }
    ComPtr<TConfiguration> c = Loaded(configPostponedNotify);
    EXPECT_EQ(c->GetTopic("PostponedNotifyTopic"), Bytes("old"));
    // Loading took the topics over from the old name; this store puts them under the new one.
    c->Store();
    c = nullptr;
    EXPECT_EQ(CountNodes(".отложенные оповещения"), 1);
    EXPECT_EQ(Loaded(configPostponedNotify)->GetTopic("PostponedNotifyTopic"), Bytes("old"));
}

TEST_F(ConfigurationKva, ExportSkipsDuplicatesAndImportRestores) {
    // Two nodes of one name under the user's node.
    ComPtr<ISyncExecutor> executor;
    // The duplicates need raw requests, because FindConfigurationNode returns an existing node
    // instead of adding a second.
    user_->CreateSyncExecutor(executor.Put());
    for (int i = 0; i < 2; ++i) {
        TMemoryTaggedWriter add;
        add.PutDouble(3, UserId());
        add.PutInt(2, 16);
        PutAnsiName(add, 4, ".дубль");
        TRequestHeader h;
        h.RequestID = 2;
        h.NodeID = UserId();
        std::vector<uint8_t> reply;
        IError* error = nullptr;
        executor->ExecuteBytes(h, add.ToByteArray(), reply, &error);
        // Attach takes over the reference that the executor handed out, so the error object is
        // released. The assertion ends the test here, as the rest needs both nodes.
        ASSERT_FALSE(CheckError(ComPtr<IError>::Attach(error)));
    }
    EXPECT_EQ(CountNodes(".дубль"), 1);
    // The export made by CountNodes just above has met the second node and logged it.
    EXPECT_NE(ClientLog().find("Обнаружены дублирующиеся конфигурации"), std::string::npos);

    ComPtr<TConfiguration> c = Loaded(configChooseColor);
    c->SetTopic("colour", Bytes("red"));
    c->Store();
    TMemoryTaggedWriter exported;
    // Has to come after the store and before the clearing: these bytes are the only copy of "red"
    // that the import can bring back.
    ExportUserConfigurations(session.Get(), exported);

    // Clearing empties the loaded configuration and the server's copy.
    DeleteUserConfigurations(session.Get());
    // c was loaded before the clearing and is emptied in place, without a reload.
    EXPECT_TRUE(c->GetTopic("colour").empty());
    c = nullptr;
    // With c gone, this load reads the server's copy, which must be empty as well.
    EXPECT_TRUE(Loaded(configChooseColor)->GetTopic("colour").empty());

    // An unnamed item is skipped; the named ones go back, the loaded configuration included.
    ComPtr<TConfiguration> loaded = Loaded(configChooseColor);
    TMemoryTaggedWriter file;
    // Tag 2 is a content; with no name in tag 1 before it, the import cannot tell which
    // configuration it belongs to.
    file.PutBytes(2, Bytes("orphan"));
    // The orphan must be written out completely before the exported bytes are appended raw behind
    // it, or the two would mix.
    file.Flush();
    std::vector<uint8_t> bytes = exported.ToByteArray();
    file.Write(bytes.data(), bytes.size());
    TMemoryTaggedReader in(file.ToByteArray());
    ImportUserConfigurations(session.Get(), in);
    // The object loaded before the import shows the restored topic without another Load.
    EXPECT_EQ(loaded->GetTopic("colour"), Bytes("red"));
    EXPECT_NE(ClientLog().find("Импорт конфигурации без имени пропущен"), std::string::npos);
}

}  // namespace
}  // namespace kiv
