// The users model. TUser is one user account or user group of the server as the administration
// dialogs and the kernel see it: loaded by request (in the server's storage generation) or from a
// users-table row, changed through setters that mark which groups of fields changed, and stored
// back in one request with only the changed groups. Every reply is outside input: the readers
// check each item's size and work on a copy of the fields, which the user takes only when the
// whole reply was read, so a broken reply raises and leaves the user as it was.
//
// The server's password rules: ServerProps reads those its connection announced and then the items
// of the server settings node 2, which override the length and may only add options, and
// TPasswordValidator enforces them before a new password is accepted. Every rejection is an
// Exception with the rule's Russian message; the checks run in the order characters, length,
// classes, difference (the last asks the session whether the password is the one it logged in
// with).
#pragma once

#include <QObject>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secret/SecretString.h"
#include "rtl/core/users/UsersTbl.h"
#include "rtl/core/users/sec_utils.h"
#include "rtl/intf/ComBase.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/kernel/core_types.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/collections/Arrays.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/collections/HashTables.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

enum TPasswordOption : uint8_t { poDiffer = 0, poComplex = 1 };
// A set of TPasswordOption in one byte: bit 0 poDiffer, bit 1 poComplex.
struct TPasswordOptions {
    uint8_t bits = 0;
    bool Has(TPasswordOption o) const { return bits & (1u << o); }
    void Add(TPasswordOption o) { bits = static_cast<uint8_t>(bits | (1u << o)); }
};

// The server settings node.
inline constexpr double kServerSettingsNode = 2;

struct TServerProps {
    TPasswordOptions options;
    int32_t limit = 0;  // minimum password length; 0 or below: none
    std::string realm;  // fixed salt of the password hashes (8-bit text); empty: none
};

// The content of node 2; raises the node storage's error (CheckError) when it cannot be read.
std::vector<uint8_t> ServerSettingsContent(IKivoraSession* session);

// Raises the node storage's error (CheckError) when node 2 cannot be read. A session without a
// connection gets the node's rules alone.
void ServerProps(IKivoraSession* session, TServerProps& props);

class TPasswordValidator {
public:
    // Keeps the kernel's session.
    explicit TPasswordValidator(IKivoraKernel* kernel);
    virtual ~TPasswordValidator() = default;
    TPasswordValidator(const TPasswordValidator&) = delete;
    TPasswordValidator& operator=(const TPasswordValidator&) = delete;

    // Reads the login and the rules once.
    void Init();
    // A text password (UTF-8): it must survive the conversion to code page 1251 unchanged, then
    // the 1251 form is checked.
    virtual void Validate(const std::string& newPassword);
    // A password in code page 1251.
    void ValidateAnsi(std::string_view newPassword);
    // Raises when the password is the one the session logged in with. Needs Init and a session
    // that answers IUserSecurity (assertions).
    void ValidateDifferPassword(std::string_view newPassword);

    double UserId() const { return userId_; }
    const std::string& Login() const { return login_; }
    int32_t LengthLimit() const { return lengthLimit_; }
    TPasswordOptions Options() const { return options_; }

private:
    double userId_ = 0;
    std::string login_;
    int32_t lengthLimit_ = 0;
    TPasswordOptions options_;
    ComPtr<IKivoraSession> session_;
    bool initialized_ = false;
};

// ---------------------------------------------------------------------------------------------
// The users model

// One global constant with this user's own value and the groups' (parent) value. Values are the
// house's variants: invalid when unassigned, a std::nullptr_t variant when null, else int32_t,
// double (numbers, dates, record ids) or QString.
struct TConstEntry {
    int32_t id = 0;
    int32_t data_type = 0;
    std::string name;
    std::string caption;
    std::string comment;
    QVariant value;
    double ref_node = 0;
    int32_t ref_field = 0;
    double ref_rec = 0;
    bool ignore = false;
    bool parented = false;
    TDateTimeFunction func = sfNone;
    QVariant prnt_value;
    double prnt_rec = 0;
    bool prnt_ignore = false;
    TDateTimeFunction prnt_func = sfNone;
    double value_sel_ref = 0;
    int32_t value_sel_fld = 0;
    std::vector<uint8_t> associateForm;
    TTableFieldPath displayField;
    TAccessLevel access = alUser;
    bool isNull = false;
    bool prntIsNull = false;
    int32_t formatId = 0;
};
using TConstEntryDynArray = std::vector<TConstEntry>;

// The user's rights, each with its inherited flag.
struct TUserInterface {
    bool savePerRecord = false, inheritedSavePerRecord = false;
    bool canSetupUser = false, inheritedCanSetupUser = false;
    bool canWritePublicFilters = false, inheritedCanWritePublicFilters = false;
    bool simplePopup = false, inheritedSimplePopup = false;
    bool canWritePex = false, inheritedCanWritePex = false;
    bool canUploadPex = false, inheritedCanUploadPex = false;
    bool canViewDataHistory = false, inheritedCanViewDataHistory = false;
    bool canViewMetadataHistory = false, inheritedCanViewMetadataHistory = false;
    bool editNode = false, inheritedEditNode = false;
    bool canCreateAnyNodes = false;
    std::vector<int32_t> canCreateNodeTypes;  // when not any
    bool inheritedCanCreateNodes = false;

    // Every inherited flag to value and every right to its default: user setup, node editing and
    // creating any node granted, the other seven denied; the node types stay.
    void SetAllInherited(bool value);
    bool operator==(const TUserInterface&) const = default;
};

// A login to another database. The password is a secret: wiped when it leaves memory, never
// logged.
struct TDbLoginInfo {
    double node_id = 0;  // the database node
    std::string node_name;
    int32_t node_image = 0;
    std::string login;
    platform::SecretString password;
    std::vector<uint8_t> db_props;  // the database's connection properties
};
using PDbLoginInfo = TDbLoginInfo*;

class TDbLoginList {
public:
    // Asks the kernel for the tree service of "metabase", which names the databases of loaded
    // entries.
    void Init(IKivoraKernel* kernel);
    // A new zeroed entry at the end.
    PDbLoginInfo Add();
    PDbLoginInfo Get(int index);  // asserts the index
    const TDbLoginInfo& Get(int index) const;
    int Count() const { return static_cast<int>(items_.size()); }
    void Clear() { items_.clear(); }
    // Replaces the entries by those of a database-logins block.
    void Load(TTaggedReader& reader);
    void Store(TTaggedWriter& writer) const;
    // All six fields of every entry.
    void Assign(const TDbLoginList& source);
    // One line per entry for logs and dumps, the password as "***".
    std::string DebugText() const;

private:
    std::vector<TDbLoginInfo> items_;
    ComPtr<ITreeManipulator> tree_manipulator;
};

// The bits of TUser's modified set.
enum : int32_t {
    umLogin = 0x1,
    umPassword = 0x2,
    umGroups = 0x4,
    umNeedPassword = 0x8,
    umInheritContent = 0x10,
    umRootNode = 0x20,
    umStartNode = 0x40,
    umStartAction = 0x80,
    umRole = 0x100,
    umConstants = 0x200,
    umPersonal = 0x400,
    umRights = 0x800,
    umDbLogins = 0x1000,
    umServerIPs = 0x2000,
    umLocked = 0x4000,
    umStartScript = 0x8000,
    umSessionLimit = 0x10000,
    umChangePassword = 0x20000,
    umActiveDirectory = 0x40000,
    umServerNames = 0x80000,
    umServiceUser = 0x100000,
    umEverythingButPassword = -9,
};

// The fields of a user that loads and stores carry; copyable, so a load reads into a copy.
struct TUserData {
    MD5Digest hash{};
    MD5Salt salt{};
    std::vector<uint8_t> sha256Hash;
    std::vector<uint8_t> sha256Salt;
    TConstEntryDynArray constants;
    double node_id = 0;
    std::string login;
    std::vector<double> groups;
    bool inherit_content = false;
    double root_node = 0;
    double start_node = 0;
    int32_t start_action = 0;
    double start_script = 0;
    double web_start_node = 0;
    int32_t m_role = 0;
    std::string m_fio, m_subdivision, m_post, m_phone, m_email, mRegisterNumber;
    double mUIScale = 1.0;
    TUserInterface _userInterface;
    bool _newUserInterface = false;
    bool m_locked = false;
    TDbLoginList db_logins;
    std::optional<std::vector<int32_t>> server_ips;        // network byte order
    std::optional<std::vector<std::string>> server_names;  // UTF-8
    bool all_server_ips = false;
    bool inherit_server_ips = false;
    uint8_t single_login = 0;  // 0 or 255
    int32_t possible_login_count = 0;
    uint8_t change_pasword_on_login = 0;
    bool useActiveDirectory = false;
    std::string displayed_pass_hash;
    bool isServiceUser = false;
    bool _hasInheritance = false;
    int64_t _userContentStamp = 0;
    double parentGroup = 0;
};

// What a users-table row answers and takes, by column index (the description's Resolve); texts
// are UTF-8. Stands for the data row of the users table.
class TUsersTableRow : public TTableRowFields {
public:
    virtual bool IsNull(int32_t column) = 0;
    virtual double GetDouble(int32_t column) = 0;
    virtual std::string GetText(int32_t column) = 0;
    // The raw bytes of a blob field; raises the row's error when they cannot be read.
    virtual std::vector<uint8_t> GetBytes(int32_t column) = 0;
    virtual void SetNull(int32_t column) = 0;
    virtual void SetDouble(int32_t column, double value) = 0;
    virtual void SetInt(int32_t column, int32_t value) = 0;
    virtual void SetText(int32_t column, const std::string& value) = 0;
    virtual void SetBytes(int32_t column, const std::vector<uint8_t>& value) = 0;
};

class TUser : public QObject {
public:
    // Owned by owner (may be nil); the groups are empty and every right inherited at its default.
    explicit TUser(QObject* owner = nullptr);
    // Reports references left (AssertNoRefs).
    ~TUser() override;

    // Construction and loading
    void Init(double node_id, IKivoraKernel* kernel, bool as_group);
    // A user just created on the server; asserts that no node id is set yet.
    void InitCreated(double node_id, const std::string& login);
    void InitNew();
    void CreateEmptyUser();
    // -1: no entry id. Raises the server's error (CheckError) and the readers' errors; the user
    // keeps its fields then.
    void Load(double entry_id = -1);
    void LoadFromTable(TUsersTableDesc* usersTable, TUsersTableRow* row, bool useRolesTable,
                       const std::vector<double>& roles);
    void SetTable(TUsersTableDesc* usersTable, bool useRolesTable);
    // Nothing when a row is bound already; asserts a bound table.
    void SetTableRow(TUsersTableRow* row);
    void SetNeedHash(bool value) { needHash = value; }
    void SetSkipLoadDisplayFields(bool value) { skipLoadDisplayFields = value; }
    void SetLoadDefaultUser(bool value) { _loadDefaultUser = value; }
    // With the inherited flags set (generation 2): the group's effective rights and start-up
    // settings; an error of the server is shown (logged in batch runs) and changes nothing.
    void UpdateActualInheritance();

    // Storing
    void CheckBeforeStore();
    void Store();
    void StoreCopyToTable(TUsersTableDesc* usersTable, TUsersTableRow* row);
    bool IsModified() const { return modified != 0; }
    int32_t Modified() const { return modified; }

    // The stored form: the store body of the marked groups, and the generation-1 content of the
    // user's node.
    std::vector<uint8_t> StoreBody() const;
    std::vector<uint8_t> StartupContent() const;
    // Readers of the stored form. Each reads the whole stream into a copy of the fields and keeps
    // it only when the stream was read to its end.
    void v2_LoadFrom(TTaggedReader& reader);
    void LoadTags(TTaggedReader& reader);  // every item by the common reader
    void ModifyConstants(TTaggedReader& reader, bool own);
    void ReadStartupContent(TTaggedReader& reader);
    void ReadContent(TTaggedReader& reader);
    void ReadAttributes(TTaggedReader& reader);
    void ReadEntryReply(TTaggedReader& reader);  // items 1 (settings content) and 2 (attributes)
    void ReadGroupSettings(TTaggedReader& reader);
    void ApplyDisplayFields(TTaggedReader& reader);

    // Groups
    int GroupCount() const { return static_cast<int>(d.groups.size()); }
    double GetGroup(int index) const;
    std::vector<double> GroupsToArray() const { return d.groups; }
    int GetGroupIndex(double node_id) const;
    void AddGroup(double node_id);
    void RemoveGroup(double node_id);
    void GetUserGroups(TFloatList& list) const;
    void SetUserGroups(const TFloatList& list);
    void WriteGroupsToStream(double mainRole, TBinTag tag, TTaggedWriter& writer) const;

    // Rights: the right (true for the history rights under role 1), its index (0 inherited,
    // 1 granted, 2 denied), its setter (clears the inherited flag), the inherited flag and its
    // setter. Every setter marks the rights.
#define KIV_USER_RIGHT(Name, field, inherited) \
    bool Get##Name() const;                    \
    int Get##Name##Index() const;              \
    void Set##Name(bool value);                \
    void SetInherited##Name(bool value);       \
    bool GetInherited##Name() const { return d._userInterface.inherited; }
    KIV_USER_RIGHT(SavePerRecord, savePerRecord, inheritedSavePerRecord)
    KIV_USER_RIGHT(CanSetupUser, canSetupUser, inheritedCanSetupUser)
    KIV_USER_RIGHT(CanWritePublicFilters, canWritePublicFilters, inheritedCanWritePublicFilters)
    KIV_USER_RIGHT(SimplePopup, simplePopup, inheritedSimplePopup)
    KIV_USER_RIGHT(CanWritePex, canWritePex, inheritedCanWritePex)
    KIV_USER_RIGHT(CanUploadPex, canUploadPex, inheritedCanUploadPex)
    KIV_USER_RIGHT(EditNode, editNode, inheritedEditNode)
    KIV_USER_RIGHT(CanViewDataHistory, canViewDataHistory, inheritedCanViewDataHistory)
    KIV_USER_RIGHT(CanViewMetadataHistory, canViewMetadataHistory, inheritedCanViewMetadataHistory)
#undef KIV_USER_RIGHT
    bool GetInheritedSavePerRecotd() const { return d._userInterface.inheritedSavePerRecord; }
    bool GetCanCreateAnyNodes() const { return d._userInterface.canCreateAnyNodes; }
    const std::vector<int32_t>& GetCanCreateNodeTypes() const { return d._userInterface.canCreateNodeTypes; }
    bool GetInheritedCanCreateNodes() const { return d._userInterface.inheritedCanCreateNodes; }
    void SetCanCreateAnyNodes(bool value);
    void SetCanCreateNodeTypes(const std::vector<int32_t>& types);  // also: not any
    void SetInheritedCanCreateNodes(bool value);
    void GetFilterNodeTypes(bool& all_types, std::vector<int32_t>& types) const;
    void SetFilterNodeTypes(bool all_types, const std::vector<int32_t>& types);
    // The rights record with each right as its getter answers.
    void GetUserInteface(TUserInterface& ui) const;

    // Other fields, one bit each
    void SetLogin(const std::string& value);
    // A new salted hash of the password (UTF-8) for the login; raises for a password outside code
    // page 1251 and for an unreadable server settings node.
    void SetPassword(const std::string& password);
    void SetRole(int32_t value);
    void SetInheritContent(bool value);
    void SetRootNode(double value);
    void SetStartNode(double value);
    void SetWebStartNode(double value);
    void SetStartAction(int32_t value);
    void SetStartScript(double value);
    void SetConstants(const TConstEntryDynArray& value);
    void SetFIO(const std::string& value);
    void SetSubdivision(const std::string& value);
    void SetPost(const std::string& value);
    void SetPhone(const std::string& value);
    void SetEmail(const std::string& value);
    void SetRegisterNumber(const std::string& value);
    void SetUIScale(double value);
    void SetDbLogins(const TDbLoginList& value);
    void SetInheritServerIPs(bool value);
    void SetAllServerIPs(bool value);
    void SetServerNames(const std::vector<std::string>& value);
    void SetLocked(bool value);
    void SetSingleLogin(bool value);
    void SetPossibleLoginCount(int32_t value);
    void SetChangePaswordOnLogin(bool value);
    void SetActiveDirectoryLogin(bool value);
    void SetSrviceUser(bool value);
    void SetStdGroup(double value) { d.parentGroup = value; }

    const TUserData& Data() const { return d; }
    double NodeID() const { return d.node_id; }
    bool IsGroup() const { return is_group; }
    const std::string& UserName() const { return d.login; }
    int32_t Role() const { return d.m_role; }
    bool Locked() const { return d.m_locked; }
    double StdGroup() const { return d.parentGroup; }
    int StorageVersion() const { return storageVersion; }
    std::vector<int32_t>& GetServerIPs();
    std::vector<std::string>& GetServerNames();
    const std::string& GetPasswordHash() const { return d.displayed_pass_hash; }
    TUsersTableRow* UserRow() const { return usersTableRow; }

    void _AddRef() { ++refCount; }
    // Frees the user at 0; asserts a positive count.
    void _Release();

private:
    void Mark(int32_t bits) { modified |= bits; }
    template <class F>
    void Apply(F&& read);
    void CreateGlobalConstants();
    void LoadDisplayFields();
    void v1_Load();
    void v2_Load();
    void LoadUserByEntryId(double entry_id);
    void UsersTable_Load();
    void UsersTable_Store(const std::vector<uint8_t>& body);
    std::vector<uint8_t> Execute(uint32_t code, double node, const std::vector<uint8_t>& body) const;
    bool UsersTableBinds(int32_t field) const;

    int refCount = 0;
    ComPtr<IKivoraKernel> kernel;
    int storageVersion = 2;
    bool needHash = false;
    ComPtr<IKivoraSession> session;
    bool is_group = false;
    int32_t modified = 0;
    TUserData d;
    TUsersTableDesc* usersTable = nullptr;  // not owned
    TUsersTableRow* usersTableRow = nullptr;
    bool useRolesTable = false;
    std::vector<double> rolesFromTable;
    bool skipLoadDisplayFields = false;
    bool _loadDefaultUser = false;
    bool copyOfNode = false;
};

// A user for pickers: its id (the hash key), name and image, and whether it is checked.
class TUserEntry : public TNumberHashEntry {
public:
    TUserEntry(double uid, std::string name, int32_t img, bool chk)
        : TNumberHashEntry(uid), Checked(chk), UserID(uid), UserName(std::move(name)), UserImage(img) {}
    bool Checked;
    double UserID;
    std::string UserName;
    int32_t UserImage;
};

class TUsersList : public TObjectList<TUserEntry> {};

// Users by id, in the order added (or sorted by name).
class TUsersTable : public TNumberHashTable {
public:
    TUsersTable() { FUsersArray.DeleteItems = false; }
    // Only with a name, an image above 0 and an id not in the table yet.
    void AddUser(double UserID, const std::string& UserName, int32_t UserImage, bool checked);
    TUserEntry* FindUser(double NodeID);
    // Ignored outside 0..Count-1.
    void RemoveUser(int index);
    TUserEntry* GetUserEntry(int index) const;
    void SetUserEntry(int index, TUserEntry* entry);
    int UserCount() const { return FUsersArray.Count(); }
    // By name, ordinal comparison.
    void Sort();
    void Clear();

private:
    TUsersList FUsersArray;  // the table owns the entries
};

// 1 below server version 4.12.188, else 2.
int GetUserStorageVersion(IKivoraSession* session);
// The user-information script of the server settings node (0 when none) and its kind (0 when
// none). Raises the node storage's error.
double GetUserInfoScript(int32_t& kind);
// The first IPv4 address of the host in network byte order; -1 for an empty name or one that
// does not resolve within a few seconds.
int32_t GetHostAddress(const std::string& host);
// Its dotted form, "???.???.???.???" for -1.
std::string GetHostAddressString(const std::string& host);
// The dotted form of an address in network byte order.
std::string IpToString(int32_t address);

}  // namespace kiv
