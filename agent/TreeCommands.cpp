/*
 * Answers the client's requests on the node tree: records, children, contents, searches, changes,
 * copies and whole-node transfers. FindTreeCommand maps a request code to an entry of
 * kTreeCommands, whose Run wrapper finds the tree and the principal, builds a Call and passes it
 * to the handler. A handler reads its items from the body, calls TreeStore, which gets the
 * principal, and sends Part and End. Handlers that change nodes then pass the touched ids to
 * Notify. A TreeError thrown on the way becomes a failure reply in Run, so a refused change
 * reaches no other session.
 */
#include "agent/TreeCommands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "agent/Connection.h"
#include "agent/CursorCommands.h"
#include "agent/DataTables.h"
#include "agent/NamePattern.h"
#include "agent/PasswordRules.h"
#include "agent/RequestBody.h"
#include "agent/TableMetadataReader.h"
#include "agent/TagStream.h"
#include "agent/TreeStore.h"
#include "agent/UserAccounts.h"
#include "agent/UserCommands.h"
#include "kivnet/adt/core/AdtException.h"

namespace kva {
namespace {

constexpr size_t kMaxFound = 10000;  // nodes one search answers at most
// Handed to the NamePattern of a search with item 68; a plain or strict name search does not use
// it.
constexpr auto kSearchBound = std::chrono::seconds(2);
constexpr size_t kRecordsPerPart = 200;  // node records of one part of 554
// Bits of item 22 in requests 1 and 103, which combine: 0x41 asks for the path and the size.
constexpr uint32_t kOptionPath = 0x1, kOptionIdPath = 0x2, kOptionAcl = 0x8, kOptionSize = 0x40,
                   kOptionRecordCount = 0x80, kOptionUser = 0x200;
// A bit of item 22 in request 6, where that item has its own meaning, apart from the option bits
// above.
constexpr uint32_t kCopyChildren = 32;
constexpr int32_t kNoSizeTest = -99999;
constexpr size_t kMaxCarried = 1 << 20;  // items kept per node for the client, in bytes

using Body = RequestBody;

// A node's image as the client writes it (tag 9): 0 says the node has none of its own, so it
// shows its type's image, which the tree stores as -1.
std::optional<int32_t> OwnImage(std::optional<int32_t> written) {
    // An absent item stays absent and leaves the image unchanged; 0 becomes -1, and WriteRecord in
    // turn leaves out a negative image.
    if (written && *written == 0) return -1;
    return written;
}

// A wire id as a node id: only whole numbers that a double holds exactly.
int64_t NodeId(double id) {
    // Checked before the cast, which is undefined for a double that int64_t cannot hold. NaN, -1
    // and 12.5 get the same message as a node that does not exist.
    if (!std::isfinite(id) || id < 0 || id > 9007199254740992.0 || std::floor(id) != id) {
        throw TreeError("Узел не найден");
    }
    return static_cast<int64_t>(id);
}

// A TagStream with the conventions of these replies: ids go out as 8-byte doubles and booleans as
// one byte of 0 or 1. Take moves the bytes out, so a Reply is used up by it.
class Reply {
public:
    // The argument's type decides the item's size on the wire: an int32_t gives 4 bytes, an
    // int64_t 8. Changing the type of a variable passed here changes the format.
    template <class T>
    Reply& Value(uint8_t t, const T& v) {
        s_.Value(t, v);
        return *this;
    }
    Reply& Id(uint8_t t, int64_t id) { return Value(t, static_cast<double>(id)); }
    Reply& Bytes(uint8_t t, std::string_view bytes) {
        s_.Bytes(t, bytes);
        return *this;
    }
    Reply& Bool(uint8_t t, bool v) { return Value(t, static_cast<uint8_t>(v ? 1 : 0)); }
    std::string Take() { return s_.Take(); }

private:
    TagStream s_;
};

// Child lists put many records into one stream with nothing between them, so item 1 must stay the
// first item of a record. Defaults are left out: a negative parent or image, an empty description
// or identifier.
void WriteRecord(Reply& r, const NodeRecord& n) {
    r.Id(1, n.id).Value(2, n.type);
    if (n.parent >= 0) r.Id(3, n.parent);
    r.Bytes(4, n.name);
    if (n.link) r.Id(7, *n.link);
    r.Value(8, n.style);
    if (n.image >= 0) r.Value(9, n.image);
    if (!n.description.empty()) r.Bytes(12, n.description);
    if (!n.identifier.empty()) r.Bytes(13, n.identifier);
    r.Value(16, n.action).Value(18, n.mask);
    // The four times go out as items 46 to 49 in array order.
    for (int i = 0; i < 4; ++i) r.Value(static_cast<uint8_t>(46 + i), n.times[i]);
    r.Id(54, n.modUser).Bool(56, n.audit).Value(57, n.state);
    // An empty item 10 marks a node that has children; without children it is absent.
    if (n.hasChildren) r.Bytes(10, {});
}

// What a handler needs for one request. node is -1 when the header holds no usable id, so handlers
// go through HeaderNode or test nodeValid. body is empty for requests whose bytes are the content
// itself.
struct Call {
    RequestContext& request;
    TreeStore& tree;
    Principal who;
    Body body;
    int64_t node;  // the header's node id, when it is one
    bool nodeValid;
};

// Sends one notice per distinct id and skips negative ones: touched 5, 3, 5, -1 gives notices for
// 3 and 5. The handlers call it after End, so the caller's own reply is finished first.
void Notify(RequestContext& r, const std::vector<int64_t>& touched) {
    std::vector<int64_t> ids = touched;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (int64_t id : ids) {
        if (id < 0) continue;
        r.PushToOtherSessions(kivnet::tag::kNotification, Reply().Id(3, id).Take());
    }
}

// For handlers that cannot work without a node. The throw ends the request with a failure, whereas
// NodeInfo and WriteChildren answer an invalid id with an empty reply.
int64_t HeaderNode(const Call& c) {
    if (!c.nodeValid) throw TreeError("Узел не найден");
    return c.node;
}

// 1 and 103: one record, the optional items only when asked.
void NodeInfo(Call& c, bool userRequest) {
    const std::optional<uint32_t> options = c.body.Value<uint32_t>(22);
    // Item 1 is read for request 103 alone; for request 1 it stays absent and the comparison with
    // 2 below is false.
    const std::optional<uint32_t> what = userRequest ? c.body.Value<uint32_t>(1) : std::nullopt;
    std::optional<NodeRecord> n = c.nodeValid ? c.tree.Info(c.who, c.node) : std::nullopt;
    if (!n) {
        c.request.End();  // unknown: an empty reply
        return;
    }
    const uint32_t o = options.value_or(0);
    Reply r;
    WriteRecord(r, *n);
    // One Path call serves both options: 14 carries the names, 15 the ids as an array of doubles.
    if (o & (kOptionPath | kOptionIdPath)) {
        std::string names;
        std::vector<int64_t> ids;
        c.tree.Path(n->id, names, ids);
        if (o & kOptionPath) r.Bytes(14, names);
        if (o & kOptionIdPath) {
            std::vector<double> path(ids.begin(), ids.end());
            r.Bytes(15, {reinterpret_cast<const char*>(path.data()), path.size() * sizeof(double)});
        }
    }
    if (o & kOptionAcl) {
        std::string entries;
        // An entry is 16 bytes: the principal as a double, then the allowed and the denied mask at
        // 4 bytes each. RedistributeAcl reads the same layout.
        for (const AclEntry& e : c.tree.Acl(n->id)) {
            const double user = static_cast<double>(e.principal);
            entries.append(reinterpret_cast<const char*>(&user), 8);
            entries.append(reinterpret_cast<const char*>(&e.allowed), 4);
            entries.append(reinterpret_cast<const char*>(&e.denied), 4);
        }
        r.Bytes(5, entries);
    }
    // The item has 4 bytes, so a larger size is capped: 3 GiB is reported as 2147483647. The row
    // count below is capped the same way.
    if (o & kOptionSize) r.Value(6, static_cast<int32_t>(std::min<int64_t>(n->contentSize, INT32_MAX)));
    if (o & kOptionRecordCount) {
        DataTables* tables = c.request.Server().tables;
        // A node that is not a table, or a server without data tables, gives 0 rows, so the item
        // is present whenever it was asked for.
        const int64_t rows = tables && n->type == nodetype::kTable ? tables->RowCount(n->id) : 0;
        r.Value(27, static_cast<int32_t>(std::min<int64_t>(rows, INT32_MAX)));
    }
    const bool userType = n->type == nodetype::kUser || n->type == nodetype::kGroup || n->type == nodetype::kRole;
    // Looked up for users, groups and roles only, so the conditions below that test facts also
    // exclude other nodes.
    const std::optional<UserFacts> facts = userType ? c.tree.User(n->id) : std::nullopt;
    if ((o & kOptionUser) && userType) {
        r.Bool(52, facts && facts->locked);
        // The name is nested as item 1 inside 42. Without account facts the node's own name stands
        // in for the display name.
        r.Bytes(42, Reply().Bytes(1, facts ? facts->display : n->name).Take());
    }
    if (userRequest && facts && facts->developer) r.Value(38, uint32_t{1});
    // The refusal below may come this late because nothing has been sent yet; the record built so
    // far is dropped.
    if (userRequest && what == 2u && facts) {
        // Another user's roles are the administrators' to see.
        if (!c.who.admin && c.who.node != n->id) throw TreeError("Операция доступна только администраторам");
        // Every group the user belongs to, groups and roles alike, in the order they are kept: the
        // same ids as the record's item 34; the client decides what each of them shows as.
        std::vector<double> groups(facts->groups.begin(), facts->groups.end());
        r.Bytes(34, {reinterpret_cast<const char*>(groups.data()), groups.size() * sizeof(double)});
    }
    std::string data = r.Take();
    // Asked without options, a user's record carries its settings as the older client reads them.
    if (!userRequest && o == 0 && userType && c.request.Server().accounts)
        data += UserRecordItems(*c.request.Server().accounts, c.who, n->id);
    c.request.Part(data);
    c.request.End();
}

// Lists the children as the given principal sees them, who need not be the caller. A child passes
// only with all the bits of permissions in its mask: 5 rejects a mask of 4, and 0 lets everything
// through.
void WriteChildren(Call& c, const Principal& as, const ChildFilter& filter, uint32_t permissions) {
    Reply r;
    if (c.nodeValid) {
        c.tree.Children(as, c.node, filter, [&](const NodeRecord& n) {
            if ((n.mask & permissions) == permissions) WriteRecord(r, n);
        });
    }
    const std::string data = r.Take();
    // No children means no part at all, only the end of the reply.
    if (!data.empty()) c.request.Part(data);
    c.request.End();
}

// More node types than there are make no filter.
constexpr size_t kMaxFilterTypes = 1000;

// The types sit in different items: 3 in request 5, but 2 in request 123, where 3 holds the
// permissions.
ChildFilter FilterOf(const Body& b, uint8_t typesTag) {
    ChildFilter f;
    if (const std::string* types = b.Find(typesTag)) f.types = Body::Array<int32_t>(*types);
    if (f.types.size() > kMaxFilterTypes) throw MalformedBody();
    // Asking for the configuration type by name has the same effect as item 6.
    f.configuration = b.Has(6) || std::find(f.types.begin(), f.types.end(), nodetype::kConfiguration) != f.types.end();
    return f;
}

void ChildrenInfo(Call& c) { WriteChildren(c, c.who, FilterOf(c.body, 3), 0); }

void UserChildrenInfo(Call& c) {
    // An empty body lists the caller's own view and needs no administrator right. With a body,
    // item 1 names the user whose view is wanted.
    if (c.body.Empty()) {
        WriteChildren(c, c.who, {}, 0);
        return;
    }
    if (!c.who.admin) throw TreeError("Операция доступна только администраторам");
    const std::optional<Principal> as = c.tree.AsUser(NodeId(c.body.Required<double>(1)));
    if (!as) throw TreeError("Пользователь не найден");
    WriteChildren(c, *as, FilterOf(c.body, 2), c.body.Value<uint32_t>(3).value_or(0));
}

void AddNode(Call& c) {
    NewNode n;
    n.type = c.body.Required<int32_t>(2);
    n.parent = NodeId(c.body.Required<double>(3));
    n.name = c.body.Text(4).value_or("");
    if (auto id = c.body.Value<double>(1)) n.id = NodeId(*id);
    if (auto link = c.body.Value<double>(7)) n.link = NodeId(*link);
    n.replica = c.body.Value<double>(29).value_or(0);
    // The session is recorded with the new node; WriteWholeNode passes its own session id to
    // Import when it fills a node that its session has just made.
    n.session = c.request.SessionId();
    // A link node must name its target, so a request without item 7 is refused before the tree is
    // asked.
    if (n.type == nodetype::kLink && !n.link) throw MalformedBody();
    // A table node takes a definition that becomes SQLite tables: a developer's work.
    if (n.type == nodetype::kTable && !c.who.developer)
        throw TreeError("Недостаточно прав для операции над узлом " + std::to_string(n.parent));
    std::vector<int64_t> touched;
    const int64_t id = c.tree.Add(c.who, n, touched);
    c.request.Part(Reply().Id(1, id).Take());
    c.request.End();
    Notify(c.request, touched);
}

// Delete and Restore take the same arguments and answer with an empty reply, so the TreeStore
// method is a template parameter and each becomes a handler of its own.
template <void (TreeStore::*Change)(const Principal&, int64_t, std::vector<int64_t>&)>
void NodeChange(Call& c) {
    std::vector<int64_t> touched;
    (c.tree.*Change)(c.who, HeaderNode(c), touched);
    c.request.End();
    Notify(c.request, touched);
}

void EmptyTrash(Call& c) {
    std::vector<int64_t> touched;
    c.tree.EmptyTrash(c.who, touched);
    c.request.End();
    Notify(c.request, touched);
}

// An item missing from the body leaves its value unset in NodeChanges, which keeps "not mentioned"
// apart from an empty text or a 0.
void ModifyNode(Call& c) {
    NodeChanges ch;
    const Body& b = c.body;
    ch.identifier = b.Text(13);
    ch.name = b.Text(4);
    ch.description = b.Text(12);
    if (auto v = b.Value<double>(3)) ch.parent = NodeId(*v);
    if (auto v = b.Value<double>(21)) ch.precede = NodeId(*v);
    if (auto v = b.Value<double>(7)) ch.link = NodeId(*v);
    ch.image = OwnImage(b.Value<int32_t>(9));
    ch.action = b.Value<int32_t>(16);
    ch.style = b.Value<uint32_t>(8);
    ch.moveLast = b.Has(25);
    ch.state = b.Value<int32_t>(57);
    ch.replica = b.Value<double>(29);
    if (auto v = b.Value<uint8_t>(56)) ch.audit = *v != 0;
    // The user items of a user, group or role are its account's, stored in the same transaction.
    const UserStore users(c.request.Body());
    UserAccounts* accounts = c.request.Server().accounts;
    // Refused before any change is made. It also means that accounts is not null wherever modify
    // applies user items.
    if (!users.Empty() && !accounts) throw TreeError("Дерево метаданных недоступно");
    std::vector<int64_t> touched;
    const int64_t id = HeaderNode(c);
    auto modify = [&] {
        c.tree.Modify(c.who, id, ch, touched);
        // The password rules are read from the stored content of the users node at the moment of
        // the change.
        if (!users.Empty()) users.Apply(*accounts, c.who, id, DecodePasswordRules(c.tree.ServerContent(node::kUsers)));
    };
    // With accounts present, a refusal from Apply also takes back the Modify before it. Without
    // them there are no user items, so the tree change stands alone.
    if (accounts)
        accounts->Transacted(modify);
    else
        modify();
    c.request.End();
    Notify(c.request, touched);
}

void CopyNode(Call& c) {
    const int64_t dest = NodeId(c.body.Required<double>(3));
    const std::string name = c.body.Text(4).value_or("");
    const uint32_t options = c.body.Value<uint32_t>(22).value_or(0);
    // A version id (26) copies that kept content of the node instead of its current one.
    const double version = c.body.Value<double>(26).value_or(0);
    // 0 is taken as "no version", the same as a missing item; any other value must be a valid id.
    const int64_t versionId = version == 0 ? 0 : NodeId(version);
    std::vector<int64_t> touched;
    const int64_t id =
        c.tree.Copy(c.who, HeaderNode(c), dest, name, (options & kCopyChildren) != 0, touched, versionId);
    c.request.Part(Reply().Id(1, id).Take());
    c.request.End();
    Notify(c.request, touched);
}

void RedistributeAcl(Call& c) {
    const std::string* entry = c.body.Find(5);
    // The entry may come as item 5 or 17; if both are present, 5 is used.
    if (!entry) entry = c.body.Find(17);
    // The length must be exactly 16, since the copies below read up to byte 15.
    if (!entry || entry->size() != 16) throw MalformedBody();
    AclEntry e;
    double principal;
    std::memcpy(&principal, entry->data(), 8);
    std::memcpy(&e.allowed, entry->data() + 8, 4);
    std::memcpy(&e.denied, entry->data() + 12, 4);
    e.principal = NodeId(principal);
    std::vector<int64_t> touched;
    c.tree.SetAcl(c.who, HeaderNode(c), e, touched);
    c.request.End();
    Notify(c.request, touched);
}

// Node contents. The result info carries the content's source (the node) and its stamp.
std::string ContentInfo(int64_t node, int64_t stamp) { return Reply().Id(1, node).Value(3, stamp).Take(); }

// Serves requests 10 and 13 alike.
void GetContent(Call& c) {
    const int64_t id = HeaderNode(c);
    const Content content = c.tree.ReadContent(c.who, id, c.body.Has(6));
    c.request.Part(content.data, 0, ContentInfo(id, content.stamp));
    c.request.End();
}

// The Adler-32 checksum, reduced after every byte so that neither sum can overflow. For the single
// byte "a" (97) both sums are 98, which gives 0x00620062.
uint32_t Adler32(std::string_view data) {
    uint32_t a = 1, b = 0;
    for (unsigned char ch : data) {
        a = (a + ch) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

void GetContentIfModified(Call& c) {
    const int64_t id = HeaderNode(c);
    const uint32_t checksum = c.body.Required<uint32_t>(1);
    const uint32_t size = c.body.Required<uint32_t>(4);
    const Content content = c.tree.ReadContent(c.who, id, c.body.Has(6));
    // The sizes are compared first, so no checksum is computed when they differ. The content has
    // already been read with the caller's rights, so a match tells nothing to someone who may not
    // read it.
    const bool same = content.data.size() == size && Adler32(content.data) == checksum;
    c.request.Part(same ? Reply().Bytes(5, {}).Take() : Reply().Bytes(2, content.data).Take(), 0,
                   ContentInfo(id, content.stamp));
    c.request.End();
}

void WriteContent(Call& c, bool configuration) {
    const int64_t id = HeaderNode(c);
    // 0 means that no stamp is expected. The stamp comes in the request's extra data because the
    // body is the content; configuration writes do not look for one.
    int64_t expected = 0;
    if (!configuration && !c.request.Extra().empty()) expected = Body(c.request.Extra()).Value<int64_t>(1).value_or(0);
    // A table's metadata as a client writes it makes or extends the table.
    if (!configuration && StoreTableMetadata(c.request, c.who, id, expected)) return;
    // Reached only when StoreTableMetadata has declined. When it takes the content it has already
    // answered, ended the reply and told the other sessions.
    CheckContentTemplate(c.request, c.who, c.request.Body());
    const int64_t stamp = c.tree.WriteContent(c.who, id, c.request.Body(), expected, configuration);
    c.request.Part({}, 0, ContentInfo(id, stamp));
    c.request.End();
    Notify(c.request, {id});
}

// Run takes a handler with the Call as its sole argument, so each value of the flag needs a
// function of its own.
void SetContent(Call& c) { WriteContent(c, false); }
void SetConfigContent(Call& c) { WriteContent(c, true); }

void FindNodes(Call& c) {
    const Body& b = c.body;
    const std::optional<std::string> name = b.Text(4);
    const std::optional<std::string> text = b.Text(56);
    std::vector<int32_t> types;
    if (const std::string* t = b.Find(2)) types = Body::Array<int32_t>(*t);
    std::vector<int64_t> only;
    if (const std::string* ids = b.Find(69)) {
        for (double id : Body::Array<double>(*ids)) only.push_back(NodeId(id));
    }
    // Size (55 compare, 6 size; -99999: none) and dates (60 kinds, 53 begin, 54 end).
    const int32_t compare = b.Value<int32_t>(55).value_or(kNoSizeTest);
    // The size is required only when a comparison is asked for.
    const int64_t size = compare == kNoSizeTest ? 0 : b.Required<int32_t>(6);
    const std::optional<int32_t> dateKinds = b.Value<int32_t>(60);
    const double begin = dateKinds ? b.Required<double>(53) : 0;
    const double end = b.Value<double>(54).value_or(INFINITY);
    // Bits 0 to 2 of the kinds select times[0] to times[2], and one hit is enough: kinds 5 passes
    // a node whose time 0 or time 2 lies between begin and end, both included. With none of the
    // three bits set, dates are not tested.
    auto dated = [&](const NodeRecord& n) {
        if (!dateKinds || (*dateKinds & 7) == 0) return true;
        for (int kind = 0; kind < 3; ++kind) {
            if ((*dateKinds & (1 << kind)) && n.times[kind] >= begin && n.times[kind] <= end) return true;
        }
        return false;
    };
    // The sign of compare picks the test: negative keeps sizes up to the given one, positive keeps
    // sizes from it upward, 0 keeps the equal ones.
    auto sized = [&](const NodeRecord& n) {
        if (compare == kNoSizeTest) return true;
        if (compare < 0) return n.contentSize <= size;
        if (compare > 0) return n.contentSize >= size;
        return n.contentSize == size;
    };
    // Applies to plain names only: a pattern (68) takes precedence. Strict compares the whole
    // folded name, otherwise the folded text may stand anywhere in it.
    const bool strict = b.Has(67);
    std::optional<NamePattern> pattern;
    if (name && b.Has(68)) pattern.emplace(*name, std::chrono::duration_cast<std::chrono::milliseconds>(kSearchBound));
    const std::string wanted = name ? FoldedName(*name) : std::string();
    // Item 66 searches the trash and makes the header's node id unnecessary.
    const int64_t start = b.Has(66) ? int64_t{node::kTrash} : HeaderNode(c);

    std::vector<int64_t> found;
    // Tells Walk which parts of a record the filters will read. A filter added below that reads
    // names, times or sizes must set its flag here.
    const uint32_t fields = (name ? kWalkNames : 0) | (dateKinds && (*dateKinds & 7) != 0 ? kWalkTimes : 0) |
                            (compare != kNoSizeTest ? kWalkSizes : 0);
    // The callback returns true to go on, also for a node it rejects; false ends the walk, which
    // happens once kMaxFound nodes are collected.
    c.tree.Walk(c.who, start, fields, [&](const NodeRecord& n) {
        if (!types.empty() && std::find(types.begin(), types.end(), n.type) == types.end()) return true;
        if (!only.empty() && std::find(only.begin(), only.end(), n.id) == only.end()) return true;
        if (!sized(n) || !dated(n)) return true;
        if (name) {
            const bool match = pattern  ? pattern->Matches(n.name)
                               : strict ? FoldedName(n.name) == wanted
                                        : FoldedName(n.name).find(wanted) != std::string::npos;
            if (!match) return true;
        }
        found.push_back(n.id);
        return found.size() < kMaxFound;
    });
    Reply r;
    for (int64_t id : found) {
        // Contents are read after the walk and only for nodes that passed the other filters. The
        // limit counts nodes before this test, so a text search may answer fewer than it
        // collected. Unlike names, the text is compared byte for byte, without folding.
        if (text && !text->empty()) {
            try {
                if (c.tree.ReadContent(c.who, id, false).data.find(*text) == std::string::npos) continue;
            } catch (const TreeError&) {
                continue;  // no right to read the content: not a match
            }
        }
        r.Id(1, id);
    }
    const std::string data = r.Take();
    if (!data.empty()) c.request.Part(data);
    c.request.End();
}

void AuditEvent(Call& c) {
    const Body& b = c.body;
    const int64_t node = HeaderNode(c);
    const std::optional<double> given = b.Value<double>(7);
    // An event without an id is a new one: kva gives it an id and answers it.
    const double id = given ? *given : static_cast<double>(node) + NowDays();
    // Missing numbers are passed on as 0 and a missing text as empty; the request's extra data
    // goes along with the event.
    c.tree.AddAudit(c.who, node, id, b.Value<int32_t>(3).value_or(0), b.Value<int32_t>(4).value_or(0),
                    b.Text(6).value_or(""), b.Value<double>(8).value_or(0), c.request.Extra());
    if (!given) c.request.Part(Reply().Value(7, id).Take());
    c.request.End();
}

// 554: node records and contents for a list of nodes, sent in parts.
void MultipleNodeInfo(Call& c) {
    auto part = std::make_unique<Reply>();
    size_t inPart = 0;
    // Items 1, 4 and 3 only set the state for the next item 5, which names a node and triggers the
    // work. The order in the body therefore matters.
    uint32_t mode = 0;
    // Wider than the 4-byte values on the wire, so that -1 cannot equal a size or checksum the
    // client sends.
    int64_t size = -1, checksum = -1;  // -1: not given
    auto flush = [&](bool last) {
        if (inPart == 0 && !last) return;
        const std::string data = part->Take();
        // Take has moved the bytes out, so the next part starts with a fresh Reply.
        part = std::make_unique<Reply>();
        inPart = 0;
        if (!data.empty()) c.request.Part(data, kivnet::kResultDelivering);
    };
    for (const auto& [tag, data] : c.body.Items()) {
        if (tag == 1)
            mode = Body::Fixed<uint32_t>(data);
        else if (tag == 4)
            size = Body::Fixed<uint32_t>(data);
        else if (tag == 3)
            checksum = Body::Fixed<uint32_t>(data);
        if (tag != 5) continue;
        const int64_t id = NodeId(Body::Fixed<double>(data));
        if (mode == 4) {
            // A node that is not found is left out without an error, and the rest of the list goes
            // on.
            if (std::optional<NodeRecord> n = c.tree.Info(c.who, id)) {
                Reply record;
                WriteRecord(record, *n);
                part->Bytes(6, record.Take());
            }
        } else if (mode == 1 || mode == 2) {
            try {
                // Read before any item is written: if this throws, the part holds no half-finished
                // entry for the node.
                const Content content = c.tree.ReadContent(c.who, id, false);
                part->Id(1, id).Id(10, id).Value(4, content.stamp);
                // Mode 2 sends an empty item 2 when the client's size and checksum both match,
                // otherwise the content in 3. Mode 1 sends the content regardless.
                const bool same = mode == 2 && size == static_cast<int64_t>(content.data.size()) &&
                                  checksum == static_cast<int64_t>(Adler32(content.data));
                if (same)
                    part->Bytes(2, {});
                else
                    part->Bytes(3, content.data);
            } catch (const TreeError&) {
                // a node the user may not read gets no content
            }
        } else {
            throw MalformedBody();
        }
        // The state serves one node. The next item 5 needs its own item 1 before it, or it meets
        // mode 0 and is refused as malformed.
        mode = 0;
        size = checksum = -1;
        // Counts the ids asked for, including those that gave no data: 450 ids are flushed after
        // 200 and 400, and the last 50 by the final flush.
        if (++inPart == kRecordsPerPart) flush(false);
    }
    flush(true);
    c.request.End();
}

// 66: the node as a whole: 1 {id, parent, type, 4 zero bytes}, 2 its properties, the items kept
// for it, 3 its content when the reader may read it.
void WholeNodeContent(Call& c) {
    const WholeNode w = c.tree.Export(c.who, HeaderNode(c));
    const NodeRecord& n = w.record;
    // 24 bytes: the id at 0, the parent at 8, the type at 16; bytes 20 to 23 keep the zeros from
    // the constructor.
    std::string header(24, '\0');
    const double id = static_cast<double>(n.id), parent = static_cast<double>(n.parent);
    std::memcpy(header.data(), &id, 8);
    std::memcpy(header.data() + 8, &parent, 8);
    std::memcpy(header.data() + 16, &n.type, 4);
    Reply props;
    // Properties have their own numbering: the name is item 3 here, not 4 as in a node record.
    // WriteWholeNode reads the same numbers back.
    props.Bytes(3, n.name);
    if (!n.description.empty()) props.Bytes(12, n.description);
    if (!n.identifier.empty()) props.Bytes(13, n.identifier);
    if (n.image >= 0) props.Value(9, n.image);
    props.Value(8, n.style).Value(16, n.action);
    Reply r;
    // Items stand one after another without an enclosing length, so the kept properties can be
    // appended to the stream as plain bytes. The kept items and the content are joined on in the
    // same way.
    r.Bytes(1, header).Bytes(2, props.Take() + w.carriedProperties);
    std::string data = r.Take() + w.carriedItems;
    if (w.content) data += Reply().Bytes(3, *w.content).Take();
    c.request.Part(data);
    c.request.End();
}

// Applied to the kept properties and to the other kept items separately. It throws before Import
// is called, so an oversized upload writes nothing.
std::string Carried(std::string items) {
    if (items.size() > kMaxCarried) throw TreeError("Слишком много данных узла в параметрах запроса (больше 1 МиБ)");
    return items;
}

// 67: what follows a node's tag-1 header, written into a node the caller's session just made:
// 2's name and properties as 4 would, 3 as 11 would; every other item is kept as it came.
void WriteWholeNode(Call& c) {
    const int64_t id = HeaderNode(c);
    NodeUpload u;
    Reply items;
    for (const auto& [tag, data] : c.body.Items()) {
        if (tag == 1) throw MalformedBody();  // the header is the node's own, never written
        if (tag == 3) u.content = data;
        // Re-encoded in the order they came; WholeNodeContent gives them back between the
        // properties and the content.
        if (tag != 2 && tag != 3) items.Bytes(tag, data);
    }
    if (const std::string* propsData = c.body.Find(2)) {
        const Body props(*propsData);
        NodeChanges& ch = u.changes;
        ch.name = props.Text(3);
        ch.description = props.Text(12);
        ch.identifier = props.Text(13);
        ch.image = OwnImage(props.Value<int32_t>(9));
        ch.style = props.Value<uint32_t>(8);
        ch.action = props.Value<int32_t>(16);
        // Tests whether the items are present, not their values: a style of 0 is a change, while a
        // block with only unknown properties is none.
        u.hasChanges = ch.name || ch.description || ch.identifier || ch.image || ch.style || ch.action;
        Reply kept;
        for (const auto& [tag, data] : props.Items()) {
            // These are the six properties read above. One that is read there but missing here
            // would also be kept as an unknown item and then appear twice when the node is
            // exported.
            if (tag != 3 && tag != 12 && tag != 13 && tag != 9 && tag != 8 && tag != 16) kept.Bytes(tag, data);
        }
        u.carriedProperties = Carried(kept.Take());
    }
    std::string rest = items.Take();
    // Kept items are set, even if empty, whenever the body had an item 2. A body with nothing but
    // a content leaves both kept parts unset.
    if (!rest.empty() || u.carriedProperties) u.carriedItems = Carried(std::move(rest));
    if (u.content) CheckContentTemplate(c.request, c.who, *u.content);
    std::vector<int64_t> touched;
    // Held in a lambda so that ImportTableMetadata can run it inside its own transaction. That
    // function returns false without having run it, so import runs once on either path.
    const auto import = [&] { c.tree.Import(c.who, id, c.request.SessionId(), u, touched); };
    // A table's metadata as its content makes the table with the node's other items.
    if (!u.content || !ImportTableMetadata(c.request, c.who, id, *u.content, import)) import();
    c.request.End();
    Notify(c.request, touched);
}

// Test command: the kept contents of a node, newest first: per version 1 id, 2 time, 3 user.
void ContentVersions(Call& c) {
    Reply r;
    for (const ContentVersion& v : c.tree.Versions(c.who, HeaderNode(c))) r.Id(1, v.id).Value(2, v.time).Id(3, v.user);
    const std::string data = r.Take();
    if (!data.empty()) c.request.Part(data);
    c.request.End();
}

// Bodies of content writes are the content itself, not items.
template <void (*Handler)(Call&), bool kItems = true>
void Run(RequestContext& r) {
    // Anything thrown as a TreeError, TableMetadataError included, ends here as a failure reply
    // with its text.
    try {
        TreeStore* tree = r.Server().tree;
        if (!tree) throw TreeError("Дерево метаданных недоступно");
        const double header = r.Header().nodeId;
        // An unusable id is not an error yet: empty trash, for one, ignores it, and node info
        // answers it with an empty reply.
        const bool valid =
            std::isfinite(header) && header >= 0 && header <= 9007199254740992.0 && std::floor(header) == header;
        Principal who = tree->Who(static_cast<int64_t>(r.LoginId()));
        // A session that gave up the administrator role acts without it.
        if (r.Server().facts.Revoked(r.SessionId(), 1)) who.admin = false;
        // The principal is moved in after the role check above, so handlers see admin already
        // cleared. The cast of the header's id is made only when it is valid.
        Call c{r,
               *tree,
               std::move(who),
               Body(kItems ? r.Body() : std::string()),
               valid ? static_cast<int64_t>(header) : -1,
               valid};
        Handler(c);
    } catch (const TreeError& e) {
        r.Fail({kivnet::CompactTextFromUtf8(e.what()), "", ""});
    }
}

// These fix the flag that NodeInfo takes, since Run accepts only handlers with a single argument.
void Info1(Call& c) { NodeInfo(c, false); }
void Info103(Call& c) { NodeInfo(c, true); }

// The two content writes, 11 and 134, pass false to Run so that their body is not parsed as items;
// a new request whose body is raw content needs the same.
constexpr Command kTreeCommands[] = {
    {1, "node info", false, false, Run<Info1>},
    {2, "add node", false, false, Run<AddNode>},
    {3, "delete node", false, false, Run<NodeChange<&TreeStore::Delete>>},
    {4, "modify node", false, false, Run<ModifyNode>},
    {5, "children", false, false, Run<ChildrenInfo>},
    {6, "copy node", false, false, Run<CopyNode>},
    {7, "empty trash", false, false, Run<EmptyTrash>},
    {8, "restore node", false, false, Run<NodeChange<&TreeStore::Restore>>},
    {10, "node content", false, false, Run<GetContent>},
    {11, "set node content", false, false, Run<SetContent, false>},
    {13, "translated node content", false, false, Run<GetContent>},
    {19, "propagate access entry", false, false, Run<RedistributeAcl>},
    {37, "find nodes", false, true, Run<FindNodes>},
    {66, "whole node", false, false, Run<WholeNodeContent>},
    {67, "write whole node", false, false, Run<WriteWholeNode>},
    {88, "node content if modified", false, false, Run<GetContentIfModified>},
    {103, "user node info", false, false, Run<Info103>},
    {112, "audit event", false, false, Run<AuditEvent>},
    {123, "children as a user sees them", false, false, Run<UserChildrenInfo>},
    {134, "set configuration content", false, false, Run<SetConfigContent, false>},
    {554, "node infos and contents", false, false, Run<MultipleNodeInfo>},
    {kContentVersions, "content versions", true, false, Run<ContentVersions>},
};

}  // namespace

// A test command is found only when testCommands is set; otherwise it gives nullptr, just like an
// unknown code. The pointer refers to the constant table and stays valid for the life of the
// program.
const Command* FindTreeCommand(uint32_t code, bool testCommands) noexcept {
    for (const Command& c : kTreeCommands) {
        if (c.code == code && (!c.test || testCommands)) return &c;
    }
    return nullptr;
}

}  // namespace kva
