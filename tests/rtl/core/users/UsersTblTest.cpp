#include "rtl/core/users/UsersTbl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../../SessionDouble.h"
#include "../../TableMetadataDouble.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;
using test::FactoryDouble;
using test::MetadataDouble;

// Stored items spelt out byte by byte: a short item is its tag, its size and its data.
Bytes Item(uint8_t tag, const Bytes& data = {}) {
    Bytes out = {tag, static_cast<uint8_t>(data.size())};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}
Bytes Int(int32_t v) {
    Bytes out(4);
    std::memcpy(out.data(), &v, 4);
    return out;
}
Bytes Dbl(double v) {
    Bytes out(8);
    std::memcpy(out.data(), &v, 8);
    return out;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The table reference: empty item 1, then item 151 with the id.
Bytes Table(double id) { return Cat({Item(1), Item(151, Dbl(id))}); }
Bytes Pair(int32_t role, int32_t field) { return Cat({Item(2, Int(role)), Item(3, Int(field))}); }
// A block under its tag, as the server settings node holds it.
Bytes Under(uint8_t tag, const Bytes& block) { return Cat({Item(tag), Item(202, block)}); }

template <class D>
Bytes Stored(D& desc, TBinTag tag) {
    TMemoryTaggedWriter writer;
    desc.StoreAs(tag, writer);
    return writer.ToByteArray();
}

template <class D>
ComPtr<D> Loaded(const Bytes& block) {
    ComPtr<D> desc(new D);
    TMemoryTaggedReader reader(block.data(), block.size());
    desc->Load(reader);
    return desc;
}

TEST(UsersTableDesc, StoredFormsInTheirPairOrders) {
    ComPtr<TUsersTableDesc> users(new TUsersTableDesc);
    users->_usersTable = 1001;
    users->_id = 11;
    users->_login = 12;
    users->_icon = 18;     // role 7
    users->_isValid = 17;  // role 6: before the icon, whatever the declaration order
    users->_serverManagedEndDate = 32;
    users->_useUsersTable = true;
    const Bytes usersBlock =
        Cat({Table(1001), Pair(0, 11), Pair(1, 12), Pair(6, 17), Pair(7, 18), Pair(21, 32), Item(4, {1})});

    ComPtr<TRolesTableDesc> roles(new TRolesTableDesc);
    roles->_rolesTable = 2002;
    roles->_userId = 5;
    roles->_roleId = 6;
    const Bytes rolesBlock = Cat({Table(2002), Pair(0, 5), Pair(1, 6), Item(4, {0})});

    ComPtr<TReceivingNodesTableDesc> receiving(new TReceivingNodesTableDesc);
    receiving->_receivingNodesTable = 3003;
    receiving->_receivingNodeId = 7;
    receiving->_caption = 8;
    receiving->_reseivingUser = 9;
    const Bytes receivingBlock = Cat({Table(3003), Pair(0, 7), Pair(2, 9), Pair(1, 8)});

    ComPtr<TReplicationChannelsTableDesc> channels(new TReplicationChannelsTableDesc);
    channels->_replicationChannelsTable = 4004;
    channels->_channelId = 20;
    channels->_caption = 21;
    channels->_receivingNode = 22;
    channels->_reverseReceivingNode = 23;
    channels->_remoteServer = 24;
    channels->_remoteAgent = 25;
    channels->_remoteLogin = 26;
    channels->_remotePassword = 27;
    const Bytes channelsBlock = Cat({Table(4004), Pair(0, 20), Pair(2, 22), Pair(3, 23), Pair(1, 21), Pair(4, 24),
                                     Pair(5, 25), Pair(6, 26), Pair(7, 27)});

    EXPECT_EQ(Stored(*users, 12), Under(12, usersBlock));
    EXPECT_EQ(Stored(*roles, 26), Under(26, rolesBlock));
    EXPECT_EQ(Stored(*receiving, 29), Under(29, receivingBlock));
    EXPECT_EQ(Stored(*channels, 30), Under(30, channelsBlock));

    // Read back, every field lands where it was.
    const auto u = Loaded<TUsersTableDesc>(usersBlock);
    EXPECT_EQ(u->_usersTable, 1001);
    EXPECT_EQ(u->_isValid, 17);
    EXPECT_EQ(u->_icon, 18);
    EXPECT_TRUE(u->_useUsersTable);
    EXPECT_EQ(Stored(*u, 12), Under(12, usersBlock));
    EXPECT_EQ(Stored(*Loaded<TRolesTableDesc>(rolesBlock), 26), Under(26, rolesBlock));
    const auto r = Loaded<TReceivingNodesTableDesc>(receivingBlock);
    EXPECT_EQ(r->_caption, 8);
    EXPECT_EQ(r->_reseivingUser, 9);
    EXPECT_EQ(Stored(*r, 29), Under(29, receivingBlock));
    EXPECT_EQ(Stored(*Loaded<TReplicationChannelsTableDesc>(channelsBlock), 30), Under(30, channelsBlock));
}

TEST(UsersTableDesc, NothingIsStoredWithoutATable) {
    ComPtr<TUsersTableDesc> users(new TUsersTableDesc);
    users->_id = 11;
    users->_useUsersTable = true;
    EXPECT_TRUE(Stored(*users, 12).empty());
    ComPtr<TReceivingNodesTableDesc> receiving(new TReceivingNodesTableDesc);
    receiving->_caption = 3;
    EXPECT_TRUE(Stored(*receiving, 29).empty());
}

TEST(UsersTableDesc, DamagedStoredFormsRaiseTheReadersErrors) {
    const Bytes damaged[] = {
        Cat({Table(1001), Item(2, Int(1)), Item(4, {1})}),     // a pair 2 without 3
        Cat({Table(1001), Item(2, Int(1))}),                   // ... at the very end
        Cat({Table(1001), Item(2, Int(1)), Item(3, {1, 2})}),  // a field id of the wrong size
        Cat({Table(1001), Item(2, {1})}),                      // a role number of the wrong size
        Cat({Item(1), Item(3, Int(5))}),                       // no table id after item 1
        Cat({Table(1001), Item(4, {1, 0})}),                   // a flag of the wrong size
    };
    for (const Bytes& block : damaged) EXPECT_THROW(Loaded<TUsersTableDesc>(block), TaggedReaderException);
}

TEST(UsersTableDesc, RoleNumbersOutsideTheEnumerationAndOtherItemsAreSkipped) {
    const auto users = Loaded<TUsersTableDesc>(
        Cat({Pair(22, 5), Pair(-1, 6), Item(9, Int(7)), Pair(1, 12), Table(1001), Item(4, {1})}));
    EXPECT_EQ(users->_usersTable, 1001);
    EXPECT_EQ(users->_login, 12);
    EXPECT_EQ(users->_id, 0);
    EXPECT_EQ(users->_serverManagedEndDate, 0);
    const auto roles = Loaded<TRolesTableDesc>(Cat({Pair(2, 5), Pair(0, 3), Item(4, {1})}));
    EXPECT_EQ(roles->_userId, 3);
    EXPECT_EQ(roles->_roleId, 0);
    EXPECT_TRUE(roles->_useRolesTable);
    // The flag belongs to the users and roles only.
    EXPECT_EQ(Stored(*Loaded<TReceivingNodesTableDesc>(Cat({Table(3), Item(4, {1})})), 29), Under(29, Table(3)));
}

TEST(UsersTableDesc, SupportedDataTypesByRoleName) {
    std::vector<int32_t> types = {99};
    ComPtr<TUsersTableDesc> users(new TUsersTableDesc);
    users->GetSupportedDataTypes("Icon", types);
    EXPECT_EQ(types, (std::vector<int32_t>{1, 2}));
    users->GetSupportedDataTypes("Unknown", types);
    EXPECT_EQ(types, (std::vector<int32_t>{1, 2}));
    users->GetSupportedDataTypes("icon", types);  // names as they stand
    EXPECT_EQ(types, (std::vector<int32_t>{1, 2}));
    users->GetSupportedDataTypes("ServerManagedEndDate", types);
    EXPECT_EQ(types, (std::vector<int32_t>{4}));
    users->GetSupportedDataTypes("Id", types);
    EXPECT_EQ(types, (std::vector<int32_t>{-1, 2, 6, 10}));
    ComPtr<TRolesTableDesc> roles(new TRolesTableDesc);
    roles->GetSupportedDataTypes("RoleId", types);
    EXPECT_EQ(types, (std::vector<int32_t>{10}));
    ComPtr<TReceivingNodesTableDesc> receiving(new TReceivingNodesTableDesc);
    receiving->GetSupportedDataTypes("Caption", types);
    EXPECT_EQ(types, (std::vector<int32_t>{3}));
    receiving->GetSupportedDataTypes("RecivingNodesId", types);
    EXPECT_EQ(types, (std::vector<int32_t>{-1, 2, 6, 10}));
    ComPtr<TReplicationChannelsTableDesc> channels(new TReplicationChannelsTableDesc);
    channels->GetSupportedDataTypes("RemotePassword", types);
    EXPECT_EQ(types, (std::vector<int32_t>{3}));
    channels->GetSupportedDataTypes("RecivingNodeReplication", types);
    EXPECT_EQ(types, (std::vector<int32_t>{-1, 2, 6, 10}));
}

// ---------------------------------------------------------------------------------------------
// The check against the table's metadata

// A kernel with the "table_metadata" component over one table of users, 5001 "Пользователи",
// whose fields 1 to 5 fit the required roles.
struct TableFixture {
    ComPtr<test::KernelWithSession> kernel{new test::KernelWithSession};
    ComPtr<FactoryDouble> factory{new FactoryDouble};
    MetadataDouble* table = new MetadataDouble;

    TableFixture() {
        table->name = "Пользователи";
        table->id = 5001;
        table->Add(1, "ID", 6, true);
        table->Add(2, "LOGIN", 3);
        table->Add(3, "GRP", 10);
        table->Add(4, "SETTINGS", 8);
        table->Add(5, "LOCKED", 7);
        table->Add(6, "FIO", 3);
        table->Add(13, "LOGIN_W", 13);
        factory->tables[5001] = table;
        kernel->components["table_metadata"] = ComPtr<IUnknown>(static_cast<ITableFactory*>(factory.Get()));
    }
    static ComPtr<TUsersTableDesc> Users() {
        ComPtr<TUsersTableDesc> users(new TUsersTableDesc);
        users->_usersTable = 5001;
        users->_id = 1;
        users->_login = 2;
        users->_group = 3;
        users->_settings = 4;
        users->_locked = 5;
        return users;
    }
};

template <class D>
std::string CheckMessage(D& desc, IKivoraKernel* kernel) {
    try {
        EXPECT_TRUE(desc.CheckTable(kernel));
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

TEST(UsersTableDesc, CheckTableAgainstTheTablesMetadata) {
    const std::string where = " (таблица: Пользователи[5001])";
    struct Case {
        const char* what;
        void (*change)(TUsersTableDesc&, MetadataDouble&);
        std::string message;
        std::vector<int32_t> asked;
    };
    const Case cases[] = {
        {"fit; optional roles not bound are not looked up",
         [](TUsersTableDesc&, MetadataDouble&) {},
         "",
         {1, 2, 3, 4, 5}},
        {"a key of type -1",
         [](TUsersTableDesc&, MetadataDouble& m) { m.Add(1, "ID", -1, false); },
         "",
         {1, 2, 3, 4, 5}},
        {"a Unicode login",
         [](TUsersTableDesc& d, MetadataDouble&) { d._login = 13; },
         "Поле LOGIN_W(Имя) таблицы пользователей имеет неверный тип" + where,
         {1, 13}},
        {"a missing field",
         [](TUsersTableDesc& d, MetadataDouble&) { d._settings = 99; },
         "В сруктуре таблицы пользователей не найдено поле Настройки" + where,
         {1, 2, 3, 99}},
        {"a required role not bound",
         [](TUsersTableDesc& d, MetadataDouble&) { d._group = 0; },
         "В таблице пользователей не настроено поле Группа" + where,
         {1, 2}},
        {"the first failing role wins",
         [](TUsersTableDesc& d, MetadataDouble&) {
             d._login = 13;
             d._group = 0;
         },
         "Поле LOGIN_W(Имя) таблицы пользователей имеет неверный тип" + where,
         {1, 13}},
        {"a bound optional role is checked",
         [](TUsersTableDesc& d, MetadataDouble&) { d._icon = 6; },
         "Поле FIO(Рисунок) таблицы пользователей имеет неверный тип" + where,
         {1, 2, 3, 4, 5, 6}},
        {"roles that are not checked",
         [](TUsersTableDesc& d, MetadataDouble&) {
             d._isValid = 77;
             d._serverManaged = 78;
             d._serverManagedEndDate = 79;
         },
         "",
         {1, 2, 3, 4, 5}},
        {"the table's own name and id, whole",
         [](TUsersTableDesc& d, MetadataDouble& m) {
             m.name = "Сотрудники";
             m.id = 123456789012345;
             d._login = 99;
         },
         "В сруктуре таблицы пользователей не найдено поле Имя (таблица: Сотрудники[123456789012345])",
         {1, 99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableFixture f;
        auto users = TableFixture::Users();
        c.change(*users, *f.table);
        EXPECT_EQ(CheckMessage(*users, f.kernel.Get()), c.message);
        EXPECT_EQ(f.table->asked, c.asked);
    }
}

TEST(UsersTableDesc, TheKeyFlagComesFromTheIdField) {
    for (bool key : {true, false}) {
        TableFixture f;
        f.table->Add(1, "ID", 2, key);
        auto users = TableFixture::Users();
        users->_idIsPrimaryKey = !key;
        EXPECT_TRUE(users->CheckTable(f.kernel.Get()));
        EXPECT_EQ(users->_idIsPrimaryKey, key);
    }
}

TEST(UsersTableDesc, NoTableNoCheck) {
    TableFixture f;
    auto users = TableFixture::Users();
    users->_usersTable = 0;
    EXPECT_FALSE(users->CheckTable(f.kernel.Get()));
    EXPECT_EQ(f.factory->asked, 0);
}

TEST(UsersTableDesc, AKernelWithoutTheComponentRaisesItsErrorAndNothingIsRead) {
    struct KernelWithoutComponents : test::TKernelDouble {
        void GetComponent(const std::string& name, const GUID&, void** out) override {
            *out = nullptr;
            throw EKernelError("Модуль для компонента " + name + " не описан");
        }
    };
    ComPtr<KernelWithoutComponents> kernel(new KernelWithoutComponents);
    auto users = TableFixture::Users();
    try {
        users->CheckTable(kernel.Get());
        ADD_FAILURE() << "checked without metadata";
    } catch (const EKernelError& e) {
        EXPECT_EQ(e.Message(), "Модуль для компонента table_metadata не описан");
    }
    // A kernel that answers nil without an error: the check cannot be made.
    ComPtr<test::TKernelDouble> silent(new test::TKernelDouble);
    EXPECT_THROW(users->CheckTable(silent.Get()), EAssertionFailed);
}

TEST(UsersTableDesc, ATableWithoutMetadataHasNoFields) {
    TableFixture f;
    auto users = TableFixture::Users();
    users->_usersTable = 7;
    EXPECT_EQ(CheckMessage(*users, f.kernel.Get()),
              "В сруктуре таблицы пользователей не найдено поле ID (таблица: [7])");
}

TEST(UsersTableDesc, TheOtherDescriptionsCheckInTheirOrders) {
    TableFixture f;
    f.table->name = "Т";
    const std::string where = " (таблица: Т[5001])";

    ComPtr<TRolesTableDesc> roles(new TRolesTableDesc);
    roles->_rolesTable = 5001;
    roles->_roleId = 3;
    EXPECT_EQ(CheckMessage(*roles, f.kernel.Get()),
              "В таблице ролей пользователей не настроено поле Пользователь" + where);
    roles->_userId = 1;
    EXPECT_EQ(CheckMessage(*roles, f.kernel.Get()), "");
    roles->_roleId = 2;
    EXPECT_EQ(CheckMessage(*roles, f.kernel.Get()),
              "Поле LOGIN(Роль) таблицы ролей пользователей имеет неверный тип" + where);
    roles->_roleId = 98;
    EXPECT_EQ(CheckMessage(*roles, f.kernel.Get()),
              "В сруктуре таблицы ролей пользователей не найдено поле Роль" + where);

    ComPtr<TReceivingNodesTableDesc> receiving(new TReceivingNodesTableDesc);
    receiving->_receivingNodesTable = 5001;
    receiving->_reseivingUser = 1;
    EXPECT_EQ(CheckMessage(*receiving, f.kernel.Get()), "В таблице узлов приема не настроено поле Заголовок" + where);
    receiving->_caption = 2;
    receiving->_reseivingUser = 2;  // a string cannot hold a user
    EXPECT_EQ(CheckMessage(*receiving, f.kernel.Get()),
              "Поле LOGIN(Принимающий пользователь) таблицы узлов приема имеет неверный тип" + where);
    receiving->_reseivingUser = 1;
    receiving->_receivingNodeId = 99;  // not checked
    EXPECT_EQ(CheckMessage(*receiving, f.kernel.Get()), "");

    ComPtr<TReplicationChannelsTableDesc> channels(new TReplicationChannelsTableDesc);
    channels->_replicationChannelsTable = 5001;
    channels->_receivingNode = 1;
    EXPECT_EQ(CheckMessage(*channels, f.kernel.Get()),
              "В таблице каналов репликации не настроено поле Заголовок" + where);
    channels->_caption = 2;
    channels->_remoteServer = 2;
    EXPECT_EQ(CheckMessage(*channels, f.kernel.Get()),
              "В таблице каналов репликации не настроено поле Обратный узел приема" + where);
    channels->_reverseReceivingNode = 1;
    channels->_remoteAgent = 2;
    channels->_remoteLogin = 2;
    channels->_remotePassword = 97;
    EXPECT_EQ(CheckMessage(*channels, f.kernel.Get()),
              "В структуре таблицы каналов репликации не найдено поле Удаленный пароль" + where);
    channels->_remotePassword = 2;
    EXPECT_EQ(CheckMessage(*channels, f.kernel.Get()), "");
}

// ---------------------------------------------------------------------------------------------
// Column indexes of a row

class RowDouble : public TTableRowFields {
public:
    double table = 0;
    std::map<int32_t, int32_t> columns;  // field id -> index
    int metadataFetches = 0;

    double GetTableID() override { return table; }
    std::function<int32_t(int32_t)> GetMetadata() override {
        ++metadataFetches;
        return [this](int32_t fieldId) {
            auto it = columns.find(fieldId);
            return it == columns.end() ? -2 : it->second;
        };
    }
};

TEST(UsersTableDesc, ResolveGivesTheColumnOfEveryRoleByNumber) {
    RowDouble row;
    row.table = 5001;
    row.columns = {{1, 0}, {2, 4}, {17, 9}, {40, 2}};
    auto users = TableFixture::Users();
    users->_group = users->_settings = users->_locked = 0;
    users->_isValid = 17;
    users->_startWebNode = 40;
    std::vector<int32_t> expected(22, -1);
    expected[utfID] = 0;
    expected[utfLogin] = 4;
    expected[utfIsValid] = 9;
    expected[utfStartWebNode] = 2;
    EXPECT_EQ(users->Resolve(row), expected);
    EXPECT_EQ(row.metadataFetches, 1);

    ComPtr<TRolesTableDesc> roles(new TRolesTableDesc);
    roles->_rolesTable = 5001;
    EXPECT_EQ(roles->Resolve(row), (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(row.metadataFetches, 1) << "nothing bound, nothing fetched";
    roles->_roleId = 2;
    EXPECT_EQ(roles->Resolve(row), (std::vector<int32_t>{-1, 4}));

    ComPtr<TReceivingNodesTableDesc> receiving(new TReceivingNodesTableDesc);
    receiving->_receivingNodesTable = 5001;
    receiving->_reseivingUser = 1;
    EXPECT_EQ(receiving->Resolve(row), (std::vector<int32_t>{-1, -1, 0}));

    ComPtr<TReplicationChannelsTableDesc> channels(new TReplicationChannelsTableDesc);
    channels->_replicationChannelsTable = 5001;
    channels->_remotePassword = 40;
    channels->_caption = 3;  // not in the row
    EXPECT_EQ(channels->Resolve(row), (std::vector<int32_t>{-1, -2, -1, -1, -1, -1, -1, 2}));
}

TEST(UsersTableDesc, ResolveOnARowOfAnotherTableAsserts) {
    RowDouble row;
    row.table = 5002;
    auto users = TableFixture::Users();
    EXPECT_THROW(users->Resolve(row), EAssertionFailed);
    EXPECT_EQ(row.metadataFetches, 0);
}

// ---------------------------------------------------------------------------------------------
// The server settings node

TEST(UsersTableDesc, LoadFromNodeTakesTheFirstBlockUnderTheTag) {
    ComPtr<test::KernelWithSession> kernel(new test::KernelWithSession);
    kernel->session->storage->content = Cat({Item(2, Int(8)), Under(12, Cat({Table(1001), Pair(1, 12)})),
                                             Under(26, Cat({Table(2002), Pair(0, 5)})), Under(12, Cat({Table(1002)}))});
    ComPtr<TUsersTableDesc> users(new TUsersTableDesc);
    users->LoadFromNode(kernel.Get());
    EXPECT_EQ(users->_usersTable, 1001);
    EXPECT_EQ(users->_login, 12);
    ComPtr<TRolesTableDesc> roles(new TRolesTableDesc);
    roles->LoadFromNode(kernel.Get());
    EXPECT_EQ(roles->_rolesTable, 2002);
    EXPECT_EQ(roles->_userId, 5);

    // Without its tag a description stays as it was.
    ComPtr<TReceivingNodesTableDesc> receiving(new TReceivingNodesTableDesc);
    receiving->_receivingNodesTable = 9;
    receiving->LoadFromNode(kernel.Get());
    EXPECT_EQ(receiving->_receivingNodesTable, 9);

    kernel->session->storage->fail = true;
    EXPECT_THROW(users->LoadFromNode(kernel.Get()), EInterfaceError);
}

}  // namespace
}  // namespace kiv
