// The table descriptions in a kva database's server settings node, written by the administrator
// beside the password rules and read back through the real network library by every user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../agent/KvaProcess.h"
#include "../../../kiv/KvaSession.h"
#include "../../KernelDouble.h"
#include "../../SessionDouble.h"
#include "rtl/core/users/Users.h"
#include "rtl/core/users/UsersTbl.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

class KernelOverSession : public test::TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
};

// The real node storage, asked for another node in place of node 2.
class RedirectedStorage : public test::NodesStorageDouble {
public:
    ComPtr<INodesStorage> real;
    double instead = 0;
    bool GetContent(double, int64_t& stamp, std::vector<uint8_t>& bytes, IError** error,
                    uint32_t& checksum) noexcept override {
        return real->GetContent(instead, stamp, bytes, error, checksum);
    }
};

template <class D>
std::vector<uint8_t> Stored(D& desc) {
    TMemoryTaggedWriter writer;
    desc.StoreAs(1, writer);
    return writer.ToByteArray();
}

struct Descriptions {
    ComPtr<TUsersTableDesc> users{new TUsersTableDesc};
    ComPtr<TRolesTableDesc> roles{new TRolesTableDesc};
    ComPtr<TReceivingNodesTableDesc> receiving{new TReceivingNodesTableDesc};
    ComPtr<TReplicationChannelsTableDesc> channels{new TReplicationChannelsTableDesc};

    void LoadFromNode(IKivoraKernel* kernel) {
        users->LoadFromNode(kernel);
        roles->LoadFromNode(kernel);
        receiving->LoadFromNode(kernel);
        channels->LoadFromNode(kernel);
    }
    std::vector<std::vector<uint8_t>> Forms() {
        return {Stored(*users), Stored(*roles), Stored(*receiving), Stored(*channels)};
    }
};

Descriptions Filled() {
    Descriptions d;
    d.users->_usersTable = 701;
    d.users->_id = 1;
    d.users->_login = 2;
    d.users->_isValid = 3;
    d.users->_serverManagedEndDate = 4;
    d.users->_useUsersTable = true;
    d.roles->_rolesTable = 702;
    d.roles->_userId = 5;
    d.roles->_roleId = 6;
    d.roles->_useRolesTable = true;
    d.receiving->_receivingNodesTable = 703;
    d.receiving->_receivingNodeId = 7;
    d.receiving->_caption = 8;
    d.receiving->_reseivingUser = 9;
    d.channels->_replicationChannelsTable = 704;
    d.channels->_channelId = 10;
    d.channels->_reverseReceivingNode = 11;
    d.channels->_remotePassword = 12;
    return d;
}

class UsersTableDescAgainstKva : public test::KvaSuite {
protected:
    static ComPtr<KernelOverSession> Login(const char* user, const char* password) {
        ComPtr<KernelOverSession> kernel(new KernelOverSession);
        kernel->session = KvaSuite::Login(user, password);
        return kernel;
    }
    static ComPtr<KernelOverSession> Admin() { return Login("admin", kva::test::kAdminPassword); }
    static ComPtr<KernelOverSession> User() { return Login("user", kva::test::kUserPassword); }

    // Node 2 as the administrator writes it: the password rules, then whatever follows.
    static void WriteNode2(IKivoraKernel* admin, Descriptions* descriptions) {
        TMemoryTaggedWriter writer;
        writer.PutInt(2, 6);
        writer.PutSet(4, 0);
        writer.PutAnsi(9, "");
        if (descriptions) {
            descriptions->users->StoreAs(kUsersTableDescTag, writer);
            descriptions->roles->StoreAs(kRolesTableDescTag, writer);
            descriptions->receiving->StoreAs(kReceivingNodesTableDescTag, writer);
            descriptions->channels->StoreAs(kReplicationChannelsTableDescTag, writer);
        }
        const std::vector<uint8_t> content = writer.ToByteArray();
        ComPtr<INodesStorage> storage;
        admin->GetKivoraSession()->GetNodesStorage(storage.Put());
        int64_t stamp = 0;
        uint32_t checksum = 0;
        std::vector<uint8_t> current;
        ComPtr<IError> error;
        storage->GetContent(kServerSettingsNode, stamp, current, error.Put(), checksum);
        CheckError(error);
        ASSERT_TRUE(storage->SetContent(kServerSettingsNode, stamp, content.data(),
                                        static_cast<uint32_t>(content.size()), error.Put()));
        CheckError(error);
    }
};

TEST_F(UsersTableDescAgainstKva, WrittenByTheAdministratorReadByEveryUser) {
    Descriptions written = Filled();
    {
        const auto admin = Admin();
        ASSERT_TRUE(admin->session);
        WriteNode2(admin.Get(), &written);
        Descriptions read;
        read.LoadFromNode(admin.Get());
        EXPECT_EQ(read.Forms(), written.Forms());
        admin->session->Close();
    }
    const auto user = User();
    ASSERT_TRUE(user->session);
    Descriptions read;
    read.LoadFromNode(user.Get());
    EXPECT_EQ(read.Forms(), written.Forms());
    EXPECT_EQ(read.users->_isValid, 3);
    EXPECT_TRUE(read.roles->_useRolesTable);
    // The password rules beside them stay readable.
    TServerProps props;
    ServerProps(user->session.Get(), props);
    EXPECT_EQ(props.limit, 6);
    user->session->Close();
}

TEST_F(UsersTableDescAgainstKva, ANodeWithoutTheTagsLeavesTheDescriptionsAsTheyAre) {
    const auto admin = Admin();
    ASSERT_TRUE(admin->session);
    WriteNode2(admin.Get(), nullptr);
    Descriptions kept = Filled();
    const auto before = kept.Forms();
    kept.LoadFromNode(admin.Get());
    EXPECT_EQ(kept.Forms(), before);
    admin->session->Close();
}

TEST_F(UsersTableDescAgainstKva, TheServersErrorOfAnUnreadableNodeIsRaised) {
    const auto user = User();
    ASSERT_TRUE(user->session);
    ComPtr<RedirectedStorage> storage(new RedirectedStorage);
    user->session->GetNodesStorage(storage->real.Put());
    storage->instead = 31;  // the administrator's own settings
    ComPtr<test::TStorageSession> session(new test::TStorageSession);
    session->real = user->session;
    session->storage = storage;
    ComPtr<KernelOverSession> kernel(new KernelOverSession);
    kernel->session = session;
    ComPtr<TUsersTableDesc> users(new TUsersTableDesc);
    users->_usersTable = 9;
    EXPECT_THROW(users->LoadFromNode(kernel.Get()), EInterfaceError);
    EXPECT_EQ(users->_usersTable, 9);
    user->session->Close();
}

}  // namespace
}  // namespace kiv
