// Which field of an ordinary data table plays which role when a server keeps its users, their
// roles, the receiving nodes of replication or the replication channels in such tables: one
// description per kind of table, holding the table's node id and the field id bound to each role
// (0: not bound). A description is kept in the server settings node 2 under its own tag, checked
// against the table's metadata before use, and resolves a row's column indexes by role.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

// The roles by number: the number is what the stored form and Resolve use.
enum TUsersTableField : uint8_t {
    utfID,
    utfLogin,
    utfGroup,
    utfSettings,
    utfLocked,
    utfFIO,
    utfIsValid,
    utfIcon,
    utfPhone,
    utfEmail,
    utfCardID,
    utfDeleted,
    utfServiceAccount,
    utfActiveDirectory,
    utfInheritedStartup,
    utfRootNode,
    utfStartNode,
    utfStartAction,
    utfStartScript,
    utfStartWebNode,
    utfServerManaged,
    utfServerManagedEndDate
};
enum TRolesTableField : uint8_t { rtfUserID, rtfRoleID };
enum TReceivingNodesTableField : uint8_t { rntdReceivingNode, rntdCaption, rntdReceivingUser };
enum TReplicationChannelsTableField : uint8_t {
    rctdChannelId,
    rctdCaption,
    rctdReceivingNode,
    rctdReverseReceivingNode,
    rctdRemoteServer,
    rctdRemoteAgent,
    rctdRemoteLogin,
    rctdRemotePassword
};

// The descriptions' tags in the server settings node.
inline constexpr TBinTag kUsersTableDescTag = 12;
inline constexpr TBinTag kRolesTableDescTag = 26;
inline constexpr TBinTag kReceivingNodesTableDescTag = 29;
inline constexpr TBinTag kReplicationChannelsTableDescTag = 30;

// What Resolve reads of a data row: the id of its table, and its field metadata as the column
// index of a field id (asked for once per Resolve, when the first bound role needs it).
class TTableRowFields {
public:
    virtual ~TTableRowFields() = default;
    virtual double GetTableID() = 0;
    virtual std::function<int32_t(int32_t fieldId)> GetMetadata() = 0;
};

class TServerTableDesc : public TInterfacedObject {
public:
    // Reads the stored form from a reader at the block's first item. Raises the reader's tag error
    // for a role number without its field id right after it, and its size error for an item of
    // the wrong size; a role number outside the enumeration is skipped.
    virtual void Load(TTaggedReader& reader) = 0;
    // Reads the description from the server settings node; the base has none to read.
    virtual void LoadFromNode(IKivoraKernel* kernel);

protected:
    // Loads the block under the first item of that tag in node 2; without one the description
    // stays as it is. Raises the node storage's error.
    void LoadFromServerNode(IKivoraKernel* kernel, TBinTag tag);
    // A bound role as item 2 with its number and item 3 with the field id; nothing for 0.
    static void PutField(TUsersTableField role, int32_t fieldId, TTaggedWriter& writer);
    static void PutField(TRolesTableField role, int32_t fieldId, TTaggedWriter& writer);
    static void PutField(TReceivingNodesTableField role, int32_t fieldId, TTaggedWriter& writer);
    static void PutField(TReplicationChannelsTableField role, int32_t fieldId, TTaggedWriter& writer);

    // What the four descriptions share: reading, writing, checking and resolving by role table.
    struct TOps;
};

// The operations of each description over its own table of roles.
template <class D>
class TTableDesc : public TServerTableDesc {
public:
    void Load(TTaggedReader& reader) override;
    void LoadFromNode(IKivoraKernel* kernel) override;
    // An empty item with the tag, then the block as a 202 item; nothing for a table id of 0.
    void StoreAs(TBinTag tag, TTaggedWriter& writer);
    // False for a table id of 0. Else checks the roles against the table's metadata of the kernel
    // component "table_metadata" (a kernel without it raises its own error) and answers true, or
    // raises Exception naming the first failing role.
    bool CheckTable(IKivoraKernel* kernel);
    // The field types the role of that name allows; an unknown name leaves dataTypes as they are.
    void GetSupportedDataTypes(std::string_view propName, std::vector<int32_t>& dataTypes) const;
    // The column index of every role by number, -1 for one not bound; asserts on a row of another
    // table.
    std::vector<int32_t> Resolve(TTableRowFields& row);
};

class TUsersTableDesc : public TTableDesc<TUsersTableDesc> {
public:
    double _usersTable = 0;
    int32_t _id = 0, _login = 0, _group = 0, _settings = 0, _locked = 0, _FIO = 0, _icon = 0, _phone = 0, _email = 0,
            _isValid = 0, _cardId = 0, _deleted = 0, _serviceAccount = 0, _activeDirectory = 0, _inheritedStartup = 0,
            _rootNode = 0, _startNode = 0, _startAction = 0, _startScript = 0, _startWebNode = 0, _serverManaged = 0,
            _serverManagedEndDate = 0;
    bool _useUsersTable = false;
    bool _idIsPrimaryKey = false;  // set by CheckTable from the ID field
};

class TRolesTableDesc : public TTableDesc<TRolesTableDesc> {
public:
    double _rolesTable = 0;
    int32_t _userId = 0, _roleId = 0;
    bool _useRolesTable = false;
};

class TReceivingNodesTableDesc : public TTableDesc<TReceivingNodesTableDesc> {
public:
    double _receivingNodesTable = 0;
    int32_t _receivingNodeId = 0, _caption = 0, _reseivingUser = 0;
};

class TReplicationChannelsTableDesc : public TTableDesc<TReplicationChannelsTableDesc> {
public:
    double _replicationChannelsTable = 0;
    int32_t _channelId = 0, _caption = 0, _receivingNode = 0, _reverseReceivingNode = 0, _remoteServer = 0,
            _remoteAgent = 0, _remoteLogin = 0, _remotePassword = 0;
};

extern template class TTableDesc<TUsersTableDesc>;
extern template class TTableDesc<TRolesTableDesc>;
extern template class TTableDesc<TReceivingNodesTableDesc>;
extern template class TTableDesc<TReplicationChannelsTableDesc>;

}  // namespace kiv
