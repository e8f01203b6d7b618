// The users model without a server: the store body of each group of changed fields against golden
// bytes, the readers of every reply and block item by item, the setters' marks and the lists.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../../support/TestPaths.h"
#include "../../SessionDouble.h"
#include "rtl/core/users/Users.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

// Two digits make one byte, so "2a0c" gives {42, 12}. The bound i + 1 < size() ends cleanly on an
// empty string, where size() - 1 would wrap round, and it drops an odd last digit. Text that does
// not start with a hex digit makes std::stoi throw.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

const std::map<std::string, std::vector<uint8_t>>& Golden() {
    // The lambda runs once, on the first call, and the map then lives to the end of the program,
    // so the reference returned stays valid for every test. A file that cannot be opened gives an
    // empty map, and the failure shows later in GoldenOf.
    static const std::map<std::string, std::vector<uint8_t>> golden = [] {
        std::map<std::string, std::vector<uint8_t>> m;
        std::ifstream file(kivtest::FixturesDir() + "/users/store-bodies.txt");
        std::string line;
        while (std::getline(file, line)) {
            // Blank lines and lines starting with # carry no entry.
            if (line.empty() || line[0] == '#') continue;
            std::istringstream in(line);
            std::string name, hex;
            in >> name >> hex;
            // A name with nothing after it stores an empty body, and a name given twice keeps the
            // bytes of its last line.
            m[name] = FromHex(hex);
        }
        return m;
    }();
    return golden;
}

// A missing name is reported here by name and an empty vector returned. EXPECT is needed because
// ASSERT macros return without a value and do not compile in a function that returns one.
std::vector<uint8_t> GoldenOf(const std::string& name) {
    auto it = Golden().find(name);
    EXPECT_NE(it, Golden().end()) << name;
    return it == Golden().end() ? std::vector<uint8_t>() : it->second;
}

// A session of a generation-2 server whose password hashes it makes itself: a fixed salt and a
// fixed hash, with the inputs it was given.
class UserSession : public test::SessionDouble {
public:
    // Tests switch this off to send SetPassword down the path that takes its salt from the realm
    // and leaves the 32-byte hash empty.
    bool hashSupported = true;
    // The hash below does not depend on its inputs, so a wrong login, password or salt would not
    // change the stored bytes. The inputs are kept here for the tests to compare.
    std::string hashedLogin, hashedPassword;
    std::vector<uint8_t> hashedSalt;
    // The version is packed with the major number in the top byte, the minor in the next and the
    // release in the low 16 bits: 4.12.200 here, above the 4.12.188 at which storage generation 2
    // begins.
    int32_t version = (4 << 24) | (12 << 16) | 200;

    int32_t GetServerVersion() noexcept override { return version; }
    bool IsPasswordHashSupported() noexcept override { return hashSupported; }
    // Sixteen printable characters, so a test can compare the salt as text, and the golden bytes
    // can hold it because it never varies.
    void MakeSalt(std::vector<uint8_t>& salt) noexcept override {
        const std::string text = "0123456789ABCDEF";
        salt.assign(text.begin(), text.end());
    }
    void MakePasswordHash(std::vector<uint8_t>& hash, const char* login, const char* password,
                          const std::vector<uint8_t>& salt) noexcept override {
        hashedLogin = login;
        hashedPassword = password;
        hashedSalt = salt;
        // 32 bytes is the size the tests expect of sha256Hash. The golden body is built on this
        // filling, so changing it means changing the fixture.
        hash.assign(32, 0xAB);
    }
};

class UserKernel : public test::TKernelDouble {
public:
    // The session is a member so that a test can set it up before the user works with it and read
    // what it recorded afterwards.
    ComPtr<UserSession> session{new UserSession};
    ComPtr<IKivoraSession> GetKivoraSession() override { return ComPtr<IKivoraSession>(session.Get()); }
};

std::string Ansi(const char* text) { return StringToAnsi(text); }

// The "db-logins" and "all" bodies are both made from this list, so any change to a value here
// touches two golden entries. The first login has no db_props and the second has three bytes,
// which covers both forms of an entry.
TDbLoginList TwoLogins() {
    TDbLoginList list;
    PDbLoginInfo first = list.Add();
    first->node_id = 101;
    first->login = "orders";
    first->password = std::string_view("demo-orders");
    PDbLoginInfo second = list.Add();
    second->node_id = 102;
    second->login = "x";
    second->password = std::string_view("y");
    second->db_props = {1, 2, 3};
    return list;
}

// Sets the three members that nearly every case needs. The rest keep the defaults of TConstEntry,
// and a test sets references, flags and functions on the entry afterwards.
TConstEntry Constant(int32_t id, int32_t type, QVariant value) {
    TConstEntry c;
    c.id = id;
    c.data_type = type;
    c.value = std::move(value);
    return c;
}

// All seven setters are expected to raise the single mark umPersonal, since the fields travel in
// one block. The scale 1.5 differs from the default 1.0 and lies within the 0.5 to 3.0 that the
// reader accepts.
void SetPersonal(TUser& u) {
    u.SetFIO("Иванов Иван");
    u.SetSubdivision("Отдел");
    u.SetPost("Инженер");
    u.SetPhone("+7 495");
    u.SetEmail("i@x.ru");
    u.SetRegisterNumber("T-1");
    u.SetUIScale(1.5);
}

// One row of the table below: the name of the golden body, the exact marks and the change that
// leads to both.
struct BitCase {
    const char* golden;
    int32_t bits;  // what the setters mark
    std::function<void(TUser&)> change;
};

// Every group of fields changed on its own, on a user that was never loaded (nothing marked).
TEST(UserStoreBody, EachGroupAloneByGoldenBytes) {
    ComPtr<UserKernel> kernel(new UserKernel);
    const BitCase cases[] = {
        {"login", umLogin | umNeedPassword, [](TUser& u) { u.SetLogin("Иванов"); }},
        {"groups", umGroups, [](TUser& u) { u.AddGroup(20), u.AddGroup(21); }},
        {"inherit-content", umInheritContent, [](TUser& u) { u.SetInheritContent(true); }},
        {"root-node", umRootNode, [](TUser& u) { u.SetRootNode(100); }},
        {"start-node", umStartNode, [](TUser& u) { u.SetStartNode(101); }},
        {"start-action", umStartAction, [](TUser& u) { u.SetStartAction(2); }},
        {"role", umRole, [](TUser& u) { u.SetRole(1); }},
        {"constants", umConstants, [](TUser& u) { u.SetConstants({Constant(1, 1, 500)}); }},
        {"personal", umPersonal, SetPersonal},
        {"rights", umRights, [](TUser& u) { u.SetCanSetupUser(false); }},
        {"db-logins", umDbLogins, [](TUser& u) { u.SetDbLogins(TwoLogins()); }},
        {"server-ips", umServerIPs, [](TUser& u) { u.SetInheritServerIPs(false); }},
        {"locked", umLocked, [](TUser& u) { u.SetLocked(true); }},
        {"start-script", umStartScript, [](TUser& u) { u.SetStartScript(102); }},
        {"session-limit", umSessionLimit, [](TUser& u) { u.SetPossibleLoginCount(3); }},
        {"change-password", umChangePassword, [](TUser& u) { u.SetChangePaswordOnLogin(true); }},
        {"active-directory", umActiveDirectory, [](TUser& u) { u.SetActiveDirectoryLogin(true); }},
        {"server-names", umServerNames,
         [](TUser& u) {
             // The two names differ in kind: localhost normally resolves, while names under
             // .invalid are reserved and do not.
             u.SetServerNames({"localhost", "nonexistent.invalid"});
         }},
        {"service-user", umServiceUser, [](TUser& u) { u.SetSrviceUser(true); }},
    };
    for (const BitCase& c : cases) {
        // A new user for each case, because marks add up on one object and the body is built from
        // all of them.
        TUser user;
        c.change(user);
        // Compared for equality and not by a mask, so a setter that marks a neighbouring group as
        // well fails here. Setting a login marks two things: the login itself and the need for a
        // new password.
        EXPECT_EQ(user.Modified(), c.bits) << c.golden;
        EXPECT_EQ(user.StoreBody(), GoldenOf(c.golden)) << c.golden;
    }
}

TEST(UserStoreBody, PasswordPairs) {
    // Each row picks the hashing path, the realm on the server and the salt that must come out of
    // the two.
    struct Case {
        const char* golden;
        bool sha256;
        const char* realm;
        std::string salt;  // what the hash was made with
    };
    // Without a realm the salt is the session's own 16 bytes. With the realm "abc" and no SHA-256
    // support it is the realm filled up to 8 bytes, three letters and five blanks.
    const Case cases[] = {
        {"password-sha256", true, nullptr, "0123456789ABCDEF"},
        {"password-md5-realm", false, "abc", "abc     "},
    };
    for (const Case& c : cases) {
        // A new kernel per case, so hashes recorded for one row cannot satisfy the checks of the
        // next.
        ComPtr<UserKernel> kernel(new UserKernel);
        kernel->session->hashSupported = c.sha256;
        // A null realm leaves the rules at their defaults. The content has to be in the storage
        // before SetPassword, which derives the salt from the realm.
        test::Rules rules;
        if (c.realm) rules.realm = c.realm;
        kernel->session->storage->content = test::NodeContent(rules);
        TUser user;
        user.Init(40, kernel.Get(), false);
        // The login goes first for two reasons: it is an input of the password hash, and it marks
        // umNeedPassword, which SetPassword then clears. That is why the marks expected below do
        // not hold umNeedPassword.
        user.SetLogin("Иванов");
        user.SetPassword("Секрет-1");
        // Init marks the scale; only the password's body is compared.
        EXPECT_EQ(user.Modified(), umLogin | umPassword | umPersonal) << c.golden;
        // The golden body is the password pair followed by the three bytes of item 52: tag 52,
        // length 1, value 0.
        std::vector<uint8_t> expected = GoldenOf(c.golden);
        const std::vector<uint8_t> body = user.StoreBody();
        // The body starts with the login item (33) and then the pair, and ends with the personal
        // block of the scale and 52.
        ASSERT_GT(body.size(), expected.size());
        // The login item takes 8 bytes: tag 33, one length byte and the six letters of the login
        // at one byte each in ANSI. The pair starts after them, and its length is the golden size
        // less the 3 bytes of item 52.
        const std::vector<uint8_t> pair(body.begin() + 8, body.begin() + 8 + (expected.size() - 3));
        EXPECT_EQ(pair, std::vector<uint8_t>(expected.begin(), expected.end() - 3)) << c.golden;
        if (c.sha256) {
            // Login and password reach the hash in ANSI, one byte per letter, and not in the UTF-8
            // of the source. The same password hashed from UTF-8 would give a different value.
            EXPECT_EQ(kernel->session->hashedLogin, Ansi("Иванов"));
            EXPECT_EQ(kernel->session->hashedPassword, Ansi("Секрет-1"));
            EXPECT_EQ(std::string(kernel->session->hashedSalt.begin(), kernel->session->hashedSalt.end()), c.salt);
        } else {
            // hashedSalt is filled only by MakePasswordHash, so on this path the salt is read from
            // the user's own data.
            EXPECT_EQ(std::string(user.Data().salt.begin(), user.Data().salt.end()), c.salt);
        }
    }
}

TEST(UserSetPassword, ARealmIsPaddedToTheSaltSizeWithBlanks) {
    // The same realm is tried with both salt sizes: 16 bytes with SHA-256, where "abc" gets 13
    // blanks, and 8 bytes without it, where it gets 5.
    for (bool sha256 : {true, false}) {
        ComPtr<UserKernel> kernel(new UserKernel);
        kernel->session->hashSupported = sha256;
        kernel->session->storage->content = test::NodeContent({{}, {}, std::string("abc")});
        TUser user;
        user.Init(40, kernel.Get(), false);
        user.SetLogin("user");
        // An empty password counts as a password that was set: it marks umPassword, clears
        // umNeedPassword and, with SHA-256, still yields a full 32-byte hash.
        user.SetPassword("");
        // The mask leaves out the login and scale marks, which are also on at this point.
        EXPECT_EQ(user.Modified() & (umPassword | umNeedPassword), umPassword);
        if (sha256) {
            EXPECT_EQ(std::string(user.Data().sha256Salt.begin(), user.Data().sha256Salt.end()),
                      "abc" + std::string(13, ' '));
            EXPECT_EQ(user.Data().sha256Hash.size(), 32u);
        } else {
            EXPECT_EQ(std::string(user.Data().salt.begin(), user.Data().salt.end()), "abc     ");
            EXPECT_TRUE(user.Data().sha256Hash.empty());
        }
    }
}

TEST(UserStoreBody, EverythingTogether) {
    ComPtr<UserKernel> kernel(new UserKernel);
    TUser user;
    // Init is given the kernel because SetPassword needs the session behind it to make the salt
    // and the hash.
    user.Init(40, kernel.Get(), false);
    user.SetRole(1);
    user.SetLogin("Иванов");
    user.SetPassword("Секрет-1");
    user.SetActiveDirectoryLogin(true);
    user.SetSrviceUser(true);
    user.AddGroup(20);
    user.AddGroup(21);
    // The root node, start node, action and script set after this still raise their marks. The
    // body must nevertheless leave their block out, because the inherited settings take precedence
    // over them.
    user.SetInheritContent(true);
    user.SetRootNode(100);
    user.SetStartNode(101);
    user.SetStartAction(2);
    user.SetStartScript(102);
    user.SetConstants({Constant(1, 1, 500)});
    SetPersonal(user);
    user.SetCanSetupUser(false);
    user.SetCanCreateNodeTypes({0, 9, 10});
    user.SetDbLogins(TwoLogins());
    user.SetInheritServerIPs(false);
    user.SetServerNames({"localhost", "nonexistent.invalid"});
    user.SetAllServerIPs(false);
    user.SetLocked(true);
    user.SetPossibleLoginCount(3);
    user.SetChangePaswordOnLogin(true);
    // Bits 0 to 20 are all on except bit 3: 0x1FFFFF less 8 is 0x1FFFF7. A new mark or a changed
    // bit value has to be carried over to this number.
    EXPECT_EQ(user.Modified(), 0x1FFFF7);
    // Inheriting the start-up settings writes 35 and no start-up block.
    EXPECT_EQ(user.StoreBody(), GoldenOf("all"));
}

TEST(UserStoreBody, AGroupNeverHoldsLoginOrPassword) {
    ComPtr<UserKernel> kernel(new UserKernel);
    TUser group;
    // The last argument makes the object a group. Both the login and the password set below must
    // then leave no trace in the body.
    group.Init(20, kernel.Get(), true);
    EXPECT_TRUE(group.IsModified());  // the scale
    group.SetLogin("Группа");
    group.SetPassword("x");
    const std::vector<uint8_t> body = group.StoreBody();
    // Only the personal block that Init's scale marked, then 52.
    const std::vector<uint8_t> personal = {42, 12, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
    // Tag 42 and length 12, then items 1 to 6 with length 0, two bytes each: the six empty text
    // fields. The scale would be item 7 and is absent, as it still has its default value.
    std::vector<uint8_t> expected = personal;
    const std::vector<uint8_t> tail = GoldenOf("group");
    // The golden entry for a group holds just what follows the personal block, so the two parts
    // are joined before comparing.
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(body, expected);
}

TEST(UserStoreBody, ConstantsOfEveryDataType) {
    TConstEntryDynArray list = {
        Constant(1, 1, 500),
        Constant(2, 2, 0.2),
        Constant(3, 3, QString("ООО «Норвейн»")),
        Constant(4, 4, 46023.0),
        Constant(5, 5, 1.25),
        Constant(6, 6, 1),
        Constant(7, 7, 1),
        Constant(8, 8, 1),
        Constant(9, 1, 9),  // parented: the group's value, not written
        Constant(10, 10, 301.0),
        Constant(11, 11, 1),
        Constant(13, 13, QString("Добро ✓")),
        Constant(14, -1, 1),
        Constant(15, 3, QString("x")),
        Constant(16, 4, 1.0),
        Constant(17, 1, 5),
        Constant(18, 3, QString()),
        Constant(19, 6, 1),
    };
    // These are indexes, not ids. Up to id 11 an index is the id less one, but the list has no id
    // 12, so from id 13 on it is the id less two: list[5] is id 6 and list[12] is id 14.
    list[5].ref_node = 301, list[5].ref_field = 1, list[5].ref_rec = 7;
    list[8].parented = true;
    // Id 14 has data type -1 and carries a reference to a record as id 6 does, with its own node,
    // field and record.
    list[12].ref_node = 302, list[12].ref_field = 2, list[12].ref_rec = 9;
    // From here on each entry tests one property beside its type: id 15 is ignored, id 16 takes
    // its value from a function and id 17 is null. Ids 18 and 19 stay as listed, an empty string
    // and a reference that names no record.
    list[13].ignore = true;
    list[14].func = sfDate;
    list[15].isNull = true;
    TUser user;
    user.SetConstants(list);
    const std::vector<uint8_t> body = user.StoreBody();
    const std::vector<uint8_t> expected = GoldenOf("constants-every-type");
    // 37 with the block, then 52.
    std::vector<uint8_t> whole = {37, static_cast<uint8_t>(expected.size())};
    whole.insert(whole.end(), expected.begin(), expected.end());
    // Item 52 with one byte of 0 ends the body, as in the other store bodies.
    whole.insert(whole.end(), {52, 1, 0});
    EXPECT_EQ(body, whole);
}

// ---------------------------------------------------------------------------------------------
// Readers

using Items = std::function<void(TMemoryTaggedWriter&)>;

// Gives the bare items with no header around them, which is the form in which a reader receives a
// whole reply.
std::vector<uint8_t> Stream(const Items& items) {
    TMemoryTaggedWriter w;
    items(w);
    return w.ToByteArray();
}

// The inner items go to a writer of their own first, because the outer item needs the finished
// content to write its length. Calls can be nested, as items may call Nested again.
void Nested(TMemoryTaggedWriter& w, TBinTag tag, const Items& items) {
    TMemoryTaggedWriter block;
    items(block);
    w.PutStream(tag, block);
}

TEST(UserReaders, EdgeCasesOfTheCommonItems) {
    struct Case {
        const char* name;
        Items items;
        std::function<void(const TUserData&)> check;
    };
    // The scale is taken from 0.5 to 3.0 with both limits included, and any other value leaves the
    // default 1.0. A role other than 1 is read as 0.
    const Case cases[] = {
        {"scale 0.4 ignored", [](auto& w) { Nested(w, 42, [](auto& b) { b.PutDouble(7, 0.4); }); },
         [](const TUserData& d) { EXPECT_EQ(d.mUIScale, 1.0); }},
        {"scale 3.5 ignored", [](auto& w) { Nested(w, 42, [](auto& b) { b.PutDouble(7, 3.5); }); },
         [](const TUserData& d) { EXPECT_EQ(d.mUIScale, 1.0); }},
        {"scale 0.5 taken", [](auto& w) { Nested(w, 42, [](auto& b) { b.PutDouble(7, 0.5); }); },
         [](const TUserData& d) { EXPECT_EQ(d.mUIScale, 0.5); }},
        {"scale 3.0 taken", [](auto& w) { Nested(w, 42, [](auto& b) { b.PutDouble(7, 3.0); }); },
         [](const TUserData& d) { EXPECT_EQ(d.mUIScale, 3.0); }},
        {"role 2 is 0", [](auto& w) { w.PutInt(38, 2); }, [](const TUserData& d) { EXPECT_EQ(d.m_role, 0); }},
        {"role 1", [](auto& w) { w.PutInt(38, 1); }, [](const TUserData& d) { EXPECT_EQ(d.m_role, 1); }},
        {"80 after a count of 3",
         [](auto& w) {
             // The order matters: item 110 has already set a count of 3 when 80 arrives, and the
             // older flag must not reduce it to a single login.
             w.PutInt(110, 3);
             uint8_t on = 255;
             w.PutRaw(80, &on, 1);
         },
         [](const TUserData& d) {
             EXPECT_EQ(d.single_login, 0);
             EXPECT_EQ(d.possible_login_count, 3);
         }},
        {"80 with a count of 0",
         [](auto& w) {
             // With no count set, item 80 fills both fields: the flag keeps the raw byte 255 and
             // the count becomes 1.
             uint8_t on = 255;
             w.PutRaw(80, &on, 1);
         },
         [](const TUserData& d) {
             EXPECT_EQ(d.single_login, 255);
             EXPECT_EQ(d.possible_login_count, 1);
         }},
        {"110 of 1 is a single login", [](auto& w) { w.PutInt(110, 1); },
         [](const TUserData& d) { EXPECT_EQ(d.single_login, 255); }},
        {"empty address block: any address", [](auto& w) { Nested(w, 50, [](auto&) {}); },
         [](const TUserData& d) {
             // An empty block still says something: no address is listed, so any is allowed, and
             // the list of names exists but is empty. Its existence is asserted first because the
             // next check dereferences it.
             EXPECT_TRUE(d.all_server_ips);
             ASSERT_TRUE(d.server_names);
             EXPECT_TRUE(d.server_names->empty());
         }},
        {"addresses and names",
         [](auto& w) {
             Nested(w, 50, [](auto& b) {
                 // The address is an integer with the first part in the low byte: 0x0100007F is 7F
                 // 00 00 01 in memory, that is 127.0.0.1.
                 b.PutInt(2, 0x0100007F);
                 b.PutAnsi(3, "db.local");
             });
         },
         [](const TUserData& d) {
             EXPECT_FALSE(d.all_server_ips);
             EXPECT_EQ(*d.server_ips, std::vector<int32_t>{0x0100007F});
             EXPECT_EQ(*d.server_names, std::vector<std::string>{"db.local"});
         }},
        {"groups and login",
         [](auto& w) {
             // Group ids travel as a plain array of 8-byte doubles with no count. The reader takes
             // the number from the size, 24 bytes for 3 groups.
             const double ids[] = {20, 21, 22};
             w.PutRaw(34, ids, sizeof ids);
             w.PutAnsi(4, Ansi("Пётр"));
         },
         [](const TUserData& d) {
             EXPECT_EQ(d.groups, (std::vector<double>{20, 21, 22}));
             EXPECT_EQ(d.login, "Пётр");
         }},
        {"35 inherits start-up", [](auto& w) { w.PutEmpty(35); },
         [](const TUserData& d) {
             // Item 35 is empty, so its presence alone is the value. It also records that the
             // reply spoke of inheritance at all.
             EXPECT_TRUE(d.inherit_content);
             EXPECT_TRUE(d._hasInheritance);
         }},
        {"old settings",
         [](auto& w) {
             // In this older block a list of node types implies that not every type may be
             // created, so canCreateAnyNodes turns false without an item of its own. Item 5 works
             // by presence.
             Nested(w, 39, [](auto& b) {
                 b.PutBool(1, true);
                 b.PutBool(2, false);
                 const int32_t types[] = {9, 10};
                 b.PutIntArray(3, types);
                 b.PutEmpty(5);
             });
         },
         [](const TUserData& d) {
             EXPECT_TRUE(d._userInterface.savePerRecord);
             EXPECT_FALSE(d._userInterface.canSetupUser);
             EXPECT_FALSE(d._userInterface.canCreateAnyNodes);
             EXPECT_EQ(d._userInterface.canCreateNodeTypes, (std::vector<int32_t>{9, 10}));
             EXPECT_TRUE(d._userInterface.simplePopup);
         }},
    };
    for (const Case& c : cases) {
        TUser user;
        // The bytes have a name of their own so that they last as long as the reader made from
        // them.
        const std::vector<uint8_t> bytes = Stream(c.items);
        TMemoryTaggedReader reader(bytes);
        user.LoadTags(reader);
        c.check(user.Data());
        // Loading is not a change. If a reader marked what it reads, the next Store would send the
        // whole user back.
        EXPECT_EQ(user.Modified(), 0) << c.name;
    }
}

TEST(UserReaders, TheGenerationTwoReply) {
    TUser user;
    const std::vector<uint8_t> bytes = Stream([](auto& w) {
        w.PutEmpty(92);  // empty: any node type
        w.PutBool(89, true);
        // Items 99 and 100 each set a pair of flags, for writing and for uploading, while 106 sets
        // only the right to write. The later item wins, so 99 followed by 106 with false leaves
        // uploading on and writing off.
        w.PutBool(99, true);   // both pex rights
        w.PutBool(100, true);  // both inherited flags
        w.PutBool(106, false);
        w.PutBytes(115, std::vector<uint8_t>(32, 1));
        w.PutBytes(116, std::vector<uint8_t>(16, 2));
        // Inside block 83 an empty item names the field and the node reference right after it
        // gives the id: 2 and then 101 set the start node. Item 3 holds the start action.
        Nested(w, 83, [](auto& b) {
            b.PutEmpty(2);
            b.PutNodeRef(101);
            b.PutInt(3, 1);
        });
    });
    TMemoryTaggedReader reader(bytes);
    user.v2_LoadFrom(reader);
    const TUserInterface& ui = user.Data()._userInterface;
    EXPECT_TRUE(ui.canCreateAnyNodes);
    EXPECT_TRUE(ui.inheritedSavePerRecord);
    EXPECT_FALSE(ui.canWritePex);  // 106 came after 99
    EXPECT_TRUE(ui.canUploadPex);
    EXPECT_TRUE(ui.inheritedCanWritePex && ui.inheritedCanUploadPex);
    EXPECT_TRUE(user.Data()._newUserInterface);
    EXPECT_TRUE(user.Data()._hasInheritance);
    EXPECT_EQ(user.Data().sha256Hash.size(), 32u);
    EXPECT_EQ(user.Data().start_node, 101);
    EXPECT_EQ(user.Data().start_action, 1);

    // 94 clears any-type first; 44 after the new form changes nothing.
    const std::vector<uint8_t> more = Stream([](auto& w) {
        w.PutBool(94, false);
        w.PutEmpty(44);
    });
    // The second reply is read into the same user, so what the first one left behind counts: the
    // form is already known to be the new one, and that makes item 44 harmless to the flags.
    TMemoryTaggedReader second(more);
    user.v2_LoadFrom(second);
    EXPECT_FALSE(user.Data()._userInterface.canCreateAnyNodes);
    EXPECT_FALSE(user.Data()._userInterface.inheritedCanCreateNodes);
    EXPECT_TRUE(user.Data()._hasInheritance);
    EXPECT_TRUE(user.Data()._userInterface.inheritedSavePerRecord);
}

TEST(UserReaders, AWrongSizedItemRaisesAndTheUserKeepsItsFields) {
    // One user serves all the cases, so a field damaged by one bad reply would also show up in the
    // cases after it.
    TUser user;
    user.SetFIO("Прежнее");
    struct Case {
        const char* name;
        Items items;
    };
    // The sizes are wrong in different ways: a role is a 4-byte integer, group ids need a multiple
    // of 8 bytes and a bool has one byte. The third case lacks the node reference that must follow
    // the empty item.
    const Case cases[] = {
        {"role of 2 bytes", [](auto& w) { w.PutRaw(38, "ab", 2); }},
        {"groups of 12 bytes", [](auto& w) { w.PutRaw(34, "abcdefghijkl", 12); }},
        {"node ref without its id", [](auto& w) { Nested(w, 83, [](auto& b) { b.PutEmpty(1); }); }},
        {"bool of 2 bytes after good items",
         [](auto& w) {
             // The role and the name come before the faulty item and are valid by themselves.
             // Neither may stay in the user, so a reply is taken as a whole or not at all.
             w.PutInt(38, 1);
             Nested(w, 42, [](auto& b) { b.PutAnsi(1, "Новое"); });
             w.PutRaw(52, "ab", 2);
         }},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = Stream(c.items);
        TMemoryTaggedReader reader(bytes);
        EXPECT_THROW(user.v2_LoadFrom(reader), TaggedReaderException) << c.name;
        EXPECT_EQ(user.Data().m_fio, "Прежнее") << c.name;
        EXPECT_EQ(user.Data().m_role, 0) << c.name;
    }
}

// One constant each of types 1, 3 and 6 with an invalid QVariant as its value, so a test can tell
// an untouched constant from one that was given a value.
TConstEntryDynArray ThreeConstants() { return {Constant(1, 1, {}), Constant(2, 3, {}), Constant(3, 6, {})}; }

TEST(UserReaders, ConstantsBlock) {
    struct Case {
        const char* name;
        // True reads the items as the user's own values. False reads them as the values of the
        // parent, which go to the prnt fields and set parented.
        bool own;
        Items items;
        std::function<void(const TConstEntryDynArray&)> check;
    };
    // Item 19 selects a constant by its id, and the items after it belong to that constant until
    // the next 19. Items before the first 19 have no constant to go to.
    const Case cases[] = {
        {"starting with 13 changes nothing", true, [](auto& w) { w.PutInt(13, 5); },
         [](const TConstEntryDynArray& c) {
             EXPECT_FALSE(c[0].value.isValid());
             EXPECT_FALSE(c[0].parented);
         }},
        {"own values", true,
         [](auto& w) {
             w.PutInt(19, 1);
             w.PutInt(13, 5);
             w.PutInt(19, 2);
             w.PutAnsi(15, Ansi("Москва"));
             w.PutAnsi(30, Ansi("прим."));
             // 0x100 has a low byte of 0, so the access level comes out as alUser. The upper bytes
             // must not reach it.
             w.PutInt(35, 0x100);
             w.PutInt(19, 3);
             // This sets the record alone, and the field of the reference stays at -1.
             w.PutDouble(28, 9);
             w.PutEmpty(26);
         },
         [](const TConstEntryDynArray& c) {
             EXPECT_EQ(c[0].value.toInt(), 5);
             EXPECT_EQ(c[1].value.toString().toStdString(), "Москва");
             EXPECT_EQ(c[1].comment, "прим.");
             EXPECT_EQ(c[1].access, alUser);  // the low byte
             EXPECT_EQ(c[2].ref_rec, 9);
             EXPECT_EQ(c[2].ref_field, -1);
             EXPECT_TRUE(c[2].ignore);
             EXPECT_FALSE(c[0].parented);
         }},
        {"parent values", false,
         [](auto& w) {
             w.PutInt(19, 1);
             // The null flag goes to prntIsNull and leaves isNull alone, so the user's own state
             // and that of the parent can be told apart.
             w.PutEmpty(17);
             w.PutInt(19, 3);
             w.PutDouble(22, 4);
             w.PutInt(27, 0x201);
             // The empty item 24 says that the node reference after it is the node of the value
             // selection.
             w.PutEmpty(24);
             w.PutNodeRef(301);
         },
         [](const TConstEntryDynArray& c) {
             EXPECT_TRUE(c[0].prntIsNull);
             EXPECT_FALSE(c[0].isNull);
             EXPECT_TRUE(c[0].parented);
             EXPECT_EQ(c[2].prnt_rec, 4);
             EXPECT_EQ(c[2].prnt_func, sfDate);
             EXPECT_EQ(c[2].value_sel_ref, 301);
         }},
        {"unknown id skips its items", true,
         [](auto& w) {
             w.PutInt(19, 1);
             w.PutInt(13, 5);
             // No constant has id 99, so the 6 that follows must be dropped. If the selection
             // stayed on constant 1, its value would change from 5 to 6.
             w.PutInt(19, 99);
             w.PutInt(13, 6);
         },
         [](const TConstEntryDynArray& c) { EXPECT_EQ(c[0].value.toInt(), 5); }},
    };
    for (const Case& c : cases) {
        TUser user;
        // The list has to be there before the block is read, since the reader finds each constant
        // by its id in the user's list.
        user.SetConstants(ThreeConstants());
        const std::vector<uint8_t> bytes = Stream(c.items);
        TMemoryTaggedReader reader(bytes);
        user.ModifyConstants(reader, c.own);
        c.check(user.Data().constants);
    }
}

TEST(UserReaders, SettingsContentItemByItem) {
    // Pointers to members let one loop check every flag. The second pointer is null except for
    // items 25 and 26, which set the write and the upload flag together.
    struct Case {
        TBinTag tag;
        bool value;
        bool TUserInterface::*field;
        bool TUserInterface::*also;
    };
    const Case cases[] = {
        {14, true, &TUserInterface::savePerRecord, nullptr},
        {15, false, &TUserInterface::inheritedSavePerRecord, nullptr},
        {16, false, &TUserInterface::canSetupUser, nullptr},
        {17, false, &TUserInterface::inheritedCanSetupUser, nullptr},
        {20, false, &TUserInterface::inheritedCanCreateNodes, nullptr},
        {21, true, &TUserInterface::simplePopup, nullptr},
        {22, false, &TUserInterface::inheritedSimplePopup, nullptr},
        {23, true, &TUserInterface::canWritePublicFilters, nullptr},
        {24, false, &TUserInterface::inheritedCanWritePublicFilters, nullptr},
        {25, true, &TUserInterface::canWritePex, &TUserInterface::canUploadPex},
        {26, false, &TUserInterface::inheritedCanWritePex, &TUserInterface::inheritedCanUploadPex},
        {27, true, &TUserInterface::canViewDataHistory, nullptr},
        {28, false, &TUserInterface::inheritedCanViewDataHistory, nullptr},
        {29, true, &TUserInterface::canViewMetadataHistory, nullptr},
        {30, false, &TUserInterface::inheritedCanViewMetadataHistory, nullptr},
        {31, true, &TUserInterface::canWritePex, nullptr},
        {32, false, &TUserInterface::inheritedCanWritePex, nullptr},
        {33, true, &TUserInterface::canUploadPex, nullptr},
        {34, false, &TUserInterface::inheritedCanUploadPex, nullptr},
        {36, false, &TUserInterface::editNode, nullptr},
        {37, false, &TUserInterface::inheritedEditNode, nullptr},
    };
    for (const Case& c : cases) {
        // The values in the table are chosen against these defaults: canSetupUser starts as true
        // and is sent as false, savePerRecord starts as false and is sent as true. A value equal
        // to the default would prove nothing.
        TUser user;  // every right inherited at its default
        const std::vector<uint8_t> bytes = Stream([&](auto& w) { w.PutBool(c.tag, c.value); });
        TMemoryTaggedReader reader(bytes);
        user.ReadContent(reader);
        EXPECT_EQ(user.Data()._userInterface.*c.field, c.value) << int(c.tag);
        if (c.also) {
            EXPECT_EQ(user.Data()._userInterface.*c.also, c.value) << int(c.tag);
        }
        // One item of this numbering is enough to switch the user to the new form, after which the
        // old item for inheriting everything no longer applies.
        EXPECT_TRUE(user.Data()._newUserInterface) << int(c.tag);
    }
    // Start-up items clear the inheritance; 35 is the session count and leaves the form old; 6 is
    // followed by the item that holds the own values.
    TUser user;
    user.SetConstants(ThreeConstants());
    // Switched on first, so that the check further down proves that a start-up item switched it
    // off.
    user.SetInheritContent(true);
    const std::vector<uint8_t> bytes = Stream([](auto& w) {
        // A session count of 1 also sets the single-login flag to 255. It is no rights item, so
        // the form is still old when item 8 arrives and item 8 takes effect.
        w.PutInt(35, 1);
        w.PutEmpty(8);  // old form: every right inherited
        // Item 12 announces the web start node and the reference after it gives the id, the same
        // pairing as in block 83.
        w.PutEmpty(12);
        w.PutNodeRef(103);
        // Item 6 is empty and only says whose values come next. The constants are in block 202
        // right after it, so the two must stay together.
        w.PutEmpty(6);
        Nested(w, 202, [](auto& b) {
            b.PutInt(19, 1);
            b.PutInt(13, 8);
        });
        Nested(w, 7, [](auto& b) { b.PutAnsi(1, Ansi("ФИО")); });
        // Items 1, 3 and 4 collect the node, the login and the password, and the empty item 2
        // closes the entry and adds it to the list.
        Nested(w, 10, [](auto& b) {
            b.PutDouble(1, 101);
            b.PutAnsi(3, "l");
            b.PutAnsi(4, "p");
            b.PutEmpty(2);
        });
        // Tag numbers belong to one reader: here 38 is the service-user flag, while for LoadTags
        // it is the role.
        w.PutBool(38, true);
    });
    TMemoryTaggedReader reader(bytes);
    user.ReadContent(reader);
    const TUserData& d = user.Data();
    EXPECT_EQ(d.possible_login_count, 1);
    EXPECT_EQ(d.single_login, 255);
    EXPECT_FALSE(d._newUserInterface);
    EXPECT_FALSE(d.inherit_content);
    EXPECT_EQ(d.web_start_node, 103);
    EXPECT_EQ(d.constants[0].value.toInt(), 8);
    EXPECT_EQ(d.m_fio, "ФИО");
    // Asserted, because the checks below read entry 0.
    ASSERT_EQ(d.db_logins.Count(), 1);
    EXPECT_EQ(d.db_logins.Get(0).password.View(), "p");
    EXPECT_TRUE(d.db_logins.Get(0).db_props.empty());
    EXPECT_TRUE(d.isServiceUser);
}

TEST(UserReaders, AttributesItemByItem) {
    TUser user;
    // The tags have another meaning here than in the full reply: 115 is the locked flag and not
    // the hash. The rules are the same, though: a role of 2 becomes 0, and a single-login flag
    // with no count gives a count of 1.
    const std::vector<uint8_t> bytes = Stream([](auto& w) {
        const double ids[] = {20};
        w.PutRaw(105, ids, sizeof ids);
        w.PutInt(108, 2);
        w.PutBool(114, true);
        w.PutBool(115, true);
        // These two flags are kept as the raw byte and not as a bool, so 255 is expected back
        // unchanged.
        uint8_t on = 255;
        w.PutRaw(116, &on, 1);
        w.PutRaw(117, &on, 1);
        w.PutBool(119, true);
    });
    TMemoryTaggedReader reader(bytes);
    user.ReadAttributes(reader);
    const TUserData& d = user.Data();
    EXPECT_EQ(d.groups, std::vector<double>{20});
    EXPECT_EQ(d.m_role, 0);
    EXPECT_TRUE(d.inherit_server_ips);
    EXPECT_TRUE(d.m_locked);
    EXPECT_EQ(d.single_login, 255);
    EXPECT_EQ(d.possible_login_count, 1);
    EXPECT_EQ(d.change_pasword_on_login, 255);
    EXPECT_TRUE(d.useActiveDirectory);
}

TEST(UserReaders, DisplayFieldPaths) {
    struct Case {
        const char* name;
        Items items;
        TTableFieldPath path;  // of constant 4 (a primary key)
        int32_t format;        // of constant 1
    };
    // The item is a pair of 32-bit integers of which the first is the id of the constant. The 77
    // merely fills the second place, and no check depends on it.
    auto select = [](TMemoryTaggedWriter& w, int32_t id) {
        const int32_t raw[2] = {id, 77};
        w.PutRaw(10, raw, 8);
    };
    // The empty item 33 announces that the block 202 after it holds a path.
    auto path = [](TMemoryTaggedWriter& w, const Items& items) {
        w.PutEmpty(33);
        Nested(w, 202, items);
    };
    const Case cases[] = {
        {"table and field",
         [&](auto& w) {
             // Each item 5 opens a new step with its table and item 17 sets the field of the
             // latest step. So 301, 1, 302 gives {301, 1} and {302, 0}, where the last step has no
             // field yet.
             select(w, 4);
             path(w, [](auto& b) {
                 b.PutDouble(5, 301);
                 b.PutInt(17, 1);
                 b.PutDouble(5, 302);
             });
         },
         {{301, 1}, {302, 0}},
         0},
        {"field before any table is ignored",
         [&](auto& w) {
             // There is no step yet for this field to belong to. It must not be carried over to
             // table 301, whose field stays 0.
             select(w, 4);
             path(w, [](auto& b) {
                 b.PutInt(17, 1);
                 b.PutDouble(5, 301);
             });
         },
         {{301, 0}},
         0},
        {"a path of a constant not of type -1 is dropped",
         [&](auto& w) {
             // Constant 1 has type 1, so the path is read and dropped, but the constant stays
             // selected and the format 3 after the block still reaches it.
             select(w, 1);
             path(w, [](auto& b) { b.PutDouble(5, 301); });
             w.PutInt(36, 3);
         },
         {},
         3},
        {"an empty path changes nothing",
         [&](auto& w) {
             select(w, 4);
             path(w, [](auto&) {});
         },
         {},
         0},
    };
    for (const Case& c : cases) {
        TUser user;
        TConstEntryDynArray list = ThreeConstants();
        // The fourth entry, index 3 below, is the one of type -1 that may hold a path.
        list.push_back(Constant(4, -1, {}));
        user.SetConstants(list);
        const std::vector<uint8_t> bytes = Stream(c.items);
        TMemoryTaggedReader reader(bytes);
        user.ApplyDisplayFields(reader);
        const TTableFieldPath& got = user.Data().constants[3].displayField;
        // The sizes are asserted first, since the loop indexes both paths by the size of one.
        ASSERT_EQ(got.size(), c.path.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].table_id, c.path[i].table_id) << c.name;
            EXPECT_EQ(got[i].field_id, c.path[i].field_id) << c.name;
        }
        EXPECT_EQ(user.Data().constants[0].formatId, c.format) << c.name;
    }
}

TEST(UserReaders, GroupSettingsApplyOnlyWhereInherited) {
    TUser user;
    // Inherits save-per-record and the pex upload, not the rest; start-up settings inherited.
    const std::vector<uint8_t> own = Stream([](auto& w) {
        w.PutBool(89, true);
        w.PutBool(91, false);
        w.PutBool(90, false);
        w.PutBool(107, false);
        w.PutBool(106, false);
        w.PutBool(109, true);
        w.PutEmpty(35);
    });
    TMemoryTaggedReader ownReader(own);
    user.v2_LoadFrom(ownReader);
    // The group grants everything, so whatever is still false afterwards was kept by the user.
    // Item 99 covers both pex rights and must be split: uploading is inherited and becomes true,
    // writing is not and stays false.
    const std::vector<uint8_t> group = Stream([](auto& w) {
        w.PutBool(88, true);
        w.PutBool(90, true);
        w.PutBool(99, true);
        Nested(w, 83, [](auto& b) {
            b.PutEmpty(2);
            b.PutNodeRef(100);
            b.PutInt(3, 1);
            b.PutDouble(100, 55);
        });
    });
    TMemoryTaggedReader groupReader(group);
    user.ReadGroupSettings(groupReader);
    const TUserInterface& ui = user.Data()._userInterface;
    EXPECT_TRUE(ui.savePerRecord);
    EXPECT_FALSE(ui.canSetupUser);
    EXPECT_FALSE(ui.canWritePex);
    EXPECT_TRUE(ui.canUploadPex);
    EXPECT_EQ(user.Data().start_node, 100);
    EXPECT_EQ(user.Data().start_action, 1);
    EXPECT_EQ(user.Data().start_script, 55);
}

// ---------------------------------------------------------------------------------------------
// Setters and lists

TEST(UserSetters, Marks) {
    TUser user;
    // Setting the value that is already there marks nothing, so an unchanged role is not sent.
    user.SetRole(0);
    EXPECT_EQ(user.Modified(), 0);  // the current role
    user.AddGroup(20);
    EXPECT_EQ(user.Modified(), umGroups);
    TUser again;
    again.AddGroup(20);
    TUser present;
    const std::vector<uint8_t> bytes = Stream([](auto& w) {
        const double ids[] = {20};
        w.PutRaw(34, ids, sizeof ids);
    });
    TMemoryTaggedReader reader(bytes);
    present.LoadTags(reader);
    // Adding a group the user already has does not store it twice, but it still marks the groups
    // as changed.
    present.AddGroup(20);
    EXPECT_EQ(present.GroupCount(), 1);
    EXPECT_EQ(present.Modified(), umGroups);
    // Removing an id that is not in the list does nothing, and looking it up gives -1.
    present.RemoveGroup(99);
    EXPECT_EQ(present.GroupCount(), 1);
    EXPECT_EQ(present.GetGroupIndex(99), -1);
    EXPECT_EQ(present.GetGroupIndex(20), 0);
    TUser single;
    // The single login is a view of the session count: false sets 0, true sets 1, and both mark
    // the session limit.
    single.SetSingleLogin(false);
    EXPECT_EQ(single.Data().possible_login_count, 0);
    single.SetSingleLogin(true);
    EXPECT_EQ(single.Data().possible_login_count, 1);
    EXPECT_EQ(single.Modified(), umSessionLimit);
}

TEST(UserSetters, RightsAndTheirIndexes) {
    TUser user;
    // The index has three states: 0 for inherited, 1 for allowed and 2 for denied. Setting a value
    // of one's own always leaves state 0, because the setter also clears the inherited flag.
    EXPECT_EQ(user.GetCanSetupUserIndex(), 0);
    user.SetCanSetupUser(false);
    EXPECT_EQ(user.GetCanSetupUserIndex(), 2);
    EXPECT_FALSE(user.GetInheritedCanSetupUser());
    user.SetSavePerRecord(true);
    EXPECT_EQ(user.GetSavePerRecordIndex(), 1);
    EXPECT_FALSE(user.GetInheritedSavePerRecotd());
    EXPECT_FALSE(user.GetCanViewDataHistory());
    // Role 1 grants both history rights when they are asked for, without writing them to the
    // user's flags.
    user.SetRole(1);
    EXPECT_TRUE(user.GetCanViewDataHistory());
    EXPECT_TRUE(user.GetCanViewMetadataHistory());
    EXPECT_EQ(user.GetCanViewDataHistoryIndex(), 1);
    TUserInterface ui;
    // The copy handed out has the rights as they take effect with the role, while Data() keeps
    // what was stored. Writing the copy back would turn a right of the role into one of the user.
    user.GetUserInteface(ui);
    EXPECT_TRUE(ui.canViewDataHistory);
    EXPECT_FALSE(user.Data()._userInterface.canViewDataHistory);
    // A list of types replaces both the permission for any type and the inheritance.
    user.SetCanCreateNodeTypes({9});
    EXPECT_FALSE(user.GetCanCreateAnyNodes());
    EXPECT_FALSE(user.GetInheritedCanCreateNodes());
    TUserInterface defaults;
    defaults.canCreateNodeTypes = {5};
    // Inheriting everything also puts the rights back to their defaults: setup, node editing and
    // creating any node on, the others checked here off. The list of types is not touched.
    defaults.SetAllInherited(true);
    EXPECT_TRUE(defaults.canSetupUser && defaults.editNode && defaults.canCreateAnyNodes);
    EXPECT_FALSE(defaults.savePerRecord || defaults.canWritePex || defaults.canViewDataHistory);
    EXPECT_EQ(defaults.canCreateNodeTypes, std::vector<int32_t>{5});
}

TEST(UserLifecycle, PreconditionsAreAssertions) {
    TUser user;
    // A user can be initialised as created only once. The second call raises, even with another
    // id.
    user.InitCreated(40, "user");
    EXPECT_THROW(user.InitCreated(41, "other"), EAssertionFailed);
    EXPECT_THROW(user.SetTableRow(nullptr), EAssertionFailed);
    // This one is on the heap because the release that brings the count from 1 to 0 deletes the
    // object.
    auto* counted = new TUser;
    counted->_AddRef();
    counted->_Release();  // frees it
    // Here the count is 0 from the start. The release must raise before it comes to deleting, as
    // this object is on the stack.
    TUser never;
    EXPECT_THROW(never._Release(), EAssertionFailed);
}

// A constants library of three references: one with a value, one without, one that names no
// field; it notes which values it is asked for.
class TReferenceConstants : public TImplements<TInterfacedObject, IGlobalConsts> {
public:
    int32_t GetCount() override { return 3; }
    void GetDescriptorByIndex(int32_t index, TConstDescriptor& d) override {
        d = TConstDescriptor();
        // Indexes 0, 1 and 2 give the ids 30, 29 and 28, so code that took the index for the id,
        // or sorted by id, would fail the comparison below.
        d.id = 30 - index;  // the library's order is not the ids' order
        d.data_type = 6;
        d.name = "ref" + std::to_string(index);
        d.title = "Ссылка " + std::to_string(index);
        d.table_id = 301;
        // The last reference has no field, which makes it the one for which no value may be
        // requested.
        d.field_id = index == 2 ? 0 : 1;
        d.sel_value_ref = 5;
        d.sel_value_field = 6;
        d.access = alAdmin;
    }
    void GetDescriptorByID(int32_t, TConstDescriptor&) override {}
    void GetInt(int32_t, int32_t&, TConstState&) override {}
    void GetDouble(int32_t id, double& value, TConstState& state) override {
        asked.push_back(id);
        value = 77;
        // The value is 77 even for the null constant, so a caller that overlooks the state shows
        // up with a record of 77 instead of 0.
        state.isNull = id == 29;
    }
    void GetString(int32_t, std::string&, TConstState&) override {}
    void GetDateTime(int32_t, double&, TConstState&) override {}
    void GetValue(int32_t, TConstValueContainer&) override {}
    void RefreshCache() override {}
    std::vector<uint8_t> GetResolvedConstantContent() override { return {}; }
    // The ids in the order in which GetDouble was called.
    std::vector<int32_t> asked;
};

TEST(UserConstants, ReferencesTakeTheLibrarysRecord) {
    struct Kernel : UserKernel {
        ComPtr<TReferenceConstants> constants{new TReferenceConstants};
        // Puts the library in place of the one from the base double and keeps it as a member, so
        // that the test can read which ids were asked for.
        ComPtr<IGlobalConsts> GetGlobalConsts() override { return ComPtr<IGlobalConsts>(constants.Get()); }
    };
    ComPtr<Kernel> kernel(new Kernel);
    TUser user;
    user.Init(40, kernel.Get(), false);
    // This fills the list of constants from the descriptors of the library, so the kernel has to
    // be bound by Init before it.
    user.CreateEmptyUser();
    const TConstEntryDynArray& c = user.Data().constants;
    ASSERT_EQ(c.size(), 3u);
    const struct {
        int32_t id;
        int32_t field;
        double record;
    } rows[] = {{30, 1, 77}, {29, 1, 0}, {28, 0, 0}};
    // The three rows are a reference with a value, one that is null and gets record 0, and one
    // without a field, which gets record 0 with no request made.
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c[i].id, rows[i].id);
        EXPECT_EQ(c[i].ref_node, 301);
        EXPECT_EQ(c[i].ref_field, rows[i].field);
        EXPECT_EQ(c[i].ref_rec, rows[i].record);
        EXPECT_EQ(c[i].value_sel_ref, 5);
        EXPECT_EQ(c[i].value_sel_fld, 6);
        EXPECT_EQ(c[i].access, alAdmin);
        EXPECT_EQ(c[i].caption, "Ссылка " + std::to_string(i));
        EXPECT_FALSE(c[i].parented) << "no users table is bound";
    }
    EXPECT_EQ(kernel->constants->asked, (std::vector<int32_t>{30, 29})) << "a reference without a field is not asked";
}

TEST(UserStore, NeedsAPasswordAfterANewLogin) {
    TUser user;
    user.SetLogin("new");
    // Caught by hand and not with EXPECT_THROW, because the text shown to the person at the screen
    // is checked as well.
    try {
        user.Store();
        ADD_FAILURE() << "stored";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Вам необходимо ввести пароль");
    }
    // The check can also be called by itself and refuses for the same reason, before anything is
    // sent.
    EXPECT_THROW(user.CheckBeforeStore(), Exception);
    TUser untouched;
    untouched.Store();  // nothing to store: no session is needed
}

TEST(UsersTable, AddFindRemoveSort) {
    TUsersTable table;
    // Entries without a name or without an image are left out, and a known id keeps its first
    // entry. Of five calls only ids 3 and 4 remain.
    table.AddUser(1, "", 5, false);   // no name
    table.AddUser(2, "b", 0, false);  // no image
    table.AddUser(3, "Вася", 5, true);
    table.AddUser(4, "Anna", 6, false);
    table.AddUser(3, "again", 5, false);  // id already there
    ASSERT_EQ(table.UserCount(), 2);
    // RemoveUser takes a position and FindUser takes an id. With two entries the positions -1 and
    // 2 lie just outside the range and change nothing.
    table.RemoveUser(-1);
    table.RemoveUser(2);
    EXPECT_EQ(table.UserCount(), 2);
    table.Sort();
    // Names are compared as UTF-8 bytes: "A" is 0x41 and the Cyrillic letters start at 0xD0.
    EXPECT_EQ(table.GetUserEntry(0)->UserName, "Anna");  // bytes: Latin before Cyrillic
    EXPECT_EQ(table.GetUserEntry(1)->UserName, "Вася");
    // Still checked, so the later call with the same id did not overwrite the entry.
    EXPECT_TRUE(table.FindUser(3)->Checked);
    table.RemoveUser(0);
    EXPECT_EQ(table.FindUser(4), nullptr);
    EXPECT_EQ(table.UserCount(), 1);
    EXPECT_EQ(table.Count(), 1);
}

TEST(DbLoginList, LoadsEntriesAndNamesOnlyFoundDatabases) {
    TDbLoginList list;
    const std::vector<uint8_t> bytes = Stream([](auto& w) {
        w.PutDouble(1, 101);
        w.PutAnsi(3, "a");
        w.PutAnsi(4, "secret");
        w.PutBytes(5, std::vector<uint8_t>{9});
        // The empty item 2 closes an entry. What was collected before it goes to the list as one
        // login.
        w.PutEmpty(2);
        w.PutDouble(1, 102);  // clears the pending login
        w.PutEmpty(2);
    });
    TMemoryTaggedReader reader(bytes);
    list.Load(reader);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(0)->login, "a");
    EXPECT_TRUE(list.Get(0)->db_props.empty());  // no tree service: the database is not found
    EXPECT_TRUE(list.Get(1)->login.empty());
    EXPECT_TRUE(list.Get(1)->password.Empty());
    // The text meant for logs shows asterisks in place of the password.
    const std::string dump = list.DebugText();
    EXPECT_EQ(dump.find("secret"), std::string::npos);
    EXPECT_NE(dump.find("***"), std::string::npos);
    TDbLoginList copy;
    copy.Assign(list);
    // A copy must carry the real password and not the masked form, or the logins would be lost on
    // the next store.
    EXPECT_EQ(copy.Get(0)->password.View(), "secret");
}

TEST(UserStorageVersion, BelowFourTwelveOneEightyEightIsOne) {
    struct Case {
        int32_t packed;
        int version;
    };
    // The packed number is compared as a whole. Release 188 is the first of generation 2, 4.11
    // stays in generation 1 even with release 900, and 5.0 passes with release 0 because the major
    // number weighs most.
    const Case cases[] = {
        {(4 << 24) | (12 << 16) | 187, 1},
        {(4 << 24) | (12 << 16) | 188, 2},
        {(4 << 24) | (11 << 16) | 900, 1},
        {(5 << 24), 2},
    };
    for (const Case& c : cases) {
        ComPtr<UserSession> session(new UserSession);
        session->version = c.packed;
        EXPECT_EQ(GetUserStorageVersion(session.Get()), c.version) << c.packed;
    }
}

TEST(UserInfoScript, NodeTwoItemsTwentyAndTwentyTwo) {
    struct Case {
        Items items;
        double script;
        int32_t kind;
    };
    // The empty item 20 announces the script and the node reference after it gives its id, while
    // item 22 gives the kind. Other items are passed over, and whatever is missing comes back as
    // 0.
    const Case cases[] = {
        {[](auto& w) {
             w.PutInt(2, 6);
             w.PutEmpty(20);
             w.PutNodeRef(501);
             w.PutInt(22, 3);
         },
         501, 3},
        {[](auto& w) { w.PutInt(22, 2); }, 0, 2},
        {[](auto& w) { w.PutAnsi(9, "realm"); }, 0, 0},
    };
    for (const Case& c : cases) {
        ComPtr<test::KernelWithSession> kernel(new test::KernelWithSession);
        kernel->session->storage->content = Stream(c.items);
        // GetUserInfoScript takes no kernel as an argument and uses this global one, so it has to
        // be set before the call.
        QuorvelKernel = ComPtr<IKivoraKernel>(kernel.Get());
        // Starts at -1, a value no case expects, so the last case proves that the function writes
        // the 0 itself.
        int32_t kind = -1;
        EXPECT_EQ(GetUserInfoScript(kind), c.script);
        EXPECT_EQ(kind, c.kind);
        // The global is cleared so that later tests do not find this kernel. The checks above are
        // EXPECT and not ASSERT, so a failing one still gets here.
        QuorvelKernel.Reset();
    }
}

TEST(HostAddress, ResolvesIPv4AndMarksTheUnresolved) {
    // An empty name gives -1, the mark of an address that was not found.
    EXPECT_EQ(GetHostAddress(""), -1);
    EXPECT_EQ(GetHostAddressString("127.0.0.1"), "127.0.0.1");
    // Names under .invalid are reserved and never registered, so the lookup fails on any network
    // that follows the standard and the placeholder text appears.
    EXPECT_EQ(GetHostAddressString("nonexistent.invalid"), "???.???.???.???");
}

}  // namespace
}  // namespace kiv
