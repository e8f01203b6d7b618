// The global constants and the security manager against kva's demo database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "../../agent/KvaProcess.h"
#include "../KvaSession.h"
#include "../NodeDoubles.h"
#include "../../rtl/KernelDouble.h"
#include "kiv/kernel/const_data.h"
#include "kiv/kernel/security_manager.h"
#include "kiv/startup/cvar.h"
#include "rtl/core/users/Users.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv::test {
namespace {

// Counts the requests the real executors send, by code.
class TCountingSync : public TImplements<TInterfacedObject, ISyncExecutor> {
public:
    TCountingSync(ComPtr<ISyncExecutor> real, std::map<uint32_t, int>& counts)
        : real_(std::move(real)), counts_(counts) {}
    void Execute(const TRequestHeader& h, const void* p, int32_t n, IUnknown** r, IError** e) noexcept override {
        ++counts_[h.RequestID];
        real_->Execute(h, p, n, r, e);
    }
    bool ExecuteBytes(const TRequestHeader& h, const std::vector<uint8_t>& p, std::vector<uint8_t>& r,
                      IError** e) noexcept override {
        ++counts_[h.RequestID];
        return real_->ExecuteBytes(h, p, r, e);
    }
    bool ExecuteBytesEx(const TRequestHeader& h, const std::vector<uint8_t>& p, const std::vector<uint8_t>& x,
                        std::vector<uint8_t>& r, IError** e) noexcept override {
        ++counts_[h.RequestID];
        return real_->ExecuteBytesEx(h, p, x, r, e);
    }
    void ExecuteBytesWithInfo(const TRequestHeader& h, const std::vector<uint8_t>& p, std::vector<uint8_t>& r,
                              std::vector<uint8_t>& i, IError** e) noexcept override {
        ++counts_[h.RequestID];
        real_->ExecuteBytesWithInfo(h, p, r, i, e);
    }
    void ExecuteWithInfo(const TRequestHeader& h, const std::vector<uint8_t>& p, IUnknown** r, std::vector<uint8_t>& i,
                         IError** e) noexcept override {
        ++counts_[h.RequestID];
        real_->ExecuteWithInfo(h, p, r, i, e);
    }
    void SetChunkReceiver(IChunkReceiver* c) noexcept override { real_->SetChunkReceiver(c); }
    void SetChunkContainer(IChunkContainer* c) noexcept override { real_->SetChunkContainer(c); }
    void SetContext(const TExecutorContext* c) noexcept override { real_->SetContext(c); }
    void SetNote(const std::string& n) noexcept override { real_->SetNote(n); }

private:
    ComPtr<ISyncExecutor> real_;
    std::map<uint32_t, int>& counts_;
};

class TCountingSession : public TStorageSession {
public:
    std::map<uint32_t, int> counts;
    int32_t sessionType = 0;
    void CreateSyncExecutor(ISyncExecutor** out) noexcept override {
        ComPtr<ISyncExecutor> exec;
        real->CreateSyncExecutor(exec.Put());
        *out = exec ? new TCountingSync(exec, counts) : nullptr;
        if (*out) (*out)->AddRef();
    }
    int32_t GetSessionType() noexcept override { return sessionType; }
};

class ConstantsKva : public KvaSuite {
protected:
    static void SetUpTestSuite() {
        KvaSuite::SetUpTestSuite();
        admin_ = Login("admin", kva::test::kAdminPassword).Detach();
        user_ = Login("user", kva::test::kUserPassword).Detach();
    }
    static void TearDownTestSuite() {
        for (IKivoraSession* s : {admin_, user_}) {
            if (!s) continue;
            s->Close();
            s->Release();
        }
        admin_ = user_ = nullptr;
        KvaSuite::TearDownTestSuite();
    }
    static ComPtr<TCountingSession> Counting(IKivoraSession* real) {
        ComPtr<TCountingSession> s(new TCountingSession);
        s->real = ComPtr<IKivoraSession>(real);
        return s;
    }
    static ComPtr<TGlobalConsts> Library(IKivoraSession* session, double owner = 0) {
        ComPtr<TGlobalConsts> c(new TGlobalConsts);
        c->Init(ComPtr<IKivoraSession>(session), owner);
        return c;
    }
    static inline IKivoraSession* admin_ = nullptr;
    static inline IKivoraSession* user_ = nullptr;
};

TEST_F(ConstantsKva, TheDemoConstantsReadTypedAsKvaHoldsThem) {
    ASSERT_TRUE(user_);
    ComPtr<TGlobalConsts> c = Library(user_);
    EXPECT_EQ(c->GetCount(), 7 + 11);
    int32_t i = 0;
    double d = 0;
    std::string s;
    TConstState st;
    c->GetInt(1, i, st);
    EXPECT_EQ(i, 500);
    c->GetDouble(2, d, st);
    EXPECT_EQ(d, 0.2);
    c->GetString(3, s, st);
    EXPECT_EQ(AnsiToString(s), "ООО «Норвейн»");
    c->GetDateTime(4, d, st);
    EXPECT_EQ(d, 46023);
    EXPECT_TRUE(c->ConstByID(5)->AsBoolean());
    EXPECT_EQ(c->ConstByID(5)->AsString(), "Да");
    c->GetDouble(6, d, st);
    EXPECT_EQ(d, 301);
    EXPECT_EQ(c->ConstByID(7)->value.v_str, "Добро пожаловать ✓");  // type 13: no typed read takes it
    c->GetDateTime(8, d, st);
    EXPECT_TRUE(st.isFunction);
    EXPECT_EQ(d, GetFuncValue(sfDate));
    c->GetString(9, s, st);
    EXPECT_TRUE(st.isIgnore);
    c->GetInt(10, i, st);
    EXPECT_TRUE(st.isNull);
    c->GetInt(11, i, st);
    EXPECT_TRUE(st.isNull);
    TConstDescriptor desc;
    c->GetDescriptorByID(6, desc);
    EXPECT_EQ(desc.table_id, 301);
    EXPECT_EQ(desc.field_id, 1);
    c->GetDescriptorByID(2, desc);
    EXPECT_EQ(desc.access, alUser);
    EXPECT_EQ(desc.title, "Ставка НДС");
    // The orders' table holds a value of its own.
    ComPtr<TGlobalConsts> orders = Library(user_, 101);
    orders->GetInt(1, i, st);
    EXPECT_EQ(i, 100);
    c->Done();
    orders->Done();
}

// The kernel a users model asks for its session and its constants library.
class TConstantsKernel : public TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<IGlobalConsts> constants;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
    ComPtr<IGlobalConsts> GetGlobalConsts() override { return constants; }
};

TEST_F(ConstantsKva, AUsersModelListsTheLibrarysConstantsWithTheUsersValuesOverThem) {
    ASSERT_TRUE(user_);
    ComPtr<TConstantsKernel> kernel(new TConstantsKernel);
    kernel->session = ComPtr<IKivoraSession>(user_);
    ComPtr<TGlobalConsts> library = Library(user_);
    kernel->constants = ComPtr<IGlobalConsts>(library.Get());

    TUser user;
    user.Init(kUserNode, kernel.Get(), false);
    user.Load();
    const TConstEntryDynArray& constants = user.Data().constants;
    ASSERT_EQ(static_cast<int32_t>(constants.size()), library->GetCount());
    ASSERT_FALSE(constants.empty());
    for (int32_t i = 0; i < library->GetCount(); ++i) {
        TConstDescriptor descriptor;
        library->GetDescriptorByIndex(i, descriptor);
        const TConstEntry& e = constants[static_cast<size_t>(i)];
        SCOPED_TRACE(descriptor.name);
        EXPECT_EQ(e.id, descriptor.id) << "the library's order";
        EXPECT_EQ(e.data_type, descriptor.data_type);
        EXPECT_EQ(e.name, descriptor.name);
        EXPECT_EQ(e.caption, descriptor.title);
        EXPECT_EQ(e.comment, descriptor.comment);
        EXPECT_EQ(e.access, descriptor.access);
        EXPECT_EQ(e.ref_node, descriptor.table_id);
        EXPECT_EQ(e.ref_field, descriptor.field_id);
    }
    const auto byName = [&](const char* name) -> const TConstEntry& {
        const auto it = std::find_if(constants.begin(), constants.end(),
                                     [name](const TConstEntry& e) { return e.name == name; });
        if (it == constants.end()) throw std::runtime_error(std::string("no constant ") + name);
        return *it;
    };
    // kva's demo: "user" has his own vatRate 7; his group 20 gives maxRows "Москва" and vatRate 42.
    const TConstEntry& vat = byName("vatRate");
    EXPECT_EQ(vat.id, 2);
    EXPECT_FALSE(vat.parented);
    EXPECT_EQ(vat.value.toInt(), 7);
    EXPECT_EQ(vat.prnt_value.toInt(), 42);
    EXPECT_EQ(vat.formatId, 3) << "node 3 shows vatRate in format 3";
    const TConstEntry& rows = byName("maxRows");
    EXPECT_EQ(rows.id, 1);
    EXPECT_TRUE(rows.parented);
    EXPECT_EQ(rows.prnt_value.toString().toStdString(), "Москва");
    const TConstEntry& company = byName("companyName");
    EXPECT_EQ(company.caption, "Название организации");
    EXPECT_FALSE(company.value.isValid()) << "no value of the user's own";
    EXPECT_EQ(company.formatId, 0);
}

TEST_F(ConstantsKva, TheGroupsOfTheUserComeOnceInTenSeconds) {
    ASSERT_TRUE(admin_);
    ComPtr<TCountingSession> counting = Counting(admin_);
    ComPtr<TGlobalConsts> c = Library(counting.Get());
    ComPtr<TCurrentUserGroupConst> groups = c->CurrentUserGroups();
    c->CurrentUserGroups();
    EXPECT_EQ(counting->counts[103], 1);
    EXPECT_EQ(counting->counts[1], 0);
    std::vector<double> ids;
    for (const TConstValue& v : groups->multiValues) ids.push_back(v.v_float());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<double>{20, 21}));  // its group and its role
    c->Done();
}

TEST_F(ConstantsKva, EntriesAndMasksAsKvaDecidesThem) {
    ASSERT_TRUE(admin_ && user_);
    TExecutorContext context;
    TAclEntryDynArray entries;
    ComPtr<TSecurityManager> asUser(new TSecurityManager(user_));
    asUser->GetAclEntries(context, 0, entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].user_id, 20);
    EXPECT_EQ(entries[0].allowed, 0x8A000001u);
    EXPECT_EQ(entries[0].denied, 0u);
    const TAclEntryDynArray probe{{40, 0xF, 0}, {20, 0, 0x2}};
    uint32_t mask = 0;
    asUser->GetAccessMask(context, probe, mask);
    EXPECT_EQ(mask, 0x0Du);
    ComPtr<TSecurityManager> asAdmin(new TSecurityManager(admin_));
    asAdmin->GetAccessMask(context, probe, mask);
    EXPECT_EQ(mask, 0xFFFFFFFFu);
    asUser->GetAccessMask(context, {}, mask);
    EXPECT_EQ(mask, 0u);
    // Offline: nothing is sent.
    ComPtr<TCountingSession> offline = Counting(user_);
    offline->sessionType = 1;
    ComPtr<TSecurityManager> none(new TSecurityManager(offline.Get()));
    none->GetAccessMask(context, probe, mask);
    none->GetAclEntries(context, 0, entries);
    EXPECT_EQ(mask, 0xFFFFFFFFu);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(offline->counts.empty());
}

}  // namespace
}  // namespace kiv::test
