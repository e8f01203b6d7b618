// The settings of kva's user accounts in SQLite, beside the users' nodes (users, groups, roles):
// one settings row per node (start-up settings, personal data, the rights with their inherited
// flags, session limits, allowed server addresses, the MD5 password pair), its database logins,
// its allowed server addresses and its constant values. A user node's name, locked flag, role and
// groups stay in the tree's table of users, which logins and rights read. An account is read and
// written whole, in one transaction, so a reader never sees half of a store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agent/Database.h"
#include "agent/UserHistory.h"

namespace kva {

// The nine rights of a user, one bit each (granted, and inherited from the groups).
namespace userright {
enum : uint32_t {
    kSavePerRecord = 0x1,
    kSetupUser = 0x2,
    kSimplePopup = 0x4,
    kPublicFilters = 0x8,
    kWritePex = 0x10,
    kUploadPex = 0x20,
    kDataHistory = 0x40,
    kMetadataHistory = 0x80,
    kEditNode = 0x100,
    kAll = 0x1FF,
};
// What a right is when it is inherited without a group to say otherwise.
constexpr uint32_t kDefaults = kSetupUser | kEditNode;
}  // namespace userright

struct DbLogin {
    double database = 0;
    std::string login, password, props;  // 1251 texts; props: the connection properties
};

// One allowed server address: an IPv4 number (network byte order) or a host name.
struct ServerAddress {
    std::optional<int32_t> ip;
    std::string host;  // 1251, when no ip
};

// A value of a global constant: kind is the tag of its value item (13 integer, 14 double, 15
// text, 16 date, 17 null, 22 record, 26 ignored, 27 date function, 28 primary key record, 34
// UTF-16 text; 0: none), value that item's bytes.
struct ConstantValue {
    int32_t id = 0;
    uint8_t kind = 0;
    std::string value;
    std::optional<double> selectionNode;
    std::optional<int32_t> selectionField;
    std::optional<std::string> comment;
    std::optional<int32_t> access;
};

struct Account {
    bool known = false;     // the node is a user, a group or a role
    bool hasLogin = false;  // a user node tied to a login user (its name, locked flag, role, groups)
    int32_t type = 0;
    std::string login;  // 1251
    std::vector<int64_t> groups;
    int32_t role = 0;
    bool inheritStartup = true;
    double rootNode = 0, startNode = 0, startScript = 0, webStartNode = 0;
    int32_t startAction = 0;
    std::string fio, subdivision, post, phone, email, registerNumber;  // 1251
    double scale = 1.0;
    uint32_t rights = userright::kDefaults;
    uint32_t inherited = userright::kAll;
    bool createAny = true;
    std::vector<int32_t> createTypes;
    bool inheritedCreate = true;
    bool newRights = true;  // the rights were stored one by one (not as the old settings block)
    uint8_t singleLogin = 0;
    int32_t loginCount = 0;
    uint8_t changePassword = 0;
    bool domainLogin = false, service = false, locked = false;
    bool allAddresses = true, inheritAddresses = true;
    std::string md5Hash, md5Salt;  // 16 and 8 bytes, or empty
    std::string hashText;          // the password hash as shown (1251)
    std::vector<DbLogin> logins;
    std::vector<ServerAddress> addresses;
    std::vector<ConstantValue> constants;
};

// The salted key of a login user (the pair the login checks).
struct LoginKey {
    int64_t login = 0;
    std::string salt, key;
};

class UserAccounts {
public:
    explicit UserAccounts(Database& db);  // makes the tables when missing
    UserAccounts(const UserAccounts&) = delete;
    UserAccounts& operator=(const UserAccounts&) = delete;

    // The account of a node; known is false for a node that is no user, group or role.
    Account Load(int64_t node);
    // Writes the account of a node whole, with the user node that changed it and kva's time.
    void Save(int64_t node, const Account& account, int64_t modifiedBy);
    // Runs f() in one transaction: a store reads, changes and writes an account at once.
    template <class F>
    void Transacted(F&& f) {
        db_.Transacted(std::forward<F>(f));
    }
    // The login key of a user node (none for a node without a login user).
    std::optional<LoginKey> Key(int64_t node);
    void SetKey(const LoginKey& key);
    // Whether a user node other than node has this login (1251), compared without case in ASCII
    // and Cyrillic.
    bool LoginTaken(int64_t node, const std::string& login);
    // Whether a user node other than node is an administrator that is not locked.
    bool OtherAdministrator(int64_t node);

    // The demo accounts' settings: the two demo users, group 20 and role 21.
    void AddDemo();

    // Whether the user node's "change password at the next login" flag (its item 81) is set.
    bool PasswordChangeDemanded(int64_t node);
    // Clears that flag: the user has set a new password.
    void ClearPasswordChangeDemand(int64_t node);

    // A user's own settings by number (137, 138), kept as the client sent them: none when unset.
    std::optional<std::string> Setting(int64_t node, int32_t number);
    void SetSetting(int64_t node, int32_t number, const std::string& value);

    // The changes to accounts, written in the transaction of each change.
    UserHistory& History() { return history_; }

private:
    Database& db_;
    UserHistory history_;
};

}  // namespace kva
