/*
 * Answers requests for account settings, constant values and start content, and turns the body of
 * a user store into changes to an Account. FindUserCommand hands out a table entry; for most codes
 * its handler is wrapped by Run, which resolves the caller into a Call, and the handler then
 * checks access, loads accounts and writes tagged items. Stores take two phases: UserStore's
 * constructor parses and checks the body into a list of steps, and Apply later checks the caller's
 * rights, runs the steps on a loaded Account and saves it. The Read and Block helpers are the two
 * directions of the same nested formats. Bad input is reported by throwing TreeError.
 */
#include "agent/UserCommands.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "agent/Connection.h"
#include "agent/GlobalConstants.h"
#include "agent/PasswordRules.h"
#include "agent/RequestBody.h"
#include "agent/TreeStore.h"
#include "agent/UserAccounts.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/auth/PasswordHash.h"
#include "kivnet/wire/WireItems.h"
#include "platform/text/CodePages.h"

namespace kva {
namespace {

constexpr char kBadParameters[] = "Неверный формат параметров запроса";
constexpr char kAdminsOnly[] = "Операция доступна только администраторам";
// Counts bytes, not characters. For UTF-16 constants the limit is doubled, which gives 8192 bytes.
constexpr uint32_t kMaxText = 4096;
// Groups, database logins, addresses and constants of one account at most.
constexpr size_t kMaxEntries = 1000;
constexpr uint8_t kReference = 151;  // the item after an empty one that holds a node id

[[noreturn]] void Malformed() { throw TreeError(kBadParameters); }

// One nested block (or a whole body) as its items in order.
using Block = RequestBody;

// The size must match exactly, so an item of another width is refused instead of being cut or
// padded. The copy avoids reading a T through a string's bytes, which need not be aligned for it.
template <class T>
T Fixed(const std::string& data) {
    if (data.size() != sizeof(T)) Malformed();
    T v;
    std::memcpy(&v, data.data(), sizeof v);
    return v;
}
bool Flag(const std::string& data) { return Fixed<uint8_t>(data) != 0; }
std::string Text(const std::string& data) {
    if (data.size() > kMaxText) throw TreeError("Слишком длинный текст в параметрах запроса");
    return data;
}
void NoData(const std::string& data) {
    if (!data.empty()) Malformed();
}
// Splits an item into equal values. For doubles, 16 bytes give two values, 20 bytes are refused,
// and so is anything above 8000 bytes. An empty item is a valid empty list.
template <class T>
std::vector<T> Array(const std::string& data) {
    if (data.size() % sizeof(T) != 0 || data.size() / sizeof(T) > kMaxEntries) Malformed();
    std::vector<T> out(data.size() / sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), data.data(), data.size());
    return out;
}
// Takes the size the list would have after the next entry, so callers pass size() + 1 before
// adding and the thousandth entry still fits.
void Bounded(size_t count) {
    if (count > kMaxEntries) Malformed();
}

// A stored number: SQLite keeps no NaN, and no infinity is a scale or a node.
double Finite(const std::string& data) {
    const double v = Fixed<double>(data);
    if (!std::isfinite(v)) Malformed();
    return v;
}

// A wire id as a node id: only whole numbers that a double holds exactly.
std::optional<int64_t> NodeOf(double id) {
    // 9007199254740992 is 2^53; above it neighbouring whole numbers share a double, and an id
    // could name the wrong node. The tests must precede the cast, which is undefined for values
    // that int64_t cannot hold. So 20.0 gives 20, while 20.5, -1 and NaN give nothing.
    if (!std::isfinite(id) || id < 0 || id > 9007199254740992.0 || std::floor(id) != id) return std::nullopt;
    return static_cast<int64_t>(id);
}

// Walks a block's items; a node reference is an empty item followed by the item holding the id.
class Cursor {
public:
    // Keeps a reference to the block's items, so the block must outlive the cursor; callers
    // therefore hold it in a named variable.
    explicit Cursor(const Block& b) : items_(b.Items()) {}
    // Must be called before the first Tag or Data: at_ starts at the largest size_t, and the first
    // increment wraps it to 0.
    bool Next() { return ++at_ < items_.size(); }
    uint8_t Tag() const { return items_[at_].first; }
    const std::string& Data() const { return items_[at_].second; }
    // Consumes two items and leaves the cursor on the second, so the caller's loop goes on after
    // the id. The tag of the second item is not compared with kReference; an empty item at the end
    // of a block is malformed.
    double Reference() {
        NoData(Data());
        if (!Next()) Malformed();
        return Finite(Data());
    }

private:
    const std::vector<std::pair<uint8_t, std::string>>& items_;
    size_t at_ = static_cast<size_t>(-1);
};

// The rights items of a store body and of the generation-2 reply: the value and the inherited flag.
struct RightItems {
    uint8_t value, inherited;
    uint32_t bit;
};
// One table serves both directions: Generation2 writes the pairs from it and UserStore finds the
// bit of an incoming tag in it.
constexpr RightItems kRightItems[] = {
    {88, 89, userright::kSavePerRecord}, {90, 91, userright::kSetupUser},         {95, 96, userright::kSimplePopup},
    {97, 98, userright::kPublicFilters}, {106, 107, userright::kWritePex},        {108, 109, userright::kUploadPex},
    {102, 103, userright::kDataHistory}, {104, 105, userright::kMetadataHistory}, {111, 112, userright::kEditNode},
};

void SetBit(uint32_t& set, uint32_t bit, bool on) { set = on ? set | bit : set & ~bit; }

// Items that are absent leave their field alone, so the caller passes a fresh Account and gets 0
// for them. A repeated tag overrides the earlier one. Unknown tags are skipped, and the id item
// after an unknown reference falls into the default case as well.
void ReadStartup(const std::string& bytes, Account& a) {
    const Block block(bytes);
    for (Cursor c(block); c.Next();) {
        switch (c.Tag()) {
            case 1: a.rootNode = c.Reference(); break;
            case 2: a.startNode = c.Reference(); break;
            case 3: a.startAction = Fixed<int32_t>(c.Data()); break;
            case 4: a.startScript = c.Reference(); break;
            case 12: a.webStartNode = c.Reference(); break;
            default: break;
        }
    }
}

void ReadPersonal(const std::string& bytes, Account& a) {
    const Block block(bytes);
    for (const auto& [tag, data] : block.Items()) {
        // The order gives the tag: tag 1 is fio, tag 3 is post, tag 6 is registerNumber.
        // PersonalBlock writes the same order.
        std::string* texts[] = {&a.fio, &a.subdivision, &a.post, &a.phone, &a.email, &a.registerNumber};
        if (tag >= 1 && tag <= 6)
            *texts[tag - 1] = Text(data);
        else if (tag == 7)
            a.scale = Finite(data);  // kept as sent: the readers take what they accept
    }
}

// Item 19 selects a constant by id and the items after it describe that constant until the next
// 19. Selecting an id again goes on with the same entry, so the result holds each id once, in
// order of first selection. Example: 19(5) 13(7) 19(6) 20 19(5) 25(3) gives one constant, 5, with
// value 7 and selection field 3.
std::vector<ConstantValue> ReadConstants(const std::string& bytes) {
    const Block block(bytes);
    std::vector<ConstantValue> out;
    std::optional<size_t> selected;
    std::map<int32_t, size_t> index;  // constant id → its place in out
    std::set<int32_t> dropped;
    for (Cursor c(block); c.Next();) {
        const uint8_t tag = c.Tag();
        const std::string& data = c.Data();
        if (tag == 19) {
            const int32_t id = Fixed<int32_t>(data);
            // The place is taken before push_back, so it is the index the new entry gets. If the
            // id is known, emplace changes nothing and returns the earlier place.
            auto [at, added] = index.emplace(id, out.size());
            if (added) {
                Bounded(out.size() + 1);
                out.push_back({});
                out.back().id = id;
            }
            selected = at->second;
            // Selecting a dropped constant again brings it back, along with what was read for it
            // before.
            dropped.erase(id);
            continue;
        }
        if (!selected) continue;  // items before the first selection belong to no constant
        // Looked up anew for each item, since a push_back for a new constant may move the entries.
        ConstantValue& v = out[*selected];
        // The item's tag is stored as the kind, which lets WriteConstants send the value back
        // under the same tag.
        auto value = [&v, tag](const std::string& bytes) {
            v.kind = tag;
            v.value = bytes;
        };
        switch (tag) {
            case 13:
            case 27:
                // Called for its size check; the bytes are stored as they came.
                Fixed<int32_t>(data);
                value(data);
                break;
            case 14:
            case 16:
            case 22:
            case 28:
                Fixed<double>(data);
                value(data);
                break;
            case 15: value(Text(data)); break;
            case 34:
                if (data.size() % 2 != 0 || data.size() > 2 * kMaxText) Malformed();
                value(data);
                break;
            case 17:
            case 26:
                NoData(data);
                value({});
                break;
            case 20: dropped.insert(v.id); break;  // the group's value again: no own value
            case 24: v.selectionNode = c.Reference(); break;
            case 25: v.selectionField = Fixed<int32_t>(data); break;
            case 30: v.comment = Text(data); break;
            case 35: v.access = Fixed<int32_t>(data); break;
            default: break;
        }
    }
    // Dropped entries are removed at the end because index holds positions in out, which an
    // earlier removal would shift.
    std::erase_if(out, [&](const ConstantValue& v) { return dropped.count(v.id) != 0; });
    return out;
}

// Items 1, 3, 4 and 5 fill a pending login and item 2 adds it to the list, so a login without its
// closing 2 is not stored. Item 1 also clears the texts of the previous login, so it has to come
// first.
std::vector<DbLogin> ReadLogins(const std::string& bytes) {
    const Block block(bytes);
    std::vector<DbLogin> out;
    DbLogin pending;
    for (const auto& [tag, data] : block.Items()) {
        switch (tag) {
            case 1: pending = {Finite(data), {}, {}, {}}; break;
            case 3: pending.login = Text(data); break;
            case 4: pending.password = Text(data); break;
            case 5: pending.props = Text(data); break;
            case 2:
                NoData(data);
                Bounded(out.size() + 1);
                out.push_back(pending);
                break;
            default: break;
        }
    }
    return out;
}

// The allowed server addresses; an unresolved host's address (-1) is not kept, its name is.
void ReadAddresses(const std::string& bytes, Account& a) {
    const Block block(bytes);
    a.addresses.clear();
    bool any = false;
    for (const auto& [tag, data] : block.Items()) {
        if (tag == 1) {
            NoData(data);
            any = true;
        } else if (tag == 2) {
            const int32_t ip = Fixed<int32_t>(data);
            if (ip == -1) continue;
            Bounded(a.addresses.size() + 1);
            a.addresses.push_back({ip, {}});
        } else if (tag == 3) {
            Bounded(a.addresses.size() + 1);
            a.addresses.push_back({std::nullopt, Text(data)});
        }
    }
    // An address list without entries means all addresses, the same as an explicit item 1.
    // Example: 2(-1) followed by 3 with a name keeps one host entry and leaves allAddresses false.
    a.allAddresses = any || a.addresses.empty();
}

std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: a negative char shifted right would index before kDigits. Byte
    // 0xAF gives "af".
    for (const unsigned char ch : bytes) {
        out += kDigits[ch >> 4];
        out += kDigits[ch & 15];
    }
    return out;
}

// UTF-8 of a Windows-1251 text, for messages.
std::string Utf8(std::string_view ansi) {
    // Windows-1251 uses one byte per character and each maps to a single UTF-16 unit, so the
    // input's size is enough room. A failed conversion gives an empty text.
    std::u16string wide(ansi.size(), u'\0');
    const int n = kiv::platform::MultiByteToWide(1251, ansi, wide.data(), static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return kiv::platform::Utf16ToUtf8(wide);
}

// A reply or a nested block being written.
class Items {
public:
    // Writes the object's raw bytes, so the C++ type of the argument decides the width on the
    // wire. Pass exactly the type the reader expects: an int in place of a uint8_t would make a
    // 4-byte item, which Fixed<uint8_t> refuses.
    template <class T>
    Items& Value(uint8_t t, const T& v) {
        w_.WriteTag(t, &v, sizeof v);
        return *this;
    }
    Items& Bytes(uint8_t t, std::string_view bytes) {
        w_.WriteTag(t, bytes.data(), static_cast<uint32_t>(bytes.size()));
        return *this;
    }
    Items& Bool(uint8_t t, bool v) { return Value(t, static_cast<uint8_t>(v ? 1 : 0)); }
    Items& Reference(uint8_t t, double id) { return Bytes(t, {}).Value(kReference, id); }
    std::string Take() {
        // Flushed first so that the buffer holds all items before it is copied out.
        w_.Flush();
        return std::string(reinterpret_cast<const char*>(w_.Data()), w_.Size());
    }

private:
    adt::MemoryTaggedWriter w_;
};

std::string StartupBlock(const Account& a) {
    Items b;
    b.Reference(1, a.rootNode).Reference(2, a.startNode).Value(3, a.startAction).Reference(4, a.startScript);
    b.Reference(12, a.webStartNode);
    return b.Take();
}

std::string PersonalBlock(const Account& a) {
    Items b;
    uint8_t t = 1;
    for (const std::string* text : {&a.fio, &a.subdivision, &a.post, &a.phone, &a.email, &a.registerNumber})
        b.Bytes(t++, *text);
    // Left out at 1.0, which is also the value of a fresh Account, so reading the block back gives
    // the same scale.
    if (a.scale != 1.0) b.Value(7, a.scale);
    return b.Take();
}

// Item 19 has to lead, as ReadConstants attaches what follows to the last selected id. Kind 0
// means no value item, so such a constant carries just its other properties.
void WriteConstants(Items& b, const std::vector<ConstantValue>& values) {
    for (const ConstantValue& v : values) {
        b.Value(19, v.id);
        if (v.kind != 0) b.Bytes(v.kind, v.value);
        if (v.selectionNode) b.Reference(24, *v.selectionNode);
        if (v.selectionField) b.Value(25, *v.selectionField);
        if (v.comment) b.Bytes(30, *v.comment);
        if (v.access) b.Value(35, *v.access);
    }
}

std::string ConstantsBlock(const std::vector<ConstantValue>& values) {
    Items b;
    WriteConstants(b, values);
    return b.Take();
}

std::string LoginsBlock(const Account& a) {
    Items b;
    for (const DbLogin& l : a.logins) {
        b.Value(1, l.database);
        if (!l.props.empty()) b.Bytes(5, l.props);
        // Item 2 comes last because it closes the login for ReadLogins.
        b.Bytes(3, l.login).Bytes(4, l.password).Bytes(2, {});
    }
    return b.Take();
}

std::string AddressBlock(const Account& a) {
    Items b;
    if (a.allAddresses) b.Bytes(1, {});
    for (const ServerAddress& address : a.addresses) {
        if (address.ip)
            b.Value(2, *address.ip);
        else
            b.Bytes(3, address.host);
    }
    return b.Take();
}

// Sends ids as 8-byte doubles, the form in which item 34 of a store is read back by Array<double>.
std::string GroupIds(const std::vector<int64_t>& groups) {
    std::string out;
    for (const int64_t g : groups) {
        const double id = static_cast<double>(g);
        out.append(reinterpret_cast<const char*>(&id), sizeof id);
    }
    return out;
}

// The values of the groups of an account: the first group that has a constant gives its value.
std::vector<ConstantValue> GroupValues(UserAccounts& accounts, const std::vector<int64_t>& groups) {
    std::vector<ConstantValue> out;
    std::set<int32_t> given;
    for (const int64_t g : groups) {
        // Binding the loop to the member keeps the temporary Account alive until the loop ends, so
        // its values can be moved out.
        for (ConstantValue& v : accounts.Load(g).constants) {
            if (given.insert(v.id).second) out.push_back(std::move(v));
        }
    }
    return out;
}

bool Right(const Account& a, uint32_t bit) { return (a.rights & bit) != 0; }
bool Inherited(const Account& a, uint32_t bit) { return (a.inherited & bit) != 0; }

// The items both generations read alike (the common items), but the login (1 has it as the name)
// and the hash text (only when asked for).
void WriteCommon(Items& r, const Account& a, bool withLogin) {
    if (withLogin) r.Bytes(4, a.login);
    r.Bytes(34, GroupIds(a.groups));
    // Sent only when true; its absence tells the reader that the account has start-up settings of
    // its own.
    if (a.inheritStartup) r.Bool(35, true);
    r.Bytes(37, ConstantsBlock(a.constants)).Value(38, a.role).Bytes(42, PersonalBlock(a));
    r.Bytes(45, LoginsBlock(a)).Bytes(50, AddressBlock(a)).Bool(51, a.inheritAddresses).Bool(52, a.locked);
    r.Value(80, a.singleLogin).Value(81, a.changePassword).Bool(82, a.domainLogin).Value(110, a.loginCount);
    r.Bool(114, a.service);
}

// The generation-2 load: hash items when asked, the start-up block, the groups' values, every
// right with its inherited flag, then the common items.
std::string Generation2(UserAccounts& accounts, const Account& a, int64_t node, bool withHash) {
    Items r;
    if (withHash) {
        // The hash and its salt go out as a pair or not at all, since one is of no use without the
        // other.
        if (a.md5Hash.size() == 16 && a.md5Salt.size() == 8) r.Bytes(30, a.md5Hash).Bytes(31, a.md5Salt);
        // Key takes the node separately because an Account does not hold its login user's id or
        // key.
        if (const std::optional<LoginKey> key = accounts.Key(node)) r.Bytes(115, key->key).Bytes(116, key->salt);
        if (!a.hashText.empty()) r.Bytes(86, a.hashText);
    }
    r.Bytes(83, StartupBlock(a));
    const std::vector<ConstantValue> inherited = GroupValues(accounts, a.groups);
    if (!inherited.empty()) r.Bytes(84, ConstantsBlock(inherited));
    // 94 comes before 92 and 93: reading it clears the right to create any node.
    r.Bool(94, a.inheritedCreate);
    if (a.createAny)
        r.Bool(92, true);
    else
        r.Bytes(93, {reinterpret_cast<const char*>(a.createTypes.data()), a.createTypes.size() * sizeof(int32_t)});
    for (const RightItems& i : kRightItems) r.Bool(i.value, Right(a, i.bit)).Bool(i.inherited, Inherited(a, i.bit));
    WriteCommon(r, a, true);
    return r.Take();
}

// A group's effective settings for its members that inherit: its own values, and for a right it
// inherits itself the right's default.
std::string Effective(const Account& g) {
    // A right the group inherits takes its bit from kDefaults, whatever the group's own bit says:
    // an inherited kEditNode gives true, an inherited kPublicFilters false. A right it does not
    // inherit gives the group's own bit.
    auto value = [&](uint32_t bit) { return Inherited(g, bit) ? (userright::kDefaults & bit) != 0 : Right(g, bit); };
    Items startup;
    startup.Reference(1, g.rootNode).Reference(2, g.startNode).Value(3, g.startAction).Reference(12, g.webStartNode);
    startup.Value(100, g.startScript);
    Items r;
    r.Bytes(83, startup.Take());
    r.Bool(88, value(userright::kSavePerRecord)).Bool(90, value(userright::kSetupUser));
    // Inherited creation counts as permission to create any node, the same outcome as the group's
    // own createAny.
    if (g.inheritedCreate || g.createAny)
        r.Bool(92, true);
    else
        r.Bytes(93, {reinterpret_cast<const char*>(g.createTypes.data()), g.createTypes.size() * sizeof(int32_t)});
    r.Bool(95, value(userright::kSimplePopup)).Bool(97, value(userright::kPublicFilters));
    r.Bool(99, value(userright::kWritePex));
    r.Bool(102, value(userright::kDataHistory)).Bool(104, value(userright::kMetadataHistory));
    r.Bool(106, value(userright::kWritePex)).Bool(108, value(userright::kUploadPex));
    r.Bool(111, value(userright::kEditNode));
    return r.Take();
}

// The settings content and the attributes of the reply by entry id.
std::string SettingsContent(const Account& a) {
    Items r;
    if (!a.inheritStartup) {
        r.Reference(1, a.rootNode).Reference(2, a.startNode).Value(3, a.startAction).Reference(4, a.startScript);
        r.Reference(12, a.webStartNode);
    }
    r.Bytes(6, {}).Bytes(6, ConstantsBlock(a.constants));
    r.Bytes(7, PersonalBlock(a)).Bytes(10, LoginsBlock(a)).Bytes(11, AddressBlock(a));
    using namespace userright;
    r.Bool(14, Right(a, kSavePerRecord)).Bool(15, Inherited(a, kSavePerRecord));
    r.Bool(16, Right(a, kSetupUser)).Bool(17, Inherited(a, kSetupUser));
    if (a.createAny)
        r.Bytes(18, {});
    else
        r.Bytes(19, {reinterpret_cast<const char*>(a.createTypes.data()), a.createTypes.size() * sizeof(int32_t)});
    r.Bool(20, a.inheritedCreate);
    r.Bool(21, Right(a, kSimplePopup)).Bool(22, Inherited(a, kSimplePopup));
    r.Bool(23, Right(a, kPublicFilters)).Bool(24, Inherited(a, kPublicFilters));
    // 25 and 26 are the older combined right: the separate ones (31 to 34) that follow correct it.
    r.Bool(25, Right(a, kWritePex)).Bool(26, Inherited(a, kWritePex));
    r.Bool(27, Right(a, kDataHistory)).Bool(28, Inherited(a, kDataHistory));
    r.Bool(29, Right(a, kMetadataHistory)).Bool(30, Inherited(a, kMetadataHistory));
    r.Bool(31, Right(a, kWritePex)).Bool(32, Inherited(a, kWritePex));
    r.Bool(33, Right(a, kUploadPex)).Bool(34, Inherited(a, kUploadPex));
    r.Value(35, a.loginCount);
    r.Bool(36, Right(a, kEditNode)).Bool(37, Inherited(a, kEditNode));
    r.Bool(38, a.service);
    return r.Take();
}

std::string Attributes(const Account& a) {
    Items r;
    r.Bytes(105, GroupIds(a.groups)).Value(108, a.role).Bool(114, a.inheritAddresses).Bool(115, a.locked);
    r.Value(116, a.singleLogin).Value(117, a.changePassword).Bool(119, a.domainLogin);
    return r.Take();
}

// Lives for one request. The handlers should judge access by who, the copy in which Run may have
// cleared the admin flag, and not look the caller up again.
struct Call {
    RequestContext& request;
    UserAccounts& accounts;
    Principal who;
};

// A user's settings: the user itself and administrators.
Account OwnOrAdmin(const Call& c, double id) {
    const std::optional<int64_t> node = NodeOf(id);
    const bool allowed = node && (c.who.admin || *node == c.who.node);
    if (!allowed) throw TreeError(kAdminsOnly);
    Account a = c.accounts.Load(*node);
    if (!a.known) throw TreeError("Пользователь " + std::to_string(*node) + " не найден");
    return a;
}

// A group's values and settings: its members and administrators.
Account MemberOrAdmin(const Call& c, double id) {
    const std::optional<int64_t> node = NodeOf(id);
    const bool member = node && std::find(c.who.groups.begin(), c.who.groups.end(), *node) != c.who.groups.end();
    if (!node || !(c.who.admin || member)) throw TreeError(kAdminsOnly);
    Account a = c.accounts.Load(*node);
    if (!a.known) throw TreeError("Пользователь " + std::to_string(*node) + " не найден");
    return a;
}

constexpr int64_t kDefaultUserGroup = 20;  // the group whose settings new users start from

// 115: the generation-2 load of a user (item 2), the server's default-user settings (no item 2:
// those of the group of all users), or a group's effective settings (item 3).
void Settings(Call& c) {
    const Block body(c.request.Body());
    bool hash = false, own = false, effective = false;
    for (const auto& [tag, data] : body.Items()) {
        hash = hash || tag == 1;
        own = own || tag == 2;
        effective = effective || tag == 3;
    }
    const double header = c.request.Header().nodeId;
    if (effective) {
        c.request.Part(Effective(MemberOrAdmin(c, header)));
    } else {
        // Needed even for the default settings: the header must name the caller, or the caller
        // must be an administrator. It also proves the header to be a whole id, which the cast on
        // the next line relies on.
        const Account user = OwnOrAdmin(c, header);
        const int64_t node = own ? static_cast<int64_t>(header) : kDefaultUserGroup;
        c.request.Part(Generation2(c.accounts, own ? user : c.accounts.Load(kDefaultUserGroup), node, hash));
    }
    c.request.End();
}

// Empty content sends no part, just the end of the reply, so a client sees "nothing there" as a
// reply without parts.
void Answer(Call& c, const std::string& data) {
    if (!data.empty()) c.request.Part(data);
    c.request.End();
}

// 15: the values of the user's groups; 14: a group's own values.
void GroupsValues(Call& c) {
    Answer(c, ConstantsBlock(GroupValues(c.accounts, OwnOrAdmin(c, c.request.Header().nodeId).groups)));
}
void GroupValuesOf(Call& c) { Answer(c, ConstantsBlock(MemberOrAdmin(c, c.request.Header().nodeId).constants)); }

// 122: the settings by entry id (kva's entry id is the user's node id).
void ByEntry(Call& c) {
    const Block body(c.request.Body());
    std::optional<double> entry;
    for (const auto& [tag, data] : body.Items()) {
        if (tag == 4) entry = Fixed<double>(data);
    }
    if (!entry) Malformed();
    const Account a = OwnOrAdmin(c, *entry);
    Answer(c, Items().Bytes(1, SettingsContent(a)).Bytes(2, Attributes(a)).Take());
}

// 539: a login must be no other user's before it is stored.
void CheckLogin(Call& c) {
    if (!c.who.admin) throw TreeError(kAdminsOnly);
    const Block body(c.request.Body());
    std::optional<double> id;
    std::optional<std::string> login;
    for (const auto& [tag, data] : body.Items()) {
        if (tag == 1) id = Fixed<double>(data);
        if (tag == 2) login = Text(data);
    }
    // Both items are required; if one is repeated, the last counts.
    if (!id || !login) Malformed();
    const std::optional<int64_t> node = NodeOf(*id);
    if (!node) Malformed();
    if (c.accounts.LoginTaken(*node, *login))
        throw TreeError("Пользователь с именем " + Utf8(*login) + " уже существует");
    c.request.End();
}

// 116: the start content of a user: its own start-up settings, or, when it inherits them, those
// of the first of its groups that has its own. A start action goes only with a start node.
void StartContent(Call& c) {
    const Account user = OwnOrAdmin(c, c.request.Header().nodeId);
    std::optional<Account> from;
    if (!user.inheritStartup) from = user;
    // Stops at the first group with start-up settings of its own, even if all of them are 0; later
    // groups are not asked then.
    for (size_t i = 0; !from && i < user.groups.size(); ++i) {
        Account g = c.accounts.Load(user.groups[i]);
        if (g.known && !g.inheritStartup) from = std::move(g);
    }
    Items r;
    // Zero means unset and is left out, unlike in StartupBlock, which sends zeros. The demo user
    // 40, with start node 105, action 0 and script 42, gets items 2, 3 and 4 and no item 1.
    if (from && from->rootNode != 0) r.Reference(1, from->rootNode);
    if (from && from->startNode != 0) r.Reference(2, from->startNode).Value(3, from->startAction);
    if (from && from->startScript != 0) r.Reference(4, from->startScript);
    Answer(c, r.Take());
}

// 137 and 138: a user's own settings by number, kept as opaque bytes.
constexpr size_t kMaxSetting = 1 << 20;

// The node comes from the session's login and not from the request, so these two commands cannot
// reach another user's settings.
int64_t OwnNode(const Call& c) {
    if (c.who.node < 0) throw TreeError("Пользователь не найден");
    return c.who.node;
}

void ReadSetting(Call& c) {
    const int32_t number = RequestBody(c.request.Body()).Required<int32_t>(1);
    // An unset number and an empty stored value look alike to the client: neither produces a part.
    Answer(c, c.accounts.Setting(OwnNode(c), number).value_or(std::string()));
}

void WriteSetting(Call& c) {
    // The number travels in the extra data because the whole body is the value. A body of exactly
    // 1048576 bytes still fits.
    const int32_t number = RequestBody(c.request.Extra()).Required<int32_t>(1);
    if (c.request.Body().size() > kMaxSetting)
        throw TreeError("Слишком длинное значение настройки пользователя (больше 1 МиБ)");
    c.accounts.SetSetting(OwnNode(c), number, c.request.Body());
    c.request.End();
}

// The handler is a template argument, so each Run<Handler> is a plain function that fits into the
// command table. A TreeError thrown at any depth becomes a failed reply here; other exceptions
// pass through.
template <void (*Handler)(Call&)>
void Run(RequestContext& r) {
    try {
        TreeStore* tree = r.Server().tree;
        UserAccounts* accounts = r.Server().accounts;
        if (!tree || !accounts) throw TreeError("Дерево метаданных недоступно");
        Principal who = tree->Who(static_cast<int64_t>(r.LoginId()));
        // Has to precede the handler: its access checks read who.admin. The change is made to this
        // request's copy alone.
        if (r.Server().facts.Revoked(r.SessionId(), 1)) who.admin = false;
        Call c{r, *accounts, std::move(who)};
        Handler(c);
    } catch (const TreeError& e) {
        r.Fail({kivnet::CompactTextFromUtf8(e.what()), "", ""});
    }
}

// 14 serves two owners: a user, group or role node gets its own constant values; any other
// header (0, the process, or a node that is no account) gets the global constants' values.
void ConstantValues(RequestContext& r) {
    UserAccounts* accounts = r.Server().accounts;
    const std::optional<int64_t> node = NodeOf(r.Header().nodeId);
    // The load here just tells the two owners apart; the access check follows in GroupValuesOf,
    // which loads the account again. Without accounts the request falls through to the global
    // constants.
    if (accounts && node && accounts->Load(*node).known) return Run<GroupValuesOf>(r);
    try {
        GlobalConstantValues(r);
    } catch (const TreeError& e) {
        r.Fail({kivnet::CompactTextFromUtf8(e.what()), "", ""});
    }
}

constexpr Command kUserCommands[] = {
    {14, "constant values of an account or of the process", false, false, ConstantValues},
    {15, "user's group constant values", false, false, Run<GroupsValues>},
    {115, "user settings", false, false, Run<Settings>},
    {116, "user start content", false, false, Run<StartContent>},
    {137, "user setting", false, false, Run<ReadSetting>},
    {138, "store user setting", false, false, Run<WriteSetting>},
    {122, "user settings by entry", false, false, Run<ByEntry>},
    {539, "check user login", false, false, Run<CheckLogin>},
};

}  // namespace

// Returns a pointer into a constant table, valid for the life of the program, or null for a code
// that is not handled here. The first match wins, so codes must be unique.
const Command* FindUserCommand(uint32_t code) noexcept {
    for (const Command& c : kUserCommands) {
        if (c.code == code) return &c;
    }
    return nullptr;
}

// Checks the whole body before any account is loaded, so a malformed item near the end can't leave
// a half-applied store. Each accepted item adds a step, and Apply runs the steps in the order of
// the items, so a later item overrides an earlier one. Recognised tags are collected for the
// permission check; unknown ones are skipped and not recorded.
UserStore::UserStore(const std::string& body) {
    const Block block(body);
    auto step = [this](std::function<void(Account&)> f) { steps_.push_back(std::move(f)); };
    for (const auto& [tag, data] : block.Items()) {
        const uint8_t t = tag;
        // The steps capture d by value, so they own their bytes and outlive block and body.
        const std::string& d = data;
        bool known = true;
        switch (t) {
            case 38: {
                const int32_t role = Fixed<int32_t>(d);
                // Role 2 is stored as 0; other numbers are kept as sent.
                step([role](Account& a) { a.role = role == 2 ? 0 : role; });
                break;
            }
            case 33: {
                const std::string login = Text(d);
                step([login](Account& a) { a.login = login; });
                break;
            }
            case 115:
                if (d.size() != sizeof(kivnet::Sha256Digest)) Malformed();
                key_ = d;
                break;
            case 116:
                if (d.size() != kivnet::kSha256SaltSize) Malformed();
                salt_ = d;
                break;
            case 30:
                if (d.size() != 16) Malformed();
                // The readable hash follows the MD5 hash here, but Apply replaces it when the same
                // store also carries a login key.
                step([d](Account& a) { a.md5Hash = d, a.hashText = Hex(d); });
                break;
            case 31:
                if (d.size() != 8) Malformed();
                step([d](Account& a) { a.md5Salt = d; });
                break;
            case 82: step([v = Flag(d)](Account& a) { a.domainLogin = v; }); break;
            case 114: step([v = Flag(d)](Account& a) { a.service = v; }); break;
            // Although it changes nothing, the tag is still recorded, so it counts in Apply's
            // permission check.
            case 113: break;  // kva keeps no roles table: the groups are the node's
            case 34: {
                std::vector<int64_t> groups;
                for (const double g : Array<double>(d)) {
                    const std::optional<int64_t> id = NodeOf(g);
                    if (!id) Malformed();
                    groups.push_back(*id);
                }
                step([groups](Account& a) { a.groups = groups; });
                break;
            }
            case 35: step([v = Flag(d)](Account& a) { a.inheritStartup = v; }); break;
            case 42: {
                Account personal;
                ReadPersonal(d, personal);
                // The block replaces all personal data: a text missing from it becomes empty and a
                // missing scale 1.0, because it was read into a fresh Account.
                step([personal](Account& a) {
                    a.fio = personal.fio, a.subdivision = personal.subdivision, a.post = personal.post;
                    a.phone = personal.phone, a.email = personal.email, a.registerNumber = personal.registerNumber;
                    a.scale = personal.scale;
                });
                break;
            }
            case 37: step([v = ReadConstants(d)](Account& a) { a.constants = v; }); break;
            case 92:
                NoData(d);
                // Setting the creation right ends its inheritance, so the order with item 94
                // matters: 94(1) then 92 leaves inheritedCreate false, 92 then 94(1) leaves it
                // true.
                step([](Account& a) { a.createAny = true, a.inheritedCreate = false; });
                break;
            case 93:
                step([v = Array<int32_t>(d)](Account& a) {
                    a.createAny = false, a.createTypes = v, a.inheritedCreate = false;
                });
                break;
            case 94: step([v = Flag(d)](Account& a) { a.inheritedCreate = v; }); break;
            case 45: step([v = ReadLogins(d)](Account& a) { a.logins = v; }); break;
            case 80: step([v = Fixed<uint8_t>(d)](Account& a) { a.singleLogin = v; }); break;
            case 110: step([v = Fixed<int32_t>(d)](Account& a) { a.loginCount = v; }); break;
            case 81: step([v = Fixed<uint8_t>(d)](Account& a) { a.changePassword = v; }); break;
            case 51: step([v = Flag(d)](Account& a) { a.inheritAddresses = v; }); break;
            case 50: {
                Account addresses;
                ReadAddresses(d, addresses);
                step([addresses](Account& a) {
                    a.addresses = addresses.addresses, a.allAddresses = addresses.allAddresses;
                });
                break;
            }
            case 52:
                // Kept apart from the step too, because Apply compares it with the stored flag
                // before running the steps.
                locked_ = Flag(d);
                step([v = *locked_](Account& a) { a.locked = v; });
                break;
            case 83: {
                Account startup;
                ReadStartup(d, startup);
                step([startup](Account& a) {
                    // Sending start-up settings ends their inheritance. An item 35 set to 1 after
                    // this block turns it on again while the values stay stored.
                    a.inheritStartup = false;
                    a.rootNode = startup.rootNode, a.startNode = startup.startNode, a.startAction = startup.startAction;
                    a.startScript = startup.startScript, a.webStartNode = startup.webStartNode;
                });
                break;
            }
            default: {
                known = false;
                for (const RightItems& i : kRightItems) {
                    if (t != i.value && t != i.inherited) continue;
                    const bool v = Flag(d);
                    const bool inherited = t == i.inherited;
                    step([v, inherited, bit = i.bit](Account& a) {
                        // Example from inherited 0x1FF: item 97 with 1 sets bit 0x8 in rights and
                        // clears it in inherited, giving 0x1F7; an item 98 with 1 after it
                        // restores 0x1FF. The inherited item must therefore follow the value item
                        // to have effect.
                        SetBit(inherited ? a.inherited : a.rights, bit, v);
                        // a right set on its own is no longer inherited
                        if (!inherited) SetBit(a.inherited, bit, false);
                        a.newRights = true;
                    });
                    known = true;
                }
                break;
            }
        }
        if (known) tags_.insert(t);
    }
    // A key is derived with its salt, so one half without the other would make the login unusable.
    if (key_.has_value() != salt_.has_value()) Malformed();
    if (key_) tags_.insert(115);
}

// Checks come first and writes last, so a refused store changes nothing. The key, the settings and
// the history are written by separate calls with no transaction opened here; a caller has to run
// this within UserAccounts::Transacted for them to be stored together.
void UserStore::Apply(UserAccounts& accounts, const Principal& who, int64_t node, const PasswordRules& rules) const {
    if (tags_.empty()) return;
    Account a = accounts.Load(node);
    if (!a.known) throw TreeError("Узел " + std::to_string(node) + " не пользователь");
    if (!who.admin) {
        // A user keeps his own personal data, constant values and database logins; the locked
        // flag that every store carries may come unchanged.
        static const std::set<uint8_t> kOwn = {42, 37, 45, 52};
        // std::includes needs both ranges sorted, which std::set gives, and tests that no tag lies
        // outside kOwn. Tags {37, 42} pass for the user's own node, {38, 42} do not; 52 passes if
        // its flag equals the stored one.
        const bool own = node == who.node && std::includes(kOwn.begin(), kOwn.end(), tags_.begin(), tags_.end()) &&
                         (!locked_ || *locked_ == a.locked);
        if (!own) throw TreeError(kAdminsOnly);
    }
    // Name, groups and key live in the tables of login users. Save skips these for an account
    // without a login, so without this test the change would be lost silently.
    const bool needsLogin = tags_.count(33) || tags_.count(34) || key_;
    if (needsLogin && !a.hasLogin) throw TreeError("Узел " + std::to_string(node) + " не пользователь");
    // Taken before the steps run: the administrator test and the history both compare the old
    // state with the new.
    const Account before = a;
    for (const auto& f : steps_) f(a);
    // The last administrator that can log in stays one: without him no account could be mended.
    const auto administers = [](const Account& x) { return x.hasLogin && x.role == 1 && !x.locked; };
    if (administers(before) && !administers(a) && !accounts.OtherAdministrator(node))
        throw TreeError("Нельзя лишить прав последнего администратора");
    if (key_) {
        // The same rule as a password change: under a realm the salt is the realm's.
        if (!rules.realm.empty() && *salt_ != RealmSalt(rules.realm))
            throw TreeError("Соль пароля не соответствует области сервера");
        // Loads the pair to get the login's id, then replaces salt and key together.
        std::optional<LoginKey> key = accounts.Key(node);
        if (!key) throw TreeError("Узел " + std::to_string(node) + " не пользователь");
        key->salt = *salt_;
        key->key = *key_;
        accounts.SetKey(*key);
        // Comes after the steps and so overrides the text derived from an MD5 hash in the same
        // body.
        a.hashText = Hex(*key_);
    }
    accounts.Save(node, a, who.node);
    accounts.History().RecordAccount(who.node, node, before, a, key_.has_value());
}

// Returns an empty string instead of throwing when the caller may not see the node or it is no
// account, so a caller can append the result as it is.
std::string UserRecordItems(UserAccounts& accounts, const Principal& who, int64_t node) {
    if (!who.admin && node != who.node) return {};
    const Account a = accounts.Load(node);
    if (!a.known) return {};
    Items r;
    // The rights as generation 1 reads them: all inherited, or the old settings block.
    if (a.inherited == userright::kAll && a.inheritedCreate) {
        r.Bytes(44, {});
    } else {
        Items old;
        old.Bool(1, Right(a, userright::kSavePerRecord)).Bool(2, Right(a, userright::kSetupUser));
        if (a.createAny)
            old.Bytes(4, {});
        else
            old.Bytes(3, {reinterpret_cast<const char*>(a.createTypes.data()), a.createTypes.size() * sizeof(int32_t)});
        if (Right(a, userright::kSimplePopup)) old.Bytes(5, {});
        r.Bytes(39, old.Take());
    }
    WriteCommon(r, a, false);
    return r.Take();
}

}  // namespace kva
