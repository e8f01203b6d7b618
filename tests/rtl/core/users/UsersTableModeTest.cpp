// The users model bound to a users-table row: what a load takes from the row and its Settings blob,
// and what a copy into another row writes and leaves alone.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "../../../support/NullSyncExecutorOperations.h"
#include "../../SessionDouble.h"
#include "../../TableMetadataDouble.h"
#include "rtl/core/users/Users.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace kiv {
namespace {

using test::FactoryDouble;
using test::MetadataDouble;

constexpr double kTable = 5001;
enum Field : int32_t { fID = 1, fLogin, fGroup, fSettings, fLocked, fFIO };

// A row of the users table: column i holds field i + 1; a missing value is null.
class RowDouble : public TUsersTableRow {
public:
    using Value = std::variant<double, std::string, std::vector<uint8_t>>;
    std::map<int32_t, Value> values;  // by column

    double GetTableID() override { return kTable; }
    std::function<int32_t(int32_t)> GetMetadata() override {
        return [](int32_t fieldId) { return fieldId - 1; };
    }
    bool IsNull(int32_t column) override { return !values.count(column); }
    double GetDouble(int32_t column) override { return std::get<double>(values.at(column)); }
    std::string GetText(int32_t column) override { return std::get<std::string>(values.at(column)); }
    std::vector<uint8_t> GetBytes(int32_t column) override { return std::get<std::vector<uint8_t>>(values.at(column)); }
    void SetNull(int32_t column) override { values.erase(column); }
    void SetDouble(int32_t column, double value) override { values[column] = value; }
    void SetInt(int32_t column, int32_t value) override { values[column] = static_cast<double>(value); }
    void SetText(int32_t column, const std::string& value) override { values[column] = value; }
    void SetBytes(int32_t column, const std::vector<uint8_t>& value) override { values[column] = value; }

    void Set(Field f, Value v) { values[f - 1] = std::move(v); }
    template <class T>
    const T& Get(Field f) {
        return std::get<T>(values.at(f - 1));
    }
};

// Answers each request code with its scripted reply, or with an error; keeps what it was sent.
class ExecutorDouble : public kivtest::NullSyncExecutorOperations<TImplements<TInterfacedObject, ISyncExecutor>> {
public:
    struct Sent {
        uint32_t code;
        double node;
        std::vector<uint8_t> body;
    };
    std::map<uint32_t, std::vector<uint8_t>> replies;  // a code without one fails
    std::vector<Sent> sent;

    void Execute(const TRequestHeader&, const void*, int32_t, IUnknown**, IError** error) noexcept override {
        *error = nullptr;
    }
    bool ExecuteBytes(const TRequestHeader& header, const std::vector<uint8_t>& params, std::vector<uint8_t>& result,
                      IError** error) noexcept override {
        sent.push_back({header.RequestID, header.NodeID, params});
        *error = nullptr;
        auto it = replies.find(header.RequestID);
        if (it == replies.end()) {
            *error = new test::ErrorDouble;
            (*error)->AddRef();
            return true;
        }
        result = it->second;
        return true;
    }
};

class ExecutingSession : public test::SessionDouble {
public:
    ComPtr<ExecutorDouble> executor{new ExecutorDouble};
    int32_t GetServerVersion() noexcept override { return (4 << 24) | (12 << 16) | 200; }
    void CreateSyncExecutor(ISyncExecutor** out) noexcept override {
        *out = executor.Get();
        executor->AddRef();
    }
};

struct Fixture {
    class Kernel : public test::TKernelDouble {
    public:
        ComPtr<ExecutingSession> session{new ExecutingSession};
        ComPtr<IKivoraSession> GetKivoraSession() override { return ComPtr<IKivoraSession>(session.Get()); }
    };
    ComPtr<Kernel> kernel{new Kernel};
    ComPtr<FactoryDouble> factory{new FactoryDouble};
    ComPtr<TUsersTableDesc> desc{new TUsersTableDesc};

    Fixture() {
        auto* table = new MetadataDouble;
        table->name = "Пользователи";
        table->id = kTable;
        table->Add(fID, "ID", 6, true);
        table->Add(fLogin, "LOGIN", 3);
        table->Add(fGroup, "GRP", 10);
        table->Add(fSettings, "SETTINGS", 8);
        table->Add(fLocked, "LOCKED", 7);
        table->Add(fFIO, "FIO", 3);
        factory->tables[kTable] = table;
        kernel->components["table_metadata"] = ComPtr<IUnknown>(static_cast<ITableFactory*>(factory.Get()));
        desc->_usersTable = kTable;
        desc->_id = fID;
        desc->_login = fLogin;
        desc->_group = fGroup;
        desc->_settings = fSettings;
        desc->_locked = fLocked;
        desc->_FIO = fFIO;
    }
    ExecutorDouble& Executor() { return *kernel->session->executor; }
};

std::vector<uint8_t> Settings() {
    TMemoryTaggedWriter w;
    w.PutBool(89, true);  // save per record: inherited
    TMemoryTaggedWriter personal;
    personal.PutAnsi(1, "blob");
    personal.PutDouble(7, 2.0);
    w.PutStream(42, personal);
    return w.ToByteArray();
}

TEST(UserFromTable, TheRowTheBlobAndTheGroupsEffectiveRights) {
    Fixture f;
    TMemoryTaggedWriter group;
    group.PutBool(88, true);
    f.Executor().replies[115] = group.ToByteArray();  // 14 has no reply: its error is ignored
    RowDouble row;
    row.Set(fID, 40.0);
    row.Set(fLogin, std::string("Иван"));
    row.Set(fGroup, 20.0);
    row.Set(fSettings, Settings());
    row.Set(fFIO, std::string("Из таблицы"));
    TUser user;
    user.Init(0, f.kernel.Get(), false);
    user.LoadFromTable(f.desc.Get(), &row, false, {});
    const TUserData& d = user.Data();
    EXPECT_EQ(d.node_id, 40);
    EXPECT_EQ(d.login, "Иван");
    EXPECT_EQ(d.parentGroup, 20);
    EXPECT_TRUE(d.m_locked);                      // Locked is null
    EXPECT_EQ(d.m_fio, "Из таблицы");             // the bound field, not the blob's text
    EXPECT_EQ(d.mUIScale, 2.0);                   // the blob's scale
    EXPECT_TRUE(d._userInterface.savePerRecord);  // from the group
    EXPECT_EQ(user.Modified(), umEverythingButPassword);
    ASSERT_EQ(f.Executor().sent.size(), 2u);
    EXPECT_EQ(f.Executor().sent[0].code, 14u);
    EXPECT_EQ(f.Executor().sent[0].node, 20);
    EXPECT_EQ(f.Executor().sent[1].code, 115u);
    EXPECT_EQ(f.Executor().sent[1].body, (std::vector<uint8_t>{3, 0}));
}

TEST(UserFromTable, LockedByTheRowsValue) {
    struct Case {
        std::optional<double> locked;
        bool expected;
    };
    const Case cases[] = {{std::nullopt, true}, {0.0, false}, {1.0, true}};
    for (const Case& c : cases) {
        Fixture f;
        RowDouble row;
        row.Set(fID, 40.0);
        row.Set(fLogin, std::string("u"));
        if (c.locked) row.Set(fLocked, *c.locked);
        TUser user;
        user.Init(0, f.kernel.Get(), false);
        user.LoadFromTable(f.desc.Get(), &row, false, {});
        EXPECT_EQ(user.Locked(), c.expected);
        // No Settings: no inheritance to ask about, only the group's constants.
        EXPECT_EQ(f.Executor().sent.size(), 1u);
    }
}

TEST(UserToTable, ACopyLeavesLoginAndGroupAndRestoresTheMarks) {
    Fixture f;
    f.Executor().replies[539] = {};
    TUser user;
    user.Init(40, f.kernel.Get(), false);
    user.SetLocked(true);
    user.SetFIO("Копия");
    const int32_t marks = user.Modified();
    RowDouble target;
    target.Set(fID, 41.0);
    target.Set(fLogin, std::string("keep"));
    target.Set(fGroup, 21.0);
    user.StoreCopyToTable(f.desc.Get(), &target);
    EXPECT_EQ(target.Get<std::string>(fLogin), "keep");
    EXPECT_EQ(target.Get<double>(fGroup), 21);
    EXPECT_EQ(target.Get<double>(fLocked), 1);
    EXPECT_EQ(target.Get<std::string>(fFIO), "Копия");
    // The whole user went into Settings (every mark but the password's).
    TUser back;
    TMemoryTaggedReader reader(target.Get<std::vector<uint8_t>>(fSettings));
    back.v2_LoadFrom(reader);
    EXPECT_TRUE(back.Data().m_locked);
    EXPECT_EQ(user.Modified(), marks);
    EXPECT_EQ(user.UserRow(), nullptr);
    ASSERT_EQ(f.Executor().sent.size(), 1u);
    EXPECT_EQ(f.Executor().sent[0].code, 539u);
    EXPECT_EQ(user.NodeID(), 41);  // the row's id
}

TEST(UserToTable, ARefusalStillUnbindsAndRestores) {
    Fixture f;  // 539 fails
    TUser user;
    user.Init(40, f.kernel.Get(), false);
    const int32_t marks = user.Modified();
    RowDouble target;
    target.Set(fID, 41.0);
    EXPECT_THROW(user.StoreCopyToTable(f.desc.Get(), &target), EInterfaceError);
    EXPECT_EQ(user.Modified(), marks);
    EXPECT_EQ(user.UserRow(), nullptr);
    EXPECT_TRUE(target.IsNull(fSettings - 1));
    // Unbound again: the next store goes by request 4.
    f.Executor().replies[4] = {};
    user.Store();
    EXPECT_EQ(f.Executor().sent.back().code, 4u);
}

}  // namespace
}  // namespace kiv
