/*
 * Reads and writes whole accounts as rows of SQLite tables keyed by the user node's id, and seeds
 * the demo accounts. Load gathers an Account from the tree's tables, one settings row and three
 * ordered lists; Save puts the same parts back in one transaction, and both depend on the column
 * order in kSettingsColumns. For an account with a login, the name, locked flag, role and groups
 * belong to tree_users, and its values win on loading. The login key, the password-change flag and
 * the numbered settings have small queries of their own that leave the lists alone. The statements
 * here run inside Database::Locked.
 */
#include "agent/UserAccounts.h"

#include <cstring>

#include "agent/NamePattern.h"
#include "agent/SqlStatement.h"
#include "agent/TreeStore.h"

namespace kva {
namespace {

// Packs the ids as raw 4-byte integers in the machine's byte order, so {0, 9, 10} becomes a
// 12-byte blob and an empty list an empty blob. DecodeTypes is the inverse; stored rows hold this
// form, so the two can only change together.
std::string EncodeTypes(const std::vector<int32_t>& types) {
    return {reinterpret_cast<const char*>(types.data()), types.size() * sizeof(int32_t)};
}

std::vector<int32_t> DecodeTypes(const std::string& bytes) {
    // Integer division drops a trailing partial value: 10 bytes give two ids.
    std::vector<int32_t> out(bytes.size() / sizeof(int32_t));
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(int32_t));
    return out;
}

// These 31 names fix an order that two places follow by position: ReadSettings counts columns from
// 0, and Save binds values from ?2 on, after the node. Adding or moving a name means changing both
// of them, Save's placeholders and the table definition in step.
constexpr char kSettingsColumns[] =
    "role, inherit_startup, root_node, start_node, start_script, web_start_node, start_action, fio, subdivision, "
    "post, phone, email, register_number, scale, rights, inherited, create_any, create_types, inherited_create, "
    "new_rights, single_login, login_count, change_password, domain_login, service, locked, all_addresses, "
    "inherit_addresses, md5_hash, md5_salt, hash_text";

// Expects a statement already stepped to a row that starts with kSettingsColumns. The running
// index alone ties a field to its column, and SQLite converts between types on reading, so a
// swapped line would give wrong values rather than an error.
void ReadSettings(Statement& s, Account& a) {
    int i = 0;
    a.role = static_cast<int32_t>(s.IntColumn(i++));
    a.inheritStartup = s.IntColumn(i++) != 0;
    a.rootNode = s.RealColumn(i++);
    a.startNode = s.RealColumn(i++);
    a.startScript = s.RealColumn(i++);
    a.webStartNode = s.RealColumn(i++);
    a.startAction = static_cast<int32_t>(s.IntColumn(i++));
    for (std::string* text : {&a.fio, &a.subdivision, &a.post, &a.phone, &a.email, &a.registerNumber})
        *text = s.Column(i++);
    a.scale = s.RealColumn(i++);
    a.rights = static_cast<uint32_t>(s.IntColumn(i++));
    a.inherited = static_cast<uint32_t>(s.IntColumn(i++));
    a.createAny = s.IntColumn(i++) != 0;
    a.createTypes = DecodeTypes(s.Column(i++));
    a.inheritedCreate = s.IntColumn(i++) != 0;
    a.newRights = s.IntColumn(i++) != 0;
    a.singleLogin = static_cast<uint8_t>(s.IntColumn(i++));
    a.loginCount = static_cast<int32_t>(s.IntColumn(i++));
    a.changePassword = static_cast<uint8_t>(s.IntColumn(i++));
    a.domainLogin = s.IntColumn(i++) != 0;
    a.service = s.IntColumn(i++) != 0;
    a.locked = s.IntColumn(i++) != 0;
    a.allAddresses = s.IntColumn(i++) != 0;
    a.inheritAddresses = s.IntColumn(i++) != 0;
    a.md5Hash = s.Column(i++);
    a.md5Salt = s.Column(i++);
    a.hashText = s.Column(i++);
}

// NULL keeps an absent value apart from a stored 0; Load tests for it with IsNull and leaves the
// optional empty.
void OptionalReal(Statement& s, int i, const std::optional<double>& v) { v ? s.Real(i, *v) : s.Null(i); }
void OptionalInt(Statement& s, int i, const std::optional<int32_t>& v) { v ? s.Int(i, *v) : s.Null(i); }

}  // namespace

// IF NOT EXISTS leaves a table that is already there as it is, so a column added to this text does
// not reach a database made earlier. The keys (node, ord) and (node, number) let one node own many
// rows while keeping a place in a list, or a setting's number, unique.
UserAccounts::UserAccounts(Database& db) : db_(db), history_(db) {
    db_.Locked([](sqlite3* h) {
        Exec(h,
             "CREATE TABLE IF NOT EXISTS account_settings (node INTEGER PRIMARY KEY, role INTEGER NOT NULL, "
             "inherit_startup INTEGER NOT NULL, root_node REAL NOT NULL, start_node REAL NOT NULL, start_script REAL "
             "NOT NULL, web_start_node REAL NOT NULL, start_action INTEGER NOT NULL, fio BLOB NOT NULL, subdivision "
             "BLOB NOT NULL, post BLOB NOT NULL, phone BLOB NOT NULL, email BLOB NOT NULL, register_number BLOB NOT "
             "NULL, scale REAL NOT NULL, rights INTEGER NOT NULL, inherited INTEGER NOT NULL, create_any INTEGER NOT "
             "NULL, create_types BLOB NOT NULL, inherited_create INTEGER NOT NULL, new_rights INTEGER NOT NULL, "
             "single_login INTEGER NOT NULL, login_count INTEGER NOT NULL, change_password INTEGER NOT NULL, "
             "domain_login INTEGER NOT NULL, service INTEGER NOT NULL, locked INTEGER NOT NULL, all_addresses INTEGER "
             "NOT NULL, inherit_addresses INTEGER NOT NULL, md5_hash BLOB NOT NULL, md5_salt BLOB NOT NULL, hash_text "
             "BLOB NOT NULL, mod_user INTEGER NOT NULL, mod_time REAL NOT NULL);"
             "CREATE TABLE IF NOT EXISTS account_db_logins (node INTEGER NOT NULL, ord INTEGER NOT NULL, db_node REAL "
             "NOT NULL, login BLOB NOT NULL, password BLOB NOT NULL, props BLOB NOT NULL, PRIMARY KEY (node, ord));"
             "CREATE TABLE IF NOT EXISTS account_addresses (node INTEGER NOT NULL, ord INTEGER NOT NULL, ip INTEGER, "
             "host BLOB NOT NULL, PRIMARY KEY (node, ord));"
             "CREATE TABLE IF NOT EXISTS account_constants (node INTEGER NOT NULL, ord INTEGER NOT NULL, const_id "
             "INTEGER NOT NULL, kind INTEGER NOT NULL, value BLOB NOT NULL, sel_node REAL, sel_field INTEGER, comment "
             "BLOB, access INTEGER, PRIMARY KEY (node, ord));"
             "CREATE TABLE IF NOT EXISTS account_values (node INTEGER NOT NULL, number INTEGER NOT NULL, value BLOB "
             "NOT NULL, PRIMARY KEY (node, number))");
    });
}

// Builds the account in layers, later ones overriding earlier: the node's type and name, the
// settings row, the tree_users row, then the lists. A missing node or one of another type returns
// early with known false, so callers must test known before using the rest.
Account UserAccounts::Load(int64_t node) {
    return db_.Locked([&](sqlite3* h) {
        Account a;
        {
            Statement s(h, "SELECT type, name FROM nodes WHERE id = ?1");
            s.Int(1, node);
            if (!s.Step()) return a;
            a.type = static_cast<int32_t>(s.IntColumn(0));
            a.login = s.Column(1);
        }
        a.known = a.type == nodetype::kUser || a.type == nodetype::kGroup || a.type == nodetype::kRole;
        if (!a.known) return a;
        {
            Statement s(h,
                        (std::string("SELECT ") + kSettingsColumns + " FROM account_settings WHERE node = ?1").c_str());
            s.Int(1, node);
            // Without a settings row the Account's own defaults stand: the default rights, all of
            // them marked as inherited, and all addresses allowed.
            if (s.Step()) ReadSettings(s, a);
        }
        {
            // This must come after the settings row. That row also holds role and locked, and the
            // values from tree_users replace them here. Groups are read from this table alone, so
            // an account without such a row has none.
            Statement s(h, "SELECT display, locked, role, groups FROM tree_users WHERE node = ?1");
            s.Int(1, node);
            if (s.Step()) {
                a.hasLogin = true;
                a.login = s.Column(0);
                a.locked = s.IntColumn(1) != 0;
                a.role = static_cast<int32_t>(s.IntColumn(2));
                a.groups = DecodeGroups(s.Column(3));
            }
        }
        {
            Statement s(h,
                        "SELECT db_node, login, password, props FROM account_db_logins WHERE node = ?1 ORDER BY ord");
            s.Int(1, node);
            while (s.Step()) a.logins.push_back({s.RealColumn(0), s.Column(1), s.Column(2), s.Column(3)});
        }
        {
            Statement s(h, "SELECT ip, host FROM account_addresses WHERE node = ?1 ORDER BY ord");
            s.Int(1, node);
            while (s.Step()) {
                ServerAddress address;
                // A NULL ip marks an entry given by host name; the optional then stays empty, and
                // writers choose between ip and host by it.
                if (!s.IsNull(0)) address.ip = static_cast<int32_t>(s.IntColumn(0));
                address.host = s.Column(1);
                a.addresses.push_back(std::move(address));
            }
        }
        {
            Statement s(h,
                        "SELECT const_id, kind, value, sel_node, sel_field, comment, access FROM account_constants "
                        "WHERE node = ?1 ORDER BY ord");
            s.Int(1, node);
            while (s.Step()) {
                ConstantValue c;
                c.id = static_cast<int32_t>(s.IntColumn(0));
                c.kind = static_cast<uint8_t>(s.IntColumn(1));
                c.value = s.Column(2);
                if (!s.IsNull(3)) c.selectionNode = s.RealColumn(3);
                if (!s.IsNull(4)) c.selectionField = static_cast<int32_t>(s.IntColumn(4));
                if (!s.IsNull(5)) c.comment = s.Column(5);
                if (!s.IsNull(6)) c.access = static_cast<int32_t>(s.IntColumn(6));
                a.constants.push_back(std::move(c));
            }
        }
        return a;
    });
}

// Writes the settings row, the tree_users row and the three lists under one commit. The type and
// name in nodes are not written, and neither known nor the node's existence is checked, so the
// caller decides whether the account may be stored. Rows of account_values are left untouched.
void UserAccounts::Save(int64_t node, const Account& a, int64_t modifiedBy) {
    db_.Locked([&](sqlite3* h) {
        Transaction t(h);
        {
            // REPLACE swaps the entire row, so each column has to be bound, including those the
            // caller did not change. That is why callers start from Load: a blank Account would
            // reset them to defaults. The 34 values are the node, the 31 settings, the changing
            // user and the time.
            Statement s(h, (std::string("INSERT OR REPLACE INTO account_settings (node, ") + kSettingsColumns +
                            ", mod_user, mod_time) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
                            "?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, "
                            "?31, ?32, ?33, ?34)")
                               .c_str());
            int i = 1;
            s.Int(i++, node);
            s.Int(i++, a.role);
            s.Int(i++, a.inheritStartup);
            for (double v : {a.rootNode, a.startNode, a.startScript, a.webStartNode}) s.Real(i++, v);
            s.Int(i++, a.startAction);
            for (const std::string* text : {&a.fio, &a.subdivision, &a.post, &a.phone, &a.email, &a.registerNumber})
                s.Blob(i++, *text);
            s.Real(i++, a.scale);
            s.Int(i++, a.rights);
            s.Int(i++, a.inherited);
            s.Int(i++, a.createAny);
            s.Blob(i++, EncodeTypes(a.createTypes));
            s.Int(i++, a.inheritedCreate);
            s.Int(i++, a.newRights);
            s.Int(i++, a.singleLogin);
            s.Int(i++, a.loginCount);
            s.Int(i++, a.changePassword);
            for (bool v : {a.domainLogin, a.service, a.locked, a.allAddresses, a.inheritAddresses}) s.Int(i++, v);
            s.Blob(i++, a.md5Hash);
            s.Blob(i++, a.md5Salt);
            s.Blob(i++, a.hashText);
            s.Int(i++, modifiedBy);
            s.Real(i++, NowDays());
            s.Step();
        }
        // This is an UPDATE, so it never creates a login user. With hasLogin false a changed login
        // name or group list is not stored anywhere; UserStore::Apply refuses such changes
        // beforehand.
        if (a.hasLogin) {
            Statement s(h, "UPDATE tree_users SET display = ?2, locked = ?3, role = ?4, groups = ?5 WHERE node = ?1");
            s.Int(1, node);
            s.Blob(2, a.login);
            s.Int(3, a.locked);
            s.Int(4, a.role);
            s.Text(5, EncodeGroups(a.groups));
            s.Step();
        }
        // The lists are rewritten rather than merged: removing the old rows first lets entries
        // disappear and keeps (node, ord) free for numbering from 0 again. Load sorts by ord, so
        // the order of the vectors survives.
        for (const char* sql :
             {"DELETE FROM account_db_logins WHERE node = ?1", "DELETE FROM account_addresses WHERE node = ?1",
              "DELETE FROM account_constants WHERE node = ?1"}) {
            Statement s(h, sql);
            s.Int(1, node);
            s.Step();
        }
        {
            Statement s(h,
                        "INSERT INTO account_db_logins (node, ord, db_node, login, password, props) VALUES (?1, ?2, "
                        "?3, ?4, ?5, ?6)");
            int64_t ord = 0;
            for (const DbLogin& l : a.logins) {
                // SQLite refuses to bind to a statement that has been stepped and not reset. A
                // reset keeps the old bindings, which is why the loops bind all parameters again
                // for each row, using an explicit NULL for absent ones.
                s.Reset();
                s.Int(1, node);
                s.Int(2, ord++);
                s.Real(3, l.database);
                s.Blob(4, l.login);
                s.Blob(5, l.password);
                s.Blob(6, l.props);
                s.Step();
            }
        }
        {
            Statement s(h, "INSERT INTO account_addresses (node, ord, ip, host) VALUES (?1, ?2, ?3, ?4)");
            int64_t ord = 0;
            for (const ServerAddress& address : a.addresses) {
                s.Reset();
                s.Int(1, node);
                s.Int(2, ord++);
                OptionalInt(s, 3, address.ip);
                s.Blob(4, address.host);
                s.Step();
            }
        }
        {
            Statement s(
                h,
                "INSERT INTO account_constants (node, ord, const_id, kind, value, sel_node, sel_field, comment, "
                "access) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
            int64_t ord = 0;
            for (const ConstantValue& c : a.constants) {
                s.Reset();
                s.Int(1, node);
                s.Int(2, ord++);
                s.Int(3, c.id);
                s.Int(4, c.kind);
                s.Blob(5, c.value);
                OptionalReal(s, 6, c.selectionNode);
                OptionalInt(s, 7, c.selectionField);
                c.comment ? s.Blob(8, *c.comment) : s.Null(8);
                OptionalInt(s, 9, c.access);
                s.Step();
            }
        }
        t.Commit();
    });
}

// Goes from the node through tree_users.login to the row in users, so the login in the result is
// the id in users and not the node's id. A group or role without a login user gives nullopt.
std::optional<LoginKey> UserAccounts::Key(int64_t node) {
    return db_.Locked([&](sqlite3* h) -> std::optional<LoginKey> {
        Statement s(h, "SELECT u.id, u.salt, u.key FROM tree_users t JOIN users u ON u.id = t.login WHERE t.node = ?1");
        s.Int(1, node);
        if (!s.Step()) return std::nullopt;
        return LoginKey{s.IntColumn(0), s.Column(1), s.Column(2)};
    });
}

// The login must be the id that Key returned; passing a node id would address another row.
void UserAccounts::SetKey(const LoginKey& key) { db_.SetUserKey(static_cast<double>(key.login), key.salt, key.key); }

// The comparison needs FoldedName, so the names are folded and compared here, one by one, rather
// than by SQL. The node itself is left out, which lets a user keep his name or change its case.
// Groups and roles are skipped by type and may share a name with a user.
bool UserAccounts::LoginTaken(int64_t node, const std::string& login) {
    const std::string wanted = FoldedName(login);
    return db_.Locked([&](sqlite3* h) {
        Statement s(h,
                    "SELECT t.display FROM tree_users t JOIN nodes n ON n.id = t.node WHERE t.node <> ?1 AND n.type = "
                    "?2");
        s.Int(1, node);
        s.Int(2, nodetype::kUser);
        while (s.Step()) {
            if (FoldedName(s.Column(0)) == wanted) return true;
        }
        return false;
    });
}

// Reads role and locked from tree_users, the copy Save keeps current for accounts with a login.
// Role 1 is the administrator; LIMIT 1 suffices because the question is whether one exists.
bool UserAccounts::OtherAdministrator(int64_t node) {
    return db_.Locked([&](sqlite3* h) {
        Statement s(h, "SELECT 1 FROM tree_users WHERE node <> ?1 AND role = 1 AND locked = 0 LIMIT 1");
        s.Int(1, node);
        return s.Step();
    });
}

// Each account is loaded, changed and saved, so what the tree already holds for it, such as its
// groups and locked flag, is carried through. Load and Save run inside the outer transaction here,
// so Database has to let Locked and Transaction nest within Transacted. Running this again
// overwrites the fields set below.
void UserAccounts::AddDemo() {
    using namespace userright;
    enum : int64_t { kEveryone = 20, kAdmins = 21, kAdmin = 30, kUser = 40 };
    auto constant = [](int32_t id, uint8_t kind, std::string value) {
        ConstantValue c;
        c.id = id;
        c.kind = kind;
        c.value = std::move(value);
        return c;
    };
    // Gives the four raw bytes that a kind 13 value must have; ReadConstants holds stored integers
    // to the same size.
    auto number = [](int32_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); };
    db_.Transacted([&] {
        // The group of all users grants the plain working rights; the administrators' role
        // everything; the administrator has his own rights, the user inherits all but one.
        Account everyone = Load(kEveryone);
        everyone.inheritStartup = false;
        everyone.startNode = 100;
        everyone.startAction = 1;
        // The bits add up to 0x105. With inherited at 0 the group answers for all nine rights
        // itself.
        everyone.rights = kSavePerRecord | kSimplePopup | kEditNode;
        everyone.inherited = 0;
        everyone.createAny = false;
        everyone.createTypes = {0, 9, 10};
        everyone.inheritedCreate = false;
        everyone.constants = {constant(1, 15, Ansi("Москва")), constant(2, 13, number(42))};
        Save(kEveryone, everyone, kAdmin);

        Account admins = Load(kAdmins);
        admins.role = 1;
        admins.rights = kAll;
        admins.inherited = 0;
        admins.inheritedCreate = false;
        Save(kAdmins, admins, kAdmin);

        Account admin = Load(kAdmin);
        admin.fio = Ansi("Администратор системы");
        admin.rights = kAll;
        admin.inherited = 0;
        admin.inheritedCreate = false;
        Save(kAdmin, admin, kAdmin);

        Account user = Load(kUser);
        user.fio = Ansi("Иванов Иван Иванович");
        user.subdivision = Ansi("Отдел продаж");
        // The user starts in the nested projects' folder with its default command, after its
        // start script (a module under its own node).
        user.inheritStartup = false;
        user.startNode = 105;
        user.startAction = 0;
        user.startScript = 42;
        user.rights = kDefaults | kPublicFilters;
        // 0x1FF without 0x8 leaves 0x1F7: the user has his own answer for kPublicFilters, which
        // the line above grants, and takes the other eight rights from his groups.
        user.inherited = kAll & ~kPublicFilters;
        // Constant 2 is 42 in the group of all users and 7 here, so the demo data holds a constant
        // with both a group value and an own one.
        user.constants = {constant(2, 13, number(7))};
        user.logins = {{101, Ansi("orders"), Ansi("demo-orders"), {}}};
        Save(kUser, user, kAdmin);
    });
}

// A node without a settings row has no demand. Any nonzero value counts as set, since the column
// holds a number and not a plain flag.
bool UserAccounts::PasswordChangeDemanded(int64_t node) {
    return db_.Locked([&](sqlite3* h) {
        Statement s(h, "SELECT change_password FROM account_settings WHERE node = ?1");
        s.Int(1, node);
        return s.Step() && s.IntColumn(0) != 0;
    });
}

// Touches the one column, so a settings change stored in the meantime is not overwritten, as it
// would be by saving an earlier loaded Account. The row's mod_user and mod_time stay as they were.
void UserAccounts::ClearPasswordChangeDemand(int64_t node) {
    db_.Locked([&](sqlite3* h) {
        Statement s(h, "UPDATE account_settings SET change_password = 0 WHERE node = ?1");
        s.Int(1, node);
        s.Step();
    });
}

// Keeps an unset number (nullopt) apart from one stored with an empty value.
std::optional<std::string> UserAccounts::Setting(int64_t node, int32_t number) {
    return db_.Locked([&](sqlite3* h) -> std::optional<std::string> {
        Statement s(h, "SELECT value FROM account_values WHERE node = ?1 AND number = ?2");
        s.Int(1, node);
        s.Int(2, number);
        if (!s.Step()) return std::nullopt;
        return s.Column(0);
    });
}

// The primary key (node, number) makes a second store replace the first. An empty value is stored
// as a row, not removed.
void UserAccounts::SetSetting(int64_t node, int32_t number, const std::string& value) {
    db_.Locked([&](sqlite3* h) {
        Statement s(h, "INSERT OR REPLACE INTO account_values (node, number, value) VALUES (?1, ?2, ?3)");
        s.Int(1, node);
        s.Int(2, number);
        s.Blob(3, value);
        s.Step();
    });
}

}  // namespace kva
