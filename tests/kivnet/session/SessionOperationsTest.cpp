// The session's operations past its executors: the offline answers, the password services, the
// cache files, the log upload, and the requests the session runs itself against kva with the
// rights kva checks.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../../agent/KvaProcess.h"
#include "../SessionTestSupport.h"
#include "../adt/TempFolder.h"
#include "agent/SessionCommands.h"
#include "kivnet/auth/PasswordHash.h"
#include "kivnet/caches/BlobValues.h"
#include "kivnet/caches/CacheFiles.h"
#include "kivnet/caches/records/RowLookups.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "kivnet/datasources/datamodel/DatamodelProfiles.h"
#include "kivnet/datasources/datamodel/DatamodelTree.h"
#include "kivnet/datasources/datamodel/SearchConditions.h"
#include "kivnet/datasources/queries/ServerSideTable.h"
#include "kivnet/diagnostics/LogUpload.h"
#include "kivnet/requests/AsyncErrorList.h"
#include "kivnet/requests/RequestSettings.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"
#include "kivnet/session/Session.h"
#include "kivnet/wire/WireItems.h"
#include "rtl/intf/net/Errors_intf.h"

namespace {

using kivnet::Session;

// Drives the session's remaining methods through its public interfaces, first offline, where each
// answer is known in advance, then logged in to kva. LoggedIn opens a network session and waits
// for state 1, and Caught carries an operation's error to the checks and releases it. Outputs are
// often filled with a wrong value before a call, so that a result which was really written can be
// told from one left alone. A Release that returns 0 proves that an object was handed out with a
// single reference. Steps inside the longer tests build on each other, so their order matters.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The error an operation stored, released; empty when none.
struct Caught {
    kiv::IError* error = nullptr;
    kiv::IError** operator&() { return &error; }
    // An empty text stands for no error, which lets a table of cases use "" for success.
    std::string Message() const { return error ? error->GetMessage() : ""; }
    std::string Extra() const { return error ? error->GetExtraText() : ""; }
    ~Caught() {
        if (error) error->Release();
    }
};

class SessionOperationsTest : public kivtest::SessionTest {
protected:
    // Opens a network session against kva as the user and waits (bounded) for the login.
    Session& LoggedIn(kva::test::KvaProcess& kva, const char* user, const char* password) {
        Session& session = Make(kiv::SessionType_Net);
        kivtest::OpenParams open;
        open.server = kivtest::Loopback(kva.Port());
        open.user = user;
        open.password = password;
        session.Open(open.Get());
        // State 1 is the logged-in state awaited here. The check is not fatal, since the method
        // has to return a reference, so after a failure the test goes on with a session that is
        // not connected.
        EXPECT_TRUE(Reaches(session, 1)) << log->All();
        return session;
    }
};

TEST_F(SessionOperationsTest, OfflineSessionAnswersWithoutServer) {
    Session& session = Make(Session::kOffline);
    const char* offline = "Соединение с сервером не активно";

    kiv::TRequestHeader header;
    header.RequestID = 115;
    {
        Caught e;
        session.PostRequest(header, "x", 1, "", &e);
        EXPECT_EQ(e.Message(), offline);
        // The request's number is appended in brackets: RequestID 115 gives "[115]".
        EXPECT_EQ(e.Extra(), "Session::PostRequest [115]");
    }
    {
        Caught e;
        const double roles[] = {1};
        EXPECT_FALSE(session.RevokeRoles(roles, 1, &e));
        EXPECT_EQ(e.Message(), offline);
        EXPECT_EQ(e.Extra(), "Session::RevokeRoles");
    }
    {
        Caught e;
        std::vector<uint8_t> bytes = {1, 2};
        EXPECT_FALSE(session.GetServerProperties(bytes, &e));
        EXPECT_EQ(e.Message(), offline);
        EXPECT_EQ(e.Extra(), "Session::GetServerProperties");
    }
    {
        // Locks: nothing to do, no error; a try-lock succeeds.
        kiv::IError* e = reinterpret_cast<kiv::IError*>(&header);
        session.LockNode(5, &e);
        EXPECT_EQ(e, nullptr);
        kiv::TFailLockNodeInfo info;
        EXPECT_TRUE(session.TryLockNode(5, 0, info, &e));
        EXPECT_EQ(e, nullptr);
        EXPECT_FALSE(session.LockExists(5, 0));
    }
    {
        // The effective user is only kept.
        Caught e;
        session.SetEffectiveUser(42, &e);
        double user = 0;
        session.GetEffectiveUser(&user, &e);
        EXPECT_EQ(e.error, nullptr);
        EXPECT_EQ(user, 42);
        // Zero stands for the user who logged in, so this takes the override back.
        session.SetEffectiveUser(0, &e);
    }
    {
        Caught e;
        // Again a wrong start value: the failed call has to replace it with null, or a caller
        // would go on with a stale pointer.
        kiv::IDbRowsetMetadata* metadata = reinterpret_cast<kiv::IDbRowsetMetadata*>(&header);
        EXPECT_FALSE(session.GetTableMetadata(12, &metadata, &e));
        EXPECT_EQ(metadata, nullptr);
        EXPECT_EQ(e.Message(), offline);
        EXPECT_EQ(e.Extra(), "Session::GetTableMetadata");
    }
    {
        // Checksum encoders need no server: each is new, with its one reference.
        kiv::ICheckSumEncoder* crc = nullptr;
        session.CreateCrc64Encoder(&crc);
        ASSERT_TRUE(crc);
        // The customary check input for CRC algorithms, nine characters without the terminating
        // zero.
        crc->Update("123456789", 9);
        std::vector<uint8_t> digest;
        crc->GetResult(digest);
        EXPECT_EQ(digest, (std::vector<uint8_t>{0x0A, 0xF0, 0xA4, 0xF1, 0xE3, 0x59, 0xEC, 0x62}));
        EXPECT_EQ(crc->Release(), 0u);
    }
    EXPECT_EQ(session.GetSessionType(), Session::kOffline);
    EXPECT_EQ(session.GetServerVersion(), 0);
}

TEST_F(SessionOperationsTest, HandsOutLookupsReadersAndTheTrackedFiles) {
    Session& session = Make(Session::kOffline);
    kiv::ILinksLookup* links = nullptr;
    session.CreateLinksLookup(&links);
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links->Release(), 0u) << "handed out with one reference";
    kiv::IDataDirect* direct = nullptr;
    session.CreateDataDirect(&direct);
    ASSERT_NE(direct, nullptr);
    kiv::IDataDirectFilter* filter = nullptr;
    direct->CreateFilter(&filter);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->Release(), 0u);
    EXPECT_EQ(direct->Release(), 0u) << "handed out with one reference";
    kiv::IDbTableReader* reader = nullptr;
    session.CreateTableReader(&reader, 0);
    ASSERT_NE(reader, nullptr);
    kiv::IError* error = nullptr;
    // False without an error means there are no rows, as opposed to a read that failed.
    EXPECT_FALSE(reader->Next(&error));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(reader->Release(), 0u);
    // The tracked files are the session's own part; offline they track nothing.
    kiv::ITrackingFilesSystem* files = nullptr;
    session.GetTrackingFilesSystem(&files);
    // The session hands out itself under another interface. The cast is needed because a base
    // class part may lie at another address than the whole object.
    ASSERT_EQ(files, static_cast<kiv::ITrackingFilesSystem*>(&session));
    kiv::TTrackingFileKey key;
    key.tableId = 1;
    files->TrackFile(nullptr, "/tmp/none", key);
    EXPECT_FALSE(files->IsTrackFile(key));
    std::string name = "kept";
    EXPECT_FALSE(files->GetTrackingFileName(key, name));
    // Gives back the reference that came with the interface; the session itself lives on.
    files->Release();
}

TEST_F(SessionOperationsTest, TheDatamodelsProfilesStatisticsAndTextComeThroughTheSession) {
    Session& session = Make(Session::kOffline);
    // Made without any reference to the session, and still expected in its lists: the profiles and
    // statistics cover the process, not one session.
    auto* datamodel = new kivnet::Datamodel(12, nullptr, "Заказы", nullptr, 0, nullptr, nullptr);
    kiv::IDMProfile* profile = nullptr;
    session.GetDMProfile(&profile);
    ASSERT_EQ(profile, static_cast<kiv::IDMProfile*>(&session));
    // Room for a full history of closed datamodels and eight more entries. Other tests in the
    // process may have left some, so the entry is looked up by its id and not by its position.
    std::vector<kiv::TDMProfDatamodel> items(kivnet::DatamodelProfiles::kHistorySlots + 8);
    const int32_t filled = profile->GetProfileDatamodels(items.data(), static_cast<int32_t>(items.size()));
    const auto mine = std::find_if(items.begin(), items.begin() + filled, [&](const kiv::TDMProfDatamodel& p) {
        return p.id == static_cast<uint32_t>(datamodel->GetId());
    });
    // The end is begin() + filled, since the entries behind it were not written by the call.
    ASSERT_NE(mine, items.begin() + filled);
    EXPECT_EQ(mine->description, "Заказы");
    EXPECT_FALSE(mine->closed);
    kiv::TDMProfDatasource sources[2];
    EXPECT_EQ(profile->GetProfileDatasources(datamodel->GetId(), sources, 2), 0) << "no sources yet";
    kiv::TDmStat stat;
    session.GetDmStat(stat);
    // Compared with the live list itself and not with 1, so datamodels of other tests do not
    // disturb the check.
    EXPECT_EQ(stat.dmCount, static_cast<int32_t>(kivnet::DatamodelTree::Live().size()));
    std::string text;
    session.GetDatamodelsDebugInfo(text);
    EXPECT_NE(
        text.find("Datamodel(id:" + std::to_string(datamodel->GetId()) + ",owner_node_id:12,description:Заказы)\r\n"),
        std::string::npos)
        << text;
    // Copied first, because the object may be gone after its release while its profile is still
    // asked for.
    const int32_t id = datamodel->GetId();
    datamodel->Release();
    EXPECT_GT(profile->GetProfileDatamodels(items.data(), static_cast<int32_t>(items.size())), 0);
    profile->ResetClosedProfiles();
    EXPECT_EQ(profile->GetProfileDatasources(id, sources, 2), 0);
    const int32_t after = profile->GetProfileDatamodels(items.data(), static_cast<int32_t>(items.size()));
    // Only closed entries must be gone; live datamodels of others may still be listed.
    EXPECT_TRUE(std::none_of(items.begin(), items.begin() + after, [](const kiv::TDMProfDatamodel& p) {
        return p.closed;
    })) << "the history emptied";
    profile->Release();
}

TEST_F(SessionOperationsTest, HandsOutANewCryptoExecutorEachTime) {
    Session& session = Make(Session::kOffline);
    kiv::ICryptoExecutor* first = nullptr;
    kiv::ICryptoExecutor* second = nullptr;
    session.CreateCryptoExecutor(&first);
    session.CreateCryptoExecutor(&second);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both are still held here, so equal addresses could not come from memory being used again.
    EXPECT_NE(first, second);
    kiv::ICryptoProviderInfo* providers = nullptr;
    first->GetProviders(&providers);
    ASSERT_NE(providers, nullptr);
    ASSERT_GE(providers->GetCount(), 1);
    const char* name = nullptr;
    int32_t type = 0;
    ASSERT_TRUE(providers->GetProvider(0, name, type));
    EXPECT_EQ(type, 24);
    EXPECT_EQ(providers->Release(), 0u);
    EXPECT_EQ(first->Release(), 0u) << "handed out with one reference";
    EXPECT_EQ(second->Release(), 0u);
}

TEST_F(SessionOperationsTest, DropsTheBlobValuesOfOneTable) {
    Session& session = Make(Session::kOffline);
    kivnet::OriginBlobValueStorage& storage = kivnet::OriginBlobValueStorage::Instance();
    // The two values differ in their table only, so the drop has to go by that part of the key.
    for (const double table : {101.0, 102.0}) {
        auto* value = new kivnet::OriginBlobValue({1, table, 1, 8}, -1, 0, false, 400, {}, false);
        value->SetInlineData("v", 1);
        storage.Add(value->Identity(), *value);
        // The storage keeps a reference of its own: the value of table 102 is still found below
        // after this release.
        value->Release();
    }
    session.ClearTableBlobValues(101);
    EXPECT_EQ(storage.Find({1, 101, 1, 8}), nullptr);
    kivnet::OriginBlobValue* kept = storage.Find({1, 102, 1, 8});
    ASSERT_NE(kept, nullptr);
    // Find hands out a reference that the caller has to return.
    kept->Release();
    // The storage is one instance for the whole process, so the kept value would otherwise be met
    // by later tests.
    storage.Clear();
}

TEST_F(SessionOperationsTest, SaltsAndHashes) {
    Session& session = Make(Session::kOffline);
    kiv::IUserSecurity* security = nullptr;
    ASSERT_EQ(session.QueryInterface(kiv::IUserSecurity::IID, reinterpret_cast<void**>(&security)), kiv::S_OK);
    std::vector<uint8_t> first, second;
    security->MakeSalt(first);
    security->MakeSalt(second);
    ASSERT_EQ(first.size(), 16u);
    // The salt is text, 16 upper-case hexadecimal digits, and goes into the hash in that form.
    EXPECT_EQ(Text(first).find_first_not_of("0123456789ABCDEF"), std::string::npos) << Text(first);
    EXPECT_NE(first, second) << "salts made in the same second differ";

    std::vector<uint8_t> hash = {9};
    security->MakePasswordHash(hash, "user", "secret", first);
    // The argument order differs: the session takes user, password, salt, while this function
    // takes user, salt, password.
    const kivnet::Sha256Digest expected = kivnet::MakePasswordHashSHA256("user", Text(first), "secret");
    EXPECT_EQ(hash, std::vector<uint8_t>(expected.begin(), expected.end()));
    // Eight characters instead of 16. The hash still holds the good result from above, so an empty
    // one shows that it was cleared.
    security->MakePasswordHash(hash, "user", "secret", std::vector<uint8_t>(8, 'A'));
    EXPECT_TRUE(hash.empty()) << "any other salt length clears the hash";
    EXPECT_EQ(security->GetPasswordHashSize(), 32);
    EXPECT_EQ(security->GetSaltSize(), 16);

    kivtest::OpenParams open;
    open.password = "Secret";
    // The password is kept by Open even though an offline session has no server, and the
    // comparison is case-sensitive. A null matches only after the password itself has been set to
    // null.
    session.Open(open.Get());
    EXPECT_TRUE(security->CheckPassword("Secret"));
    EXPECT_FALSE(security->CheckPassword("secret"));
    EXPECT_FALSE(security->CheckPassword(nullptr));
    session.SetPassword(nullptr);
    EXPECT_TRUE(security->CheckPassword(nullptr));
    security->Release();
}

// Points the private cache at a temporary folder for the length of a test. The old value and
// whether there was one are kept apart, because an unset variable and an empty one have to be
// restored differently.
class CacheFilesTest : public SessionOperationsTest {
protected:
    void SetUp() override {
        SessionOperationsTest::SetUp();
        const char* old = std::getenv("XDG_CACHE_HOME");
        // Copied at once: the pointer from getenv may become invalid when setenv changes the
        // variable.
        saved_ = old ? old : "";
        hadOld_ = old != nullptr;
        setenv("XDG_CACHE_HOME", folder_.Path().c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_)
            setenv("XDG_CACHE_HOME", saved_.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        SessionOperationsTest::TearDown();
    }
    kivtest::TempFolder folder_;
    std::string saved_;
    bool hadOld_ = false;
};

TEST_F(CacheFilesTest, CacheFileLiesInItsBucketUnderThePrivateCache) {
    Session& session = Make(Session::kOffline);
    // Fixes the bucket the path below is built with: id 1 falls into 27, which gives
    // "x/27/1.data".
    EXPECT_EQ(kivnet::CacheBucket(1.0), 27u);
    std::string path;
    int32_t size = -1;
    int32_t checksum = 0;
    Caught missing;
    // Finding no file still creates the bucket's folder, as the check on the directory shows, so a
    // caller can write its file straight to the returned place.
    EXPECT_FALSE(session.GetCacheFile("x", 1, &path, &size, &checksum, &missing));
    EXPECT_EQ(missing.error, nullptr) << "a missing file is no failure";
    EXPECT_EQ(size, 0);

    const std::string name = folder_.Path() + "/kiv/KIV_CACHE/x/27/1.data";
    ASSERT_TRUE(std::filesystem::is_directory(folder_.Path() + "/kiv/KIV_CACHE/x/27"));
    const std::string data(40000, 'q');
    kivtest::WriteFile(name, data);
    Caught none;
    ASSERT_TRUE(session.GetCacheFile("x", 1, &path, &size, &checksum, &none));
    EXPECT_EQ(path, name);
    EXPECT_EQ(size, 40000);
    // The inner call with a null buffer yields Adler-32's start value. The session returns the sum
    // as a signed number, hence the cast before comparing.
    EXPECT_EQ(static_cast<uint32_t>(checksum),
              adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), 40000));

    // A folder text that would climb out of the cache is refused, nothing made outside.
    Caught refused;
    // Two steps up from kiv/KIV_CACHE lead to the temporary folder itself, so an unchecked name
    // would create exactly the "outside" that is looked for below.
    EXPECT_FALSE(session.GetCacheFile("../../outside", 1, &path, &size, &checksum, &refused));
    EXPECT_NE(refused.error, nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() + "/outside"));

    char text[8] = "x";
    EXPECT_TRUE(session.CheckTempFolder(text, sizeof text));
}

TEST(LogUploadTest, SendsTheLastMebibyteAndCutsOnlyWhatTheServerTook) {
    kivtest::TempFolder folder;
    const std::string err = folder / "kiv.err";
    const std::string warn = folder / "kiv.warn";
    std::string big(2 * 1048576, 'a');
    // Marks the tail, so that sending the first mebibyte instead of the last would give a
    // different body.
    big.replace(big.size() - 3, 3, "end");
    kivtest::WriteFile(err, big);

    {
        // Not confirmed (the upload failed): nothing is lost.
        kivnet::LogUpload upload(err, warn);
        ASSERT_FALSE(upload.Empty());
        // Of 2097152 bytes the second 1048576 are expected, as item 1. The warnings file does not
        // exist, and no item stands for it.
        EXPECT_EQ(upload.Body(), kivnet::EncodeItems({{1, std::string_view(big).substr(1048576)}}));
    }
    EXPECT_EQ(kivtest::ReadFile(err).size(), big.size());

    // The extent of the log is fixed here, before the next line is appended. Confirm then removes
    // the full 2097152 bytes that existed, including the half that was not sent, and leaves
    // "later".
    kivnet::LogUpload upload(err, warn);
    // A line written while the upload runs stays for the next one.
    {
        std::ofstream out(err, std::ios::binary | std::ios::app);
        out << "later";
    }
    upload.Confirm();
    EXPECT_EQ(kivtest::ReadFile(err), "later");
    EXPECT_TRUE(kivnet::LogUpload(folder / "none.err", warn).Empty());
}

TEST_F(SessionOperationsTest, ServerPropertiesRightsAndPostedRequestsAgainstKva) {
    kva::test::KvaProcess kva;
    Session& session = LoggedIn(kva, "user", kva::test::kUserPassword);

    std::vector<uint8_t> properties;
    Caught e;
    ASSERT_TRUE(session.GetServerProperties(properties, &e));
    EXPECT_EQ(e.error, nullptr);
    EXPECT_EQ(Text(properties), kva::ServerPropertiesBytes());
    // The counter shows what equal bytes could not: the second answer came without another
    // request.
    const uint32_t finished = kivnet::FinishedRequestCount();
    std::vector<uint8_t> again;
    ASSERT_TRUE(session.GetServerProperties(again, &e));
    EXPECT_EQ(again, properties);
    EXPECT_EQ(kivnet::FinishedRequestCount(), finished) << "the kept answer serves while the connection stays";

    double userId = 0;
    session.GetLoginInfo(&userId, nullptr, 0, nullptr);
    struct Case {
        const char* name;
        // The rows run in this order on one session. The refused change comes first, and the last
        // row returns to 0, which the check after the loop expects to find kept.
        double target;
        const char* message;
    } effective[] = {
        {"another user", userId + 1000, "Операция доступна только администраторам"},
        {"itself", userId, ""},
        {"back to the login user", 0, ""},
    };
    for (const Case& c : effective) {
        SCOPED_TRACE(c.name);
        Caught failure;
        session.SetEffectiveUser(c.target, &failure);
        EXPECT_EQ(failure.Message(), c.message);
    }
    double kept = -1;
    session.GetEffectiveUser(&kept, &e);
    EXPECT_EQ(kept, 0);

    const double administrator[] = {1};
    Caught revoked;
    EXPECT_FALSE(session.RevokeRoles(administrator, 1, &revoked));
    EXPECT_EQ(revoked.Message(), "Роль 1 не назначена пользователю");

    // A posted request nobody waits for: its failure reaches the asynchronous error list.
    const int32_t errorsBefore = kivnet::AsyncErrors().Count();
    kiv::TRequestHeader header;
    header.RequestID = 60003;
    // The text sent is the text looked for in the error list later, which ties the failure found
    // there to this request.
    const std::string body = kivnet::EncodeItems({{1, kivnet::CompactTextFromUtf8("фоновый сбой")}});
    Caught posted;
    session.PostRequest(header, body.data(), static_cast<int32_t>(body.size()), "", &posted);
    // The call returns before the server has answered, so the failure cannot be reported through
    // this pointer.
    EXPECT_EQ(posted.error, nullptr);
    for (int i = 0; i < 2000 && kivnet::AsyncErrors().Count() == errorsBefore; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string errors;
    session.GetErrorsContent(errors);
    EXPECT_NE(errors.find("фоновый сбой"), std::string::npos) << errors;
    // Emptied so that the error does not show up in a later test.
    session.ClearErrors();
}

TEST_F(SessionOperationsTest, AdministratorGivesUpItsRoleAndActsWithoutIt) {
    kva::test::KvaProcess kva;
    Session& session = LoggedIn(kva, "admin", kva::test::kAdminPassword);
    Caught missing;
    // The answer "not found" proves that the check of rights was passed. The same call after the
    // role is given up stops earlier, at the administrator check.
    session.SetEffectiveUser(987654, &missing);
    EXPECT_EQ(missing.Message(), "Пользователь 987654 не найден");

    const double administrator[] = {1};
    Caught first;
    EXPECT_TRUE(session.RevokeRoles(administrator, 1, &first));
    EXPECT_EQ(first.error, nullptr);
    Caught second;
    // Repeating the call shows that the first one really took the role away on the server.
    EXPECT_FALSE(session.RevokeRoles(administrator, 1, &second));
    EXPECT_EQ(second.Message(), "Роль 1 не назначена пользователю");
    Caught refused;
    session.SetEffectiveUser(987654, &refused);
    EXPECT_EQ(refused.Message(), "Операция доступна только администраторам");
}

// The connection's facts, instant messages, metadata locks, unique numbers and the part
// interfaces' counters of a session logged in to kva.
TEST_F(SessionOperationsTest, ConnectionFactsMessagesLocksAndCountersAgainstKva) {
    kva::test::KvaProcess kva;
    Session& session = LoggedIn(kva, "user", kva::test::kUserPassword);

    kiv::TVersionInfo server;
    session.GetServerVersionInfo(server);
    EXPECT_EQ(server.release, 2100);
    // Major and minor take a byte each and the release the lower 16 bits: 0x0834 is 2100, so this
    // is the 5.2.2100 seen in the connection info.
    EXPECT_EQ(session.GetServerVersion(), 0x05020834);
    EXPECT_EQ(session.GetClientVersion(), 0x0502009C);
    kiv::TConnectionInfo info;
    session.GetConnectionInfo(info);
    EXPECT_EQ(info.serverVersion, "5.2.2100");
    EXPECT_TRUE(info.sendCientLogAvailable);
    double sessionId = 0;
    session.GetSessionId(&sessionId);
    EXPECT_NE(sessionId, 0);
    const int32_t connects = session.GetConnectCount();
    EXPECT_GT(connects, 0);
    EXPECT_FALSE(session.GetPasswordRequestFlag());
    EXPECT_TRUE(session.IsPasswordHashSupported()) << "servers above 5.2.2042 take hashed passwords";

    // An instant message the server pushed comes out once, as received; then the array is empty.
    std::vector<uint8_t> message = {7};
    // With nothing waiting the call empties the array, so an empty result means no message. The
    // start value 7 makes that visible.
    session.PopImMessage(message);
    EXPECT_TRUE(message.empty());
    kiv::TRequestHeader push;
    push.RequestID = 60006;
    push.NodeID = 42;
    const std::string pushBody = kivnet::EncodeItems({{1, "привет"}});
    kiv::ComPtr<kiv::ISyncExecutor> executor;
    {
        kiv::ISyncExecutor* raw = nullptr;
        session.CreateSyncExecutorForNode(42, &raw);
        executor = kiv::ComPtr<kiv::ISyncExecutor>::Attach(raw);
    }
    ASSERT_TRUE(executor);
    std::vector<uint8_t> reply;
    Caught pushed;
    // The reply to this request and the pushed message are separate: the request can be finished
    // before the message has come in, hence the bounded wait after it.
    executor->ExecuteBytes(push, std::vector<uint8_t>(pushBody.begin(), pushBody.end()), reply, &pushed);
    EXPECT_EQ(pushed.error, nullptr);
    for (int i = 0; i < 2000 && message.empty(); ++i) {
        session.PopImMessage(message);
        if (message.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The plain text comes out, without the item encoding it was sent in.
    EXPECT_EQ(Text(message), "привет");
    session.PopImMessage(message);
    EXPECT_TRUE(message.empty());

    // Locks are taken on kva (on nodes of the demo tree the user may change) and listed; the unlock
    // removes them.
    Caught locked;
    session.LockNodeItem(101, 3, &locked);
    EXPECT_EQ(locked.error, nullptr);
    EXPECT_TRUE(session.LockExists(101, 3));
    kiv::TFailLockNodeInfo holder;
    Caught tried;
    EXPECT_TRUE(session.TryLockNode(102, 0, holder, &tried));
    Caught unlocked;
    session.UnlockNodeItem(101, 3, false, &unlocked);
    EXPECT_EQ(unlocked.error, nullptr);
    EXPECT_FALSE(session.LockExists(101, 3));
    // Node 102 was locked by the try-lock above and is given back here. The same Caught can serve
    // again because it was just found empty.
    session.UnlockNode(102, false, &unlocked);

    // Unique numbers come from the server's blocks, increasing.
    double first = 0, second = 0;
    Caught noError;
    session.GenerateUniqueNumberIdentifier(&first, &noError);
    session.GenerateUniqueNumberIdentifier(&second, &noError);
    EXPECT_EQ(noError.error, nullptr);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    // A table writer takes its new row ids from the same generator.
    kiv::IDbTableWriter* writer = nullptr;
    session.CreateTableWriter(301, &writer);
    ASSERT_NE(writer, nullptr);
    double third = 0;
    writer->GenerateRowId(third);
    // Three numbers from two callers in rising order: a writer with a count of its own would not
    // have to continue after second.
    EXPECT_GT(third, second);
    writer->Release();

    // The monitor's counters and the request log's switches.
    kiv::ISessionMonitor* monitorPart = nullptr;
    ASSERT_EQ(session.QueryInterface(kiv::ISessionMonitor::IID, reinterpret_cast<void**>(&monitorPart)), kiv::S_OK);
    // Start values no count can have, so a counter that was not written is noticed.
    int32_t toSend = -1, toReceive = -1, finished = -1;
    monitorPart->GetQueueCounts(toSend, toReceive, finished);
    // The requests above have been waited for, so neither queue should hold anything by now.
    EXPECT_EQ(toSend, 0);
    EXPECT_EQ(toReceive, 0);
    EXPECT_GT(finished, 0);
    // Called without either output; the call has to get by without them, and no value is checked.
    monitorPart->GetTraffic(nullptr, nullptr);
    monitorPart->Release();
    kiv::IRequestLog* requestLog = nullptr;
    session.GetRequestLog(&requestLog);
    ASSERT_EQ(requestLog, static_cast<kiv::IRequestLog*>(&session));
    requestLog->SetServerTraceFlag(true);
    EXPECT_TRUE(requestLog->GetServerTraceFlag());
    requestLog->SetServerTraceFlag(false);
    EXPECT_FALSE(requestLog->IsTraceEnabled());
    requestLog->Release();

    // Cancelling every request refuses the next one until a connection is set up again.
    session.CancelAllRequests();
    EXPECT_TRUE(session.AreAllRequestsCancelled());
    Caught refused;
    executor->ExecuteBytes(push, std::vector<uint8_t>(pushBody.begin(), pushBody.end()), reply, &refused);
    EXPECT_NE(refused.error, nullptr);
}

}  // namespace

// The metadata of kva's demo currency table, as kva writes it into the table node's content and
// the session reads it back.
// A search over table 301 names that table's database node; the session hands out searches and
// server-side tables as IDatasourceSearch, and nothing for other kinds.
TEST_F(SessionOperationsTest, SearchesAndServerSideTablesComeFromTheSessionOverKvasTables) {
    kva::test::KvaProcess kva;
    Session& session = LoggedIn(kva, "admin", kva::test::kAdminPassword);
    const double table = 301;
    uint8_t content[2 + 2 + 8];
    content[0] = 1, content[1] = 0, content[2] = 151, content[3] = 8;
    // The table's id travels as the eight raw bytes of a double, from offset 4 to the end of the
    // 12 bytes.
    std::memcpy(content + 4, &table, 8);
    kiv::IDatasourceSearch* search = nullptr;
    session.CreateDatasourceSearch(77, 19, content, sizeof content, &search, 0);
    // The cast checks the kind of object as well as its existence: null and a different class both
    // end the test here.
    auto* conditions = dynamic_cast<kivnet::SearchConditions*>(search);
    ASSERT_NE(conditions, nullptr);
    EXPECT_EQ(conditions->TableId(), 301);
    // The content handed in names only the table, so the database's id has to be found through the
    // session.
    EXPECT_EQ(conditions->ReadDatabaseId(), 400);
    double node = 0;
    conditions->GetNodeId(node);
    EXPECT_EQ(node, 77);
    // Frees the variable for the next search; the result must be 0 because the cast above added no
    // reference.
    EXPECT_EQ(search->Release(), 0u);

    const uint8_t query[] = {15, 4, 9, 0, 0, 0};
    session.CreateDatasourceSearch(78, 49, query, sizeof query, &search, 0);
    auto* serverSide = dynamic_cast<kivnet::ServerSideTable*>(search);
    ASSERT_NE(serverSide, nullptr);
    EXPECT_EQ(serverSide->GetCommandCode(), 506);
    EXPECT_EQ(serverSide->QueryValue(), 9);
    EXPECT_EQ(search->Release(), 0u);

    // Again a pointer that is never followed. Kind 20 has no search of its own, and the call must
    // say so by writing null.
    search = reinterpret_cast<kiv::IDatasourceSearch*>(&session);
    session.CreateDatasourceSearch(79, 20, nullptr, 0, &search, 0);
    EXPECT_EQ(search, nullptr);
}

// kva's demo search and calculated table read through the session's node-content cache.
TEST_F(SessionOperationsTest, SearchAndCalculatedTableNodesAreReadThroughTheContentCache) {
    kva::test::KvaProcess kva;
    Session& session = LoggedIn(kva, "admin", kva::test::kAdminPassword);
    kiv::ISearchConditions* made = nullptr;
    session.CreateSearchConditions(&made);
    // Gives access to the class behind the interface without a further reference, as the single
    // release at the end of this part shows.
    kivnet::SearchConditions* search = kivnet::SearchConditions::FromInterface(made);
    ASSERT_NE(search, nullptr);
    const double searchNode = kva.DemoValue("cursor-search");
    ASSERT_TRUE(search->LoadFromNode(searchNode));
    EXPECT_GT(search->TableId(), 0);
    EXPECT_EQ(search->GetCount(), 2);
    EXPECT_EQ(search->Params()[1].period_kind, 2);
    EXPECT_GT(search->ContentChangeNo(), 0);
    EXPECT_EQ(made->Release(), 0u);

    kiv::IDatasourceSearch* calculated = nullptr;
    // No content is passed along, so what describes the table has to come from the node itself; a
    // stamp other than 0 shows that it was read.
    session.CreateDatasourceSearch(kva.DemoValue("cursor-calculated"), 48, nullptr, 0, &calculated, 0);
    auto* table = dynamic_cast<kivnet::ServerSideTable*>(calculated);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetCommandCode(), 504);
    EXPECT_NE(table->Stamp(), 0);
    EXPECT_EQ(calculated->Release(), 0u);
}

TEST_F(SessionOperationsTest, TheMetadataOfATableIsReadFromItsNodesContent) {
    kva::test::KvaProcess kva;
    Session& session = LoggedIn(kva, "admin", kva::test::kAdminPassword);
    kiv::IDbRowsetMetadata* metadata = nullptr;
    Caught e;
    ASSERT_TRUE(session.GetTableMetadata(301, &metadata, &e)) << e.Message();
    ASSERT_TRUE(metadata);
    ASSERT_EQ(metadata->GetFieldCount(), 3);
    std::string text;
    metadata->GetTableName(text);
    EXPECT_EQ(text, "CURRENCIES");
    // Fields count from 0: this is the second of three, and index 2 below is the last.
    metadata->GetFieldCaption(1, text);
    EXPECT_EQ(text, "Наименование");
    metadata->GetFieldCode(2, text);
    EXPECT_EQ(text, "RATE");
    EXPECT_EQ(metadata->GetFieldScale(2), 4);
    EXPECT_EQ(metadata->GetFieldMaxLength(0), 3);
    double table = 0;
    metadata->GetTableID(table);
    EXPECT_EQ(table, 301);
    int32_t changeNo = -1, size = 0;
    metadata->GetContentInfo(changeNo, size);
    EXPECT_GT(size, 0);
    // A static cast suffices only while the session builds its metadata as TableMetadata; the
    // database's id is not asked for through the interface here.
    EXPECT_EQ(static_cast<kivnet::TableMetadata*>(metadata)->DatabaseId(), 400);
    EXPECT_EQ(metadata->Release(), 0u);

    // A node the user cannot read: the server's refusal, no metadata.
    metadata = reinterpret_cast<kiv::IDbRowsetMetadata*>(&session);
    Caught refused;
    EXPECT_FALSE(session.GetTableMetadata(987654, &metadata, &refused));
    EXPECT_EQ(metadata, nullptr);
    EXPECT_FALSE(refused.Message().empty());
}

// The session's row lookup reads one staff row of kva's demo by id over a rows cache of its own.
TEST_F(SessionOperationsTest, TheSessionHandsOutARowLookupOfOneTable) {
    kivnet::RegisterRowLookups();
    kva::test::KvaProcess kva;
    Session& session = LoggedIn(kva, "user", kva::test::kUserPassword);
    kiv::ITableRowLookup* lookup = nullptr;
    session.CreateTableRowLookup(kva.DemoValue("cursor-staff"), 0, &lookup);
    ASSERT_NE(lookup, nullptr);
    kiv::IDbRow* row = nullptr;
    kiv::IError* error = nullptr;
    lookup->GetRow(5, &row, &error);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(error, nullptr);
    double id = 0;
    row->GetID(id);
    EXPECT_EQ(id, 5);
    // Returned before the variable is used again, since the next lookup writes over the pointer.
    row->Release();
    lookup->GetRow(987654, &row, &error);
    // A missing row gives both signs, a null row and an error, and the error then belongs to the
    // caller.
    EXPECT_EQ(row, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->GetMessage(), "Запись не найдена");
    error->Release();
    EXPECT_EQ(lookup->Release(), 0u) << "handed out with one reference";
}
