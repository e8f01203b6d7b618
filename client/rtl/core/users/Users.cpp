/*
 * Loads, edits and stores the settings of a user or group, checks new passwords against the
 * server's rules, and keeps a table of user entries. Settings travel as tagged items: static
 * readers fill a TUserData, and StoreBody writes back the sections whose bits are set in modified.
 * Load builds the list of constants first, since the readers fill only entries that exist, then
 * takes one of four sources: an entry, a users table row, or the newer or older server format.
 * Readers work on a copy that replaces the data when they succeed. Init must come first, as it
 * sets the session and storage version.
 */
#include "rtl/core/users/Users.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/text/CodePages.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/core/users/sec_utils.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/ID.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {

namespace {

// Items of the server settings node.
constexpr TBinTag kLimitItem = 2;
// A set of flags: bit 1 asks for a password that differs from the old one, bit 2 for a complex
// one.
constexpr TBinTag kOptionsItem = 4;
// A text that SetPassword uses in place of a random salt when it is not empty.
constexpr TBinTag kRealmItem = 9;

constexpr int kLoginBufferSize = 1025;

}  // namespace

std::vector<uint8_t> ServerSettingsContent(IKivoraSession* session) {
    return ReadNodeContent(session, kServerSettingsNode);
}

void ServerProps(IKivoraSession* session, TServerProps& props) {
    // Starts from empty properties, so nothing of the caller's earlier values survives when
    // neither source supplies them.
    props = {};
    const std::vector<uint8_t> content = ServerSettingsContent(session);
    // The connection's values are taken first and the settings node is applied over them: its
    // limit replaces theirs, while its options are added and cannot switch one off. Connection
    // limit 6 and node limit 8 give 8; a complex rule from either source holds.
    ComPtr<IConnection> connection;
    session->GetConnection(connection.Put());
    if (connection) {
        TConnectionInfo info;
        connection->GetConnectionInfo(info);
        props.limit = info.serverAuthPasswordMinLength;
        if (info.serverAuthPasswordComplex) props.options.Add(poComplex);
        if (info.serverAuthPasswordDifferent) props.options.Add(poDiffer);
    }
    TMemoryTaggedReader reader(content.data(), content.size());
    while (TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case kLimitItem: props.limit = reader.GetInt(); break;
            case kOptionsItem: {
                // A set of 3 adds both options, 1 only poDiffer and 2 only poComplex.
                const uint32_t set = reader.GetSet();
                if (set & 1) props.options.Add(poDiffer);
                if (set & 2) props.options.Add(poComplex);
                break;
            }
            case kRealmItem: props.realm = reader.GetAnsi(); break;
            default: break;  // NextTag skips what is left of it
        }
    }
}

TPasswordValidator::TPasswordValidator(IKivoraKernel* kernel) : session_(kernel->GetKivoraSession()) {}

void TPasswordValidator::Init() {
    // The rules are read once, at the first validation, and kept; a validator made earlier does
    // not notice a later change of the server settings.
    if (initialized_) return;
    KIV_ASSERT(session_);
    char name[kLoginBufferSize] = {};
    session_->GetLoginInfo(&userId_, name, kLoginBufferSize, nullptr);
    login_ = name;
    TServerProps props;
    ServerProps(session_.Get(), props);
    lengthLimit_ = props.limit;
    options_ = props.options;
    // Set last, so that an exception above leaves the validator uninitialised and the next call
    // reads everything again.
    initialized_ = true;
}

void TPasswordValidator::Validate(const std::string& newPassword) {
    // The rules apply to the converted bytes, so the length limit counts bytes of the ANSI text
    // and not of the UTF-8 input.
    const std::string ansi = PasswordToAnsi(newPassword);
    ValidateAnsi(ansi);
}

void TPasswordValidator::ValidateAnsi(std::string_view newPassword) {
    // Callers need no separate Init. The checks run from the cheapest to the one that needs the
    // session, and the first broken rule raises.
    Init();
    if (lengthLimit_ > 0 && newPassword.size() < static_cast<size_t>(lengthLimit_))
        throw Exception("Длина пароля должна быть не менее " + std::to_string(lengthLimit_) + " символов");
    // Only Latin letters count as upper or lower case; any other byte that is not a digit, a
    // Cyrillic letter included, counts as special. So "Aa1!" meets this rule, while "Aa11" lacks
    // the fourth kind.
    if (options_.Has(poComplex)) {
        bool upper = false, lower = false, digit = false, other = false;
        for (char c : newPassword) {
            if (c >= 'A' && c <= 'Z')
                upper = true;
            else if (c >= 'a' && c <= 'z')
                lower = true;
            else if (c >= '0' && c <= '9')
                digit = true;
            else
                other = true;
        }
        if (!(upper && lower && digit && other))
            throw Exception("Пароль должен состоять из набора букв разных регистров, цифр, специальных символов");
    }
    if (options_.Has(poDiffer)) ValidateDifferPassword(newPassword);
}

void TPasswordValidator::ValidateDifferPassword(std::string_view newPassword) {
    KIV_ASSERT(initialized_);
    // The comparison is left to the session, which must offer IUserSecurity; without it the
    // assertion fails rather than the rule being skipped.
    const ComPtr<IUserSecurity> security = session_.As<IUserSecurity>();
    KIV_ASSERT(security);
    // The connection keeps the password it logs in with as the host gave it, in UTF-8.
    const std::string text = AnsiToString(newPassword);
    if (security->CheckPassword(text.c_str())) throw Exception("Новый пароль должен отличаться от старого");
}

// ---------------------------------------------------------------------------------------------
// The users model

namespace {

// Request codes
constexpr uint32_t kNodeAttributesRequest = 1;
// Takes the tagged body built by StoreBody.
constexpr uint32_t kStoreUserRequest = 4;
constexpr uint32_t kGroupConstantsRequest = 14;
constexpr uint32_t kUserGroupsConstantsRequest = 15;
// Serves two readers: v2_Load asks for a user's own settings, and UpdateActualInheritance sends
// item 3 to get the effective settings of a group.
constexpr uint32_t kUserSettingsRequest = 115;
constexpr uint32_t kUserByEntryRequest = 122;
constexpr uint32_t kCheckUserRequest = 539;
// The node whose content says how the global constants show.
constexpr double kDisplayFieldsNode = 3;

// Bounds of the scale that ReadPersonal accepts, both included.
constexpr double kMinUIScale = 0.5;
constexpr double kMaxUIScale = 3.0;
// The login flags are whole bytes, written raw; true is 255 and not 1.
constexpr uint8_t kByteTrue = 255;

// The blanks that pad a realm to a salt's size.
constexpr char kSaltFill = ' ';

const char* const kNeedPasswordText = "Вам необходимо ввести пароль";

// Texts in these streams are ANSI, while the fields hold UTF-8.
std::string ReadText(TTaggedReader& r) { return AnsiToString(r.GetAnsi()); }

// A node reference: the empty item with the field's tag (current), then the id under tag 151.
double ReadNodeRef(TTaggedReader& r) {
    // The two items must be consumed in this order: the empty one is current, and GetDouble then
    // takes the one after it.
    r.Skip();
    return r.GetDouble(TagNodeRef);
}

// The item after the current one, which holds a nested block.
std::unique_ptr<TMemoryTaggedReader> FollowingBlock(TTaggedReader& r) {
    r.Skip();
    // A stream that ends after the reference raises here, so a truncated block is not taken for an
    // empty one.
    if (r.NextTag() == TagEof) throw TaggedReaderException("Нет блока после ссылки");
    std::unique_ptr<TMemoryTaggedReader> block;
    r.GetStream(block);
    return block;
}

std::unique_ptr<TMemoryTaggedReader> Block(TTaggedReader& r) {
    // The nested block gets a reader of its own. Callers that write *Block(r) as an argument rely
    // on the temporary living until the called reader returns.
    std::unique_ptr<TMemoryTaggedReader> block;
    r.GetStream(block);
    return block;
}

// "boolean, default true when the item is empty".
bool ReadBoolDefTrue(TTaggedReader& r) {
    if (r.CurrentTagSize() == 0) {
        // The empty item still has to be consumed before the next one is read.
        r.Skip();
        return true;
    }
    return r.GetBool();
}

// Role 2 is folded into 0 and other values pass unchanged, so 1 stays 1.
int32_t RoleOf(int32_t value) { return value == 2 ? 0 : value; }

void PutText(TTaggedWriter& w, TBinTag tag, std::string_view utf8) { w.PutAnsi(tag, StringToAnsi(utf8)); }

bool IsEmptyValue(const QVariant& v) {
    // A zero number is a value and not empty; an empty string is empty, so WriteConstants stores
    // it as null.
    return !v.isValid() || v.typeId() == QMetaType::Nullptr ||
           (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

// A QVariant holding nullptr is valid for Qt, which is why IsEmptyValue tests its type as well as
// isValid.
QVariant NullValue() { return QVariant::fromValue(nullptr); }

QVariant TextValue(const std::string& utf8) { return QVariant(QString::fromStdString(utf8)); }

// What the readers need to know beside the fields.
struct TReadContext {
    // When set, ReadPersonal reads the personal texts but does not keep them.
    bool usersTableBound = false;
    // The groups that item 113 stands for; borrowed from the TUser for the length of one read.
    const std::vector<double>* rolesFromTable = nullptr;
};

// single_login after item 80 (or attribute 116): kept equal to a count of one.
void FixSingleLogin(TUserData& d, uint8_t value) {
    d.single_login = value;
    // A nonzero count already read outweighs the flag: count 3 with flag 255 gives flag 0, and
    // count 1 with flag 0 gives 255. With count 0 a set flag makes the count 1.
    if (d.possible_login_count != 0)
        d.single_login = d.possible_login_count == 1 ? kByteTrue : 0;
    else if (d.single_login)
        d.possible_login_count = 1;
}

void SetLoginCount(TUserData& d, int32_t count) {
    d.possible_login_count = count;
    // Overwrites a flag read earlier, so a nonzero count decides whether its item comes before or
    // after the flag.
    d.single_login = count == 1 ? kByteTrue : 0;
}

void ReadOldSettings(TUserData& d, TTaggedReader& r) {
    TUserInterface& ui = d._userInterface;
    while (TBinTag tag = r.NextTag()) {
        switch (tag) {
            case 1: ui.savePerRecord = r.GetBool(); break;
            case 2: ui.canSetupUser = r.GetBool(); break;
            case 3:
                // A list of types excludes "any type". Items 3 and 4 contradict each other, and
                // the later one decides.
                ui.canCreateAnyNodes = false;
                ui.canCreateNodeTypes = r.GetIntArray();
                break;
            case 4: ui.canCreateAnyNodes = true; break;
            case 5: ui.simplePopup = true; break;
            default: break;
        }
    }
}

void ReadPersonal(TUserData& d, TTaggedReader& r, bool takeTexts) {
    while (TBinTag tag = r.NextTag()) {
        std::string* text = nullptr;
        switch (tag) {
            case 1: text = &d.m_fio; break;
            case 2: text = &d.m_subdivision; break;
            case 3: text = &d.m_post; break;
            case 4: text = &d.m_phone; break;
            case 5: text = &d.m_email; break;
            case 6: text = &d.mRegisterNumber; break;
            case 7: {
                const double scale = r.GetDouble();
                // A scale outside 0.5 to 3.0 is dropped and the earlier one kept: 4.0 is ignored,
                // 3.0 is taken. It is read even when the texts are not wanted.
                if (scale >= kMinUIScale && scale <= kMaxUIScale) d.mUIScale = scale;
                break;
            }
            default: break;
        }
        if (text) {
            // The text is read before takeTexts is looked at, so the switch changes what is kept
            // and not how the stream is consumed.
            std::string value = ReadText(r);
            if (takeTexts) *text = std::move(value);
        }
    }
}

// groupReply: the block of a group's effective settings, whose script is item 100 (a plain
// double) instead of the reference 4.
void ReadStartup(TUserData& d, TTaggedReader& r, bool groupReply) {
    // An absent item leaves its field alone, so the caller sets the defaults beforehand.
    while (TBinTag tag = r.NextTag()) {
        switch (tag) {
            case 1: d.root_node = ReadNodeRef(r); break;
            case 2: d.start_node = ReadNodeRef(r); break;
            case 3: d.start_action = r.GetInt(); break;
            case 4:
                if (!groupReply) d.start_script = ReadNodeRef(r);
                break;
            case 12: d.web_start_node = ReadNodeRef(r); break;
            case 100:
                if (groupReply) d.start_script = r.GetDouble();
                break;
            default: break;
        }
    }
}

void ReadConstants(TUserData& d, TTaggedReader& r, bool own) {
    // Item 19 selects a constant and the items after it fill that one. In 19=7, 13=5, 19=8, 17
    // constant 7 gets the number 5 and constant 8 gets null.
    TConstEntry* c = nullptr;
    std::unordered_map<int32_t, TConstEntry*> byId;  // made at the first selection
    while (TBinTag tag = r.NextTag()) {
        if (tag == 19) {
            const int32_t id = r.GetInt();
            // The map holds pointers into d.constants, so the vector must not grow or shrink
            // during this loop. Of entries with the same id the first is found.
            if (byId.empty())
                for (TConstEntry& e : d.constants) byId.emplace(e.id, &e);
            auto it = byId.find(id);
            // An id that is not in the list deselects, so the items that follow are skipped and do
            // not fall to the previous constant.
            c = it == byId.end() ? nullptr : it->second;
            // Being named in the user's own block makes the value the user's; being named in the
            // group's block makes it inherited. Hence group values are read before own ones, as
            // v1_Load does.
            if (c) c->parented = !own;
            continue;
        }
        if (!c) continue;
        // The same items fill two sets of fields: the own value and record, or those of the parent
        // group.
        QVariant& value = own ? c->value : c->prnt_value;
        double& rec = own ? c->ref_rec : c->prnt_rec;
        switch (tag) {
            case 13: value = QVariant(r.GetInt()); break;
            case 14:
            case 16: value = QVariant(r.GetDouble()); break;
            case 15: value = TextValue(ReadText(r)); break;
            case 17:
                r.GetEmpty(17);
                value = NullValue();
                (own ? c->isNull : c->prntIsNull) = true;
                break;
            // Comes after item 19 and can mark a constant of the own block as inherited again.
            case 20: c->parented = true; break;
            case 22: rec = r.GetDouble(); break;
            case 24: c->value_sel_ref = ReadNodeRef(r); break;
            case 25: c->value_sel_fld = r.GetInt(); break;
            case 26: (own ? c->ignore : c->prnt_ignore) = true; break;
            case 27: (own ? c->func : c->prnt_func) = static_cast<TDateTimeFunction>(r.GetInt() & 0xFF); break;
            // A record without a fixed source field; ref_field -1 marks that.
            case 28:
                rec = r.GetDouble();
                c->ref_field = -1;
                break;
            case 30: c->comment = ReadText(r); break;
            case 34: {
                std::u16string text;
                r.GetUnicode(text);
                value = QVariant(QString::fromStdU16String(text));
                break;
            }
            case 35: c->access = static_cast<TAccessLevel>(r.GetInt() & 0xFF); break;
            default: break;
        }
    }
}

void ReadServerAddresses(TUserData& d, TTaggedReader& r) {
    // Both lists now exist even if they stay empty, replacing any earlier ones.
    d.server_ips.emplace();
    d.server_names.emplace();
    d.all_server_ips = false;
    while (TBinTag tag = r.NextTag()) {
        switch (tag) {
            case 1: d.all_server_ips = true; break;
            case 2: d.server_ips->push_back(r.GetInt()); break;
            case 3: d.server_names->push_back(ReadText(r)); break;
            default: break;
        }
    }
    // A block that names no address and no name means that all are allowed.
    if (d.server_ips->empty() && d.server_names->empty()) d.all_server_ips = true;
}

void ReadGroups(std::vector<double>& groups, TTaggedReader& r) { groups = r.GetDoubleArray(); }

// The items both generations share; false for an item that is not one of them.
bool ReadCommonItem(TUserData& d, TTaggedReader& r, TBinTag tag, const TReadContext& ctx) {
    switch (tag) {
        case 4: d.login = ReadText(r); break;
        case 34: ReadGroups(d.groups, r); break;
        case 35:
            // Only the presence of the item counts; StoreBody writes it when the content is
            // inherited and leaves it out otherwise.
            d.inherit_content = true;
            d._hasInheritance = true;
            break;
        case 37: ReadConstants(d, *Block(r), true); break;
        case 38: d.m_role = RoleOf(r.GetInt()); break;
        case 39:
            // The old block of rights gives way once an item of the new rights has been seen. The
            // block is not opened then, and NextTag steps over it.
            if (!d._newUserInterface) ReadOldSettings(d, *Block(r));
            break;
        case 42: ReadPersonal(d, *Block(r), !ctx.usersTableBound); break;
        case 44:
            // Also puts the rights back to their default values, not just to inherited.
            if (!d._newUserInterface) d._userInterface.SetAllInherited(true);
            break;
        case 45: d.db_logins.Load(*Block(r)); break;
        case 50: ReadServerAddresses(d, *Block(r)); break;
        case 51: d.inherit_server_ips = r.GetBool(); break;
        case 52: d.m_locked = r.GetBool(); break;
        case 80: FixSingleLogin(d, r.GetByte()); break;
        case 81: d.change_pasword_on_login = r.GetByte(); break;
        case 82: d.useActiveDirectory = r.GetBool(); break;
        case 86: d.displayed_pass_hash = r.GetString(); break;
        case 110: SetLoginCount(d, r.GetInt()); break;
        case 114: d.isServiceUser = r.GetBool(); break;
        // The item stays unread here, and the caller's next NextTag skips it.
        default: return false;
    }
    return true;
}

// A right item of the generation-2 reply (88 to 112).
bool ReadV2Right(TUserInterface& ui, TTaggedReader& r, TBinTag tag, bool& inherited) {
    // Tells that an inherit item was read, whatever its value; ReadV2 turns that into
    // _hasInheritance, which leads to the request for the group's settings.
    inherited = false;
    auto flag = [&](bool& field) {
        field = r.GetBool();
        inherited = true;
    };
    switch (tag) {
        case 88: ui.savePerRecord = r.GetBool(); break;
        case 89: flag(ui.inheritedSavePerRecord); break;
        case 90: ui.canSetupUser = r.GetBool(); break;
        case 91: flag(ui.inheritedCanSetupUser); break;
        case 92: ui.canCreateAnyNodes = ReadBoolDefTrue(r); break;
        case 93: ui.canCreateNodeTypes = r.GetIntArray(); break;
        case 94:
            // Item 94 clears "any type" and item 92 sets it, so 94 has to come first for 92 to
            // last. StoreBody writes them in that order.
            ui.canCreateAnyNodes = false;
            flag(ui.inheritedCanCreateNodes);
            break;
        case 95: ui.simplePopup = r.GetBool(); break;
        case 96: flag(ui.inheritedSimplePopup); break;
        case 97: ui.canWritePublicFilters = r.GetBool(); break;
        case 98: flag(ui.inheritedCanWritePublicFilters); break;
        // One item for both rights; 106 and 108 carry them separately and override it when they
        // come later.
        case 99: ui.canWritePex = ui.canUploadPex = r.GetBool(); break;
        case 100:
            flag(ui.inheritedCanWritePex);
            ui.inheritedCanUploadPex = ui.inheritedCanWritePex;
            break;
        case 102: ui.canViewDataHistory = r.GetBool(); break;
        case 103: flag(ui.inheritedCanViewDataHistory); break;
        case 104: ui.canViewMetadataHistory = r.GetBool(); break;
        case 105: flag(ui.inheritedCanViewMetadataHistory); break;
        case 106: ui.canWritePex = r.GetBool(); break;
        case 107: flag(ui.inheritedCanWritePex); break;
        case 108: ui.canUploadPex = r.GetBool(); break;
        case 109: flag(ui.inheritedCanUploadPex); break;
        case 111: ui.editNode = r.GetBool(); break;
        case 112: flag(ui.inheritedEditNode); break;
        default: return false;
    }
    return true;
}

void ReadV2(TUserData& d, TTaggedReader& r, const TReadContext& ctx) {
    // Starts from no inheritance, so a second read does not keep the first one's answer; item 35
    // or a right's inherit item sets it.
    d._hasInheritance = false;
    while (TBinTag tag = r.NextTag()) {
        bool inherited = false;
        // The range also holds numbers that are not rights, such as the login count 110.
        // ReadV2Right refuses those without reading them, and the switch below passes them to
        // ReadCommonItem.
        if (tag >= 88 && tag <= 112 && ReadV2Right(d._userInterface, r, tag, inherited)) {
            d._newUserInterface = true;
            if (inherited) d._hasInheritance = true;
            continue;
        }
        switch (tag) {
            case 30: r.GetRaw(d.hash.data(), d.hash.size()); break;
            case 31: r.GetRaw(d.salt.data(), d.salt.size()); break;
            case 83: ReadStartup(d, *Block(r), false); break;
            case 84: ReadConstants(d, *Block(r), false); break;
            case 113:
                // Item 113 has no content of its own; it says that the groups come from the roles
                // table.
                if (ctx.rolesFromTable) d.groups = *ctx.rolesFromTable;
                break;
            case 115: d.sha256Hash = r.GetBytes(); break;
            case 116: d.sha256Salt = r.GetBytes(); break;
            default: ReadCommonItem(d, r, tag, ctx); break;
        }
    }
}

void ReadSettingsContent(TUserData& d, TTaggedReader& r) {
    TUserInterface& ui = d._userInterface;
    while (TBinTag tag = r.NextTag()) {
        // Decided before the switch, so that items 8 and 9 coming later no longer overwrite the
        // new rights. Item 35 lies in the range but is the login count, not a right.
        if (tag >= 14 && tag <= 37 && tag != 35) d._newUserInterface = true;
        switch (tag) {
            // Any start-up item means that the settings hold their own start-up values, so
            // inheritance ends with the first of them.
            case 1: d.root_node = ReadNodeRef(r), d.inherit_content = false; break;
            case 2: d.start_node = ReadNodeRef(r), d.inherit_content = false; break;
            case 4: d.start_script = ReadNodeRef(r), d.inherit_content = false; break;
            case 12: d.web_start_node = ReadNodeRef(r), d.inherit_content = false; break;
            case 3: d.start_action = r.GetInt(), d.inherit_content = false; break;
            // Unlike the other nested blocks, the constants follow an item of their own, which has
            // to be skipped first.
            case 6: ReadConstants(d, *FollowingBlock(r), true); break;
            case 7: ReadPersonal(d, *Block(r), true); break;
            case 8:
                if (!d._newUserInterface) ui.SetAllInherited(true);
                break;
            case 9:
                if (!d._newUserInterface) ReadOldSettings(d, *Block(r));
                break;
            case 10: d.db_logins.Load(*Block(r)); break;
            case 11: ReadServerAddresses(d, *Block(r)); break;
            case 14: ui.savePerRecord = r.GetBool(); break;
            case 15: ui.inheritedSavePerRecord = r.GetBool(); break;
            case 16: ui.canSetupUser = r.GetBool(); break;
            case 17: ui.inheritedCanSetupUser = r.GetBool(); break;
            case 18: ui.canCreateAnyNodes = true; break;
            case 19:
                ui.canCreateAnyNodes = false;
                ui.canCreateNodeTypes = r.GetIntArray();
                break;
            case 20: ui.inheritedCanCreateNodes = r.GetBool(); break;
            case 21: ui.simplePopup = r.GetBool(); break;
            case 22: ui.inheritedSimplePopup = r.GetBool(); break;
            case 23: ui.canWritePublicFilters = r.GetBool(); break;
            case 24: ui.inheritedCanWritePublicFilters = r.GetBool(); break;
            case 25: ui.canWritePex = ui.canUploadPex = r.GetBool(); break;
            case 26: ui.inheritedCanWritePex = ui.inheritedCanUploadPex = r.GetBool(); break;
            case 27: ui.canViewDataHistory = r.GetBool(); break;
            case 28: ui.inheritedCanViewDataHistory = r.GetBool(); break;
            case 29: ui.canViewMetadataHistory = r.GetBool(); break;
            case 30: ui.inheritedCanViewMetadataHistory = r.GetBool(); break;
            case 31: ui.canWritePex = r.GetBool(); break;
            case 32: ui.inheritedCanWritePex = r.GetBool(); break;
            case 33: ui.canUploadPex = r.GetBool(); break;
            case 34: ui.inheritedCanUploadPex = r.GetBool(); break;
            case 35: SetLoginCount(d, r.GetInt()); break;
            case 36: ui.editNode = r.GetBool(); break;
            case 37: ui.inheritedEditNode = r.GetBool(); break;
            case 38: d.isServiceUser = r.GetBool(); break;
            default: break;
        }
    }
}

// These numbers are a separate set: 114 is the inheritance of server addresses here, but the
// service user flag in ReadCommonItem.
void ReadAttributesBlock(TUserData& d, TTaggedReader& r) {
    while (TBinTag tag = r.NextTag()) {
        switch (tag) {
            case 105: ReadGroups(d.groups, r); break;
            case 108: d.m_role = RoleOf(r.GetInt()); break;
            case 114: d.inherit_server_ips = r.GetBool(); break;
            case 115: d.m_locked = r.GetBool(); break;
            case 116: FixSingleLogin(d, r.GetByte()); break;
            case 117: d.change_pasword_on_login = r.GetByte(); break;
            case 119: d.useActiveDirectory = r.GetBool(); break;
            default: break;
        }
    }
}

void ReadGroupEffective(TUserData& d, TTaggedReader& r) {
    TUserInterface& ui = d._userInterface;
    auto take = [&](bool inherited, bool& field) {
        // The value is read whether or not it is wanted; a right the user sets himself keeps his
        // own value. With savePerRecord inherited, a group's true replaces the user's false,
        // otherwise false stays.
        const bool value = r.GetBool();
        if (inherited) field = value;
    };
    while (TBinTag tag = r.NextTag()) {
        switch (tag) {
            case 83: {
                auto block = Block(r);
                if (d.inherit_content) ReadStartup(d, *block, true);
                break;
            }
            case 88: take(ui.inheritedSavePerRecord, ui.savePerRecord); break;
            case 90: take(ui.inheritedCanSetupUser, ui.canSetupUser); break;
            case 92: {
                const bool value = ReadBoolDefTrue(r);
                if (ui.inheritedCanCreateNodes) ui.canCreateAnyNodes = value;
                break;
            }
            case 93: {
                std::vector<int32_t> types = r.GetIntArray();
                if (ui.inheritedCanCreateNodes) {
                    // A group that names its types does not allow every type.
                    ui.canCreateAnyNodes = false;
                    ui.canCreateNodeTypes = std::move(types);
                }
                break;
            }
            case 95: take(ui.inheritedSimplePopup, ui.simplePopup); break;
            case 97: take(ui.inheritedCanWritePublicFilters, ui.canWritePublicFilters); break;
            case 99: {
                const bool value = r.GetBool();
                if (ui.inheritedCanWritePex) ui.canWritePex = value;
                // The two rights share the item but inherit separately, so one may follow the
                // group while the other stays the user's.
                if (ui.inheritedCanUploadPex) ui.canUploadPex = value;
                break;
            }
            case 102: take(ui.inheritedCanViewDataHistory, ui.canViewDataHistory); break;
            case 104: take(ui.inheritedCanViewMetadataHistory, ui.canViewMetadataHistory); break;
            case 106: take(ui.inheritedCanWritePex, ui.canWritePex); break;
            case 108: take(ui.inheritedCanUploadPex, ui.canUploadPex); break;
            case 111: take(ui.inheritedEditNode, ui.editNode); break;
            default: break;
        }
    }
}

TTableFieldPath ReadPath(TTaggedReader& r) {
    TTableFieldPath path;
    while (TBinTag tag = r.NextTag()) {
        switch (tag) {
            case 5: path.push_back({r.GetDouble(), 0}); break;
            case 17: {
                const int32_t field = r.GetInt();
                // The field belongs to the last step. Items 5=100, 17=7, 5=200 give the steps
                // {100, 7} and {200, 0}; a field before any step is read and dropped.
                if (!path.empty()) path.back().field_id = field;
                break;
            }
            default: break;
        }
    }
    return path;
}

void ReadDisplayFields(TUserData& d, TTaggedReader& r) {
    TConstEntry* selected = nullptr;
    TConstEntry* pathTarget = nullptr;
    while (TBinTag tag = r.NextTag()) {
        switch (tag) {
            case 10: {
                uint8_t raw[8];
                r.GetRaw(raw, sizeof raw);
                int32_t id;
                // The id is the first four of the eight bytes; they are copied out because the raw
                // buffer is not an int32.
                std::memcpy(&id, raw, 4);
                auto it = std::find_if(d.constants.begin(), d.constants.end(),
                                       [id](const TConstEntry& e) { return e.id == id; });
                selected = it == d.constants.end() ? nullptr : &*it;
                // A path is taken by constants of type -1 alone, while the format of item 36 goes
                // to the selected constant of any type.
                pathTarget = selected && selected->data_type == -1 ? selected : nullptr;
                break;
            }
            case 33: {
                // Read even without a target, so that the items after the block are still found in
                // place.
                TTableFieldPath path = ReadPath(*FollowingBlock(r));
                if (pathTarget && !path.empty()) pathTarget->displayField = std::move(path);
                break;
            }
            case 36: {
                const int32_t format = r.GetInt();
                if (selected) selected->formatId = format;
                break;
            }
            default: break;
        }
    }
}

void WriteConstants(const TConstEntryDynArray& constants, TTaggedWriter& w) {
    for (const TConstEntry& c : constants) {
        // An inherited constant is left out altogether, and its absence is what keeps it
        // inherited.
        if (c.parented) continue;
        w.PutInt(19, c.id);
        // One state is written for a constant, the first that applies: ignored, date function,
        // null, value. A constant with both a function and a value stores just the function.
        if (c.ignore) {
            w.PutEmpty(26);
        } else if (c.func != sfNone) {
            w.PutInt(27, c.func);
        } else if (c.isNull || IsEmptyValue(c.value)) {
            w.PutEmpty(17);
        } else {
            switch (c.data_type) {
                case 1:
                case 7: w.PutInt(13, c.value.toInt()); break;
                case 2:
                case 5:
                case 10: w.PutDouble(14, c.value.toDouble()); break;
                case 3: PutText(w, 15, c.value.toString().toStdString()); break;
                case 4: w.PutDouble(16, c.value.toDouble()); break;
                case 13: w.PutUnicode(34, c.value.toString().toStdU16String()); break;
                case 6:
                    // A reference stores its record, and only when both the node and the field it
                    // points to are known.
                    if (c.ref_node != 0 && c.ref_field != 0) w.PutDouble(22, c.ref_rec);
                    break;
                case -1:
                    if (c.ref_node != 0 && c.ref_field != 0) w.PutDouble(28, c.ref_rec);
                    break;
                default: break;  // 0, 8, 9, 11, 12: no value item
            }
        }
    }
}

void WriteStartup(const TUserData& d, TTaggedWriter& w, bool withWebStart) {
    // Each reference is an empty item with the field's number followed by the id, the pair that
    // ReadNodeRef expects.
    w.PutEmpty(1);
    w.PutNodeRef(d.root_node);
    w.PutEmpty(2);
    w.PutNodeRef(d.start_node);
    w.PutInt(3, d.start_action);
    w.PutEmpty(4);
    w.PutNodeRef(d.start_script);
    if (withWebStart) {
        w.PutEmpty(12);
        w.PutNodeRef(d.web_start_node);
    }
}

}  // namespace

void TUserInterface::SetAllInherited(bool value) {
    // The argument goes to the inherit flags alone. The rights below take fixed defaults for true
    // and false alike, and the list of node types is left as it is.
    inheritedSavePerRecord = inheritedCanSetupUser = inheritedCanWritePublicFilters = inheritedSimplePopup =
        inheritedCanWritePex = inheritedCanUploadPex = inheritedCanViewDataHistory = inheritedCanViewMetadataHistory =
            inheritedEditNode = inheritedCanCreateNodes = value;
    canSetupUser = editNode = canCreateAnyNodes = true;
    savePerRecord = canWritePublicFilters = simplePopup = canWritePex = canUploadPex = canViewDataHistory =
        canViewMetadataHistory = false;
}

// ---------------------------------------------------------------------------------------------
// TDbLoginList

void TDbLoginList::Init(IKivoraKernel* kernel) {
    tree_manipulator = GetKernelComponent<ITreeManipulator>(kernel, "metabase");
}

// The pointer is good until the list next grows or is replaced.
PDbLoginInfo TDbLoginList::Add() { return &items_.emplace_back(); }

PDbLoginInfo TDbLoginList::Get(int index) {
    KIV_ASSERT(index >= 0 && index < Count());
    return &items_[static_cast<size_t>(index)];
}

const TDbLoginInfo& TDbLoginList::Get(int index) const {
    KIV_ASSERT(index >= 0 && index < Count());
    return items_[static_cast<size_t>(index)];
}

void TDbLoginList::Load(TTaggedReader& r) {
    // Entries gather in a local list, so an exception in the middle leaves the present logins as
    // they were.
    std::vector<TDbLoginInfo> loaded;
    TDbLoginInfo pending;
    while (TBinTag tag = r.NextTag()) {
        switch (tag) {
            case 1:
                // Item 1 opens an entry, items 3 to 5 fill it and item 2 closes it. An entry
                // without the closing item is not added.
                pending = {};
                pending.node_id = r.GetDouble();
                break;
            case 3: pending.login = ReadText(r); break;
            case 4: {
                std::string ansi = r.GetAnsi();
                std::string text = AnsiToString(ansi);
                pending.password = text;
                std::fill(ansi.begin(), ansi.end(), '\0');
                std::fill(text.begin(), text.end(), '\0');
                break;
            }
            case 5: pending.db_props = r.GetBytes(); break;
            case 2: {
                r.GetEmpty(2);
                TDbLoginInfo& entry = loaded.emplace_back();
                entry.node_id = pending.node_id;
                entry.login = pending.login;
                entry.password = pending.password;
                TKivNodeInfo info;
                // The name, image and properties are filled in only when the node is found;
                // otherwise the entry keeps just its id, login and password.
                if (tree_manipulator && tree_manipulator->GetNodeInfo(entry.node_id, info, 0)) {
                    entry.node_name = info.Text;
                    entry.node_image = info.ImageID;
                    entry.db_props = pending.db_props;
                }
                break;
            }
            default: break;
        }
    }
    items_ = std::move(loaded);
}

void TDbLoginList::Store(TTaggedWriter& w) const {
    for (const TDbLoginInfo& e : items_) {
        w.PutDouble(1, e.node_id);
        // Stored properties take the place of the login and password, so an entry has either item
        // 5 or items 3 and 4, between the opening item 1 and the closing item 2.
        if (!e.db_props.empty()) {
            w.PutBytes(5, e.db_props);
        } else {
            PutText(w, 3, e.login);
            std::string ansi = StringToAnsi(e.password.View());
            w.PutAnsi(4, ansi);
            std::fill(ansi.begin(), ansi.end(), '\0');
        }
        w.PutEmpty(2);
    }
}

void TDbLoginList::Assign(const TDbLoginList& source) {
    // Only the entries are copied; the list keeps the tree manipulator that its own Init gave it.
    if (&source != this) items_ = source.items_;
}

std::string TDbLoginList::DebugText() const {
    std::string text;
    for (const TDbLoginInfo& e : items_)
        text += FormatID(e.node_id) + " \"" + e.node_name + "\" login \"" + e.login + "\" password ***\n";
    return text;
}

// ---------------------------------------------------------------------------------------------
// TUser

TUser::TUser(QObject* owner) : QObject(owner) { d._userInterface.SetAllInherited(true); }

TUser::~TUser() { ReportLiveReferences(refCount, this); }

void TUser::_Release() {
    KIV_ASSERT(refCount > 0);
    // The last release deletes the object, so a counted user must have been made with new, and the
    // caller must not touch it afterwards.
    if (--refCount == 0) delete this;
}

void TUser::Init(double node_id, IKivoraKernel* aKernel, bool as_group) {
    kernel = ComPtr<IKivoraKernel>(aKernel);
    session = aKernel->GetKivoraSession();
    d.node_id = node_id;
    is_group = as_group;
    d.db_logins.Init(aKernel);
    d.all_server_ips = true;
    SetUIScale(1.0);
    // Decides which request Load sends and where Store puts the start-up settings; it is read
    // once, here.
    storageVersion = GetUserStorageVersion(session.Get());
}

void TUser::InitCreated(double node_id, const std::string& login) {
    // For a user that had no node until now. The login is set directly and not by SetLogin, which
    // would ask for a new password.
    KIV_ASSERT(d.node_id == 0);
    d.node_id = node_id;
    d.login = login;
}

void TUser::InitNew() {
    d.m_locked = true;
    d._userInterface.SetAllInherited(true);
    d.inherit_content = true;
    d.inherit_server_ips = true;
}

void TUser::CreateEmptyUser() {
    d.inherit_content = true;
    d._userInterface.SetAllInherited(true);
    // Must follow SetAllInherited, which switches this right on.
    d._userInterface.canSetupUser = false;
    d.mUIScale = 1.0;
    d.useActiveDirectory = false;
    d.isServiceUser = false;
    d._newUserInterface = true;
    d.inherit_server_ips = true;
    CreateGlobalConstants();
    // Without a login there is nothing to hash a password with, since the login is part of the
    // hash.
    if (!d.login.empty()) {
        d.change_pasword_on_login = kByteTrue;
        SetPassword("");
    }
    LoadDisplayFields();
    modified = umEverythingButPassword;
}

template <class F>
void TUser::Apply(F&& read) {
    // If the reader raises, d keeps its old content. On success the members of d are replaced, so
    // references into it, such as one from GetServerNames, do not survive the call.
    TUserData work = d;
    read(work);
    d = std::move(work);
}

void TUser::Load(double entry_id) {
    // The defaults below are written straight into d, outside Apply, so a failed load needs this
    // copy to bring back both the data and the modified bits.
    const TUserData saved = d;
    const int32_t savedModified = modified;
    try {
        // Reset because most streams mark inheritance by the presence of an item and say nothing
        // when it is off.
        d.inherit_content = false;
        d._userInterface.SetAllInherited(false);
        SetUIScale(1.0);
        d.useActiveDirectory = false;
        d.isServiceUser = false;
        // Has to precede the loaders: ReadConstants looks constants up by id and ignores those
        // that are not in the list.
        CreateGlobalConstants();
        // Lets the old items for rights count until the first new one is read.
        d._newUserInterface = false;
        // An entry id outweighs a bound table row, and a row outweighs the server's own storage;
        // -1 stands for no entry.
        if (entry_id != -1)
            LoadUserByEntryId(entry_id);
        else if (usersTable && usersTableRow)
            UsersTable_Load();
        else if (storageVersion > 1)
            v2_Load();
        else
            v1_Load();
        LoadDisplayFields();
    } catch (...) {
        d = saved;
        modified = savedModified;
        throw;
    }
}

void TUser::LoadFromTable(TUsersTableDesc* table, TUsersTableRow* row, bool aUseRolesTable,
                          const std::vector<double>& roles) {
    usersTable = table;
    usersTableRow = row;
    useRolesTable = aUseRolesTable;
    // Set before Load, because item 113 in the row's settings copies these roles into the groups.
    rolesFromTable = roles;
    Load(-1);
}

void TUser::SetTable(TUsersTableDesc* table, bool aUseRolesTable) {
    usersTable = table;
    useRolesTable = aUseRolesTable;
}

void TUser::SetTableRow(TUsersTableRow* row) {
    // The first row stays: a later call is ignored without an error. The table has to be set
    // beforehand.
    if (usersTableRow) return;
    KIV_ASSERT(usersTable);
    usersTableRow = row;
}

std::vector<uint8_t> TUser::Execute(uint32_t code, double node, const std::vector<uint8_t>& body) const {
    return ExecuteSyncRequest(session.Get(), code, node, body);
}

void TUser::CreateGlobalConstants() {
    // Rebuilds the list from the library, so own values set earlier are lost; without a library it
    // stays empty.
    d.constants.clear();
    if (ComPtr<IGlobalConsts> library = kernel ? kernel->GetGlobalConsts() : nullptr) {
        const int32_t count = library->GetCount();
        d.constants.reserve(static_cast<size_t>(std::max(count, 0)));
        for (int32_t i = 0; i < count; ++i) {
            TConstDescriptor descriptor;
            library->GetDescriptorByIndex(i, descriptor);
            TConstEntry& e = d.constants.emplace_back();
            e.id = descriptor.id;
            e.data_type = descriptor.data_type;
            e.name = descriptor.name;
            e.caption = descriptor.title;
            e.comment = descriptor.comment;
            e.associateForm = descriptor.associateForm;
            e.access = descriptor.access;
            e.ref_node = descriptor.table_id;
            e.ref_field = descriptor.field_id;
            e.value_sel_ref = descriptor.sel_value_ref;
            e.value_sel_fld = descriptor.sel_value_field;
            e.formatId = 0;
            // With a users table the constants start as inherited, and those named in the row's
            // own block become the user's.
            e.parented = usersTable != nullptr;
            // A reference names its record by the library's value.
            if (e.data_type == 6 && e.ref_node != 0 && e.ref_field != 0) {
                double record = 0;
                TConstState state;
                library->GetDouble(e.id, record, state);
                // A null in the library gives record 0.
                e.ref_rec = state.isNull ? 0 : record;
            }
        }
    }
    if (skipLoadDisplayFields || !session) return;
    // How the constants show: node 3's content; a node that cannot be read leaves them as they are.
    ComPtr<INodesStorage> storage;
    session->GetNodesStorage(storage.Put());
    if (!storage) return;
    std::vector<uint8_t> content;
    int64_t stamp = 0;
    uint32_t checksum = 0;
    ComPtr<IError> error;
    // Fails quietly: the constants are already usable, and only their display fields and formats
    // are missing.
    if (!storage->GetContent(kDisplayFieldsNode, stamp, content, error.Put(), checksum) || error) return;
    TMemoryTaggedReader reader(content.data(), content.size());
    ReadDisplayFields(d, reader);
}

void TUser::LoadDisplayFields() {
    if ((!d.server_names || d.server_names->empty()) && d.server_ips && !d.server_ips->empty()) {
        std::vector<std::string>& names = GetServerNames();
        for (int32_t ip : *d.server_ips) names.push_back(IpToString(ip));
    }
    // The display values come from the component "avaluable_values" of a module outside this
    // system; without it they stay as loaded.
}

void TUser::v1_Load() {
    // All requests are made before Apply, so a refused one leaves the data unchanged.
    const std::vector<uint8_t> groupValues = Execute(kUserGroupsConstantsRequest, d.node_id, {});
    const std::vector<uint8_t> attributes = Execute(kNodeAttributesRequest, d.node_id, {});
    std::vector<uint8_t> content;
    int64_t stamp = 0;
    ComPtr<INodesStorage> storage;
    session->GetNodesStorage(storage.Put());
    if (storage) {
        uint32_t checksum = 0;
        ComPtr<IError> error;
        // An unreadable node counts as one without start-up settings, and the rest of the user is
        // still loaded.
        if (!storage->GetContent(d.node_id, stamp, content, error.Put(), checksum) || error) content.clear();
    }
    const TReadContext ctx{usersTable != nullptr, &rolesFromTable};
    Apply([&](TUserData& w) {
        TMemoryTaggedReader constants(groupValues.data(), groupValues.size());
        ReadConstants(w, constants, false);
        TMemoryTaggedReader items(attributes.data(), attributes.size());
        while (TBinTag tag = items.NextTag()) ReadCommonItem(w, items, tag, ctx);
        // Kept for Store, which passes it back with the new content of the node.
        w._userContentStamp = stamp;
        TMemoryTaggedReader startup(content.data(), content.size());
        ReadStartup(w, startup, false);
    });
}

void TUser::v2_Load() {
    TMemoryTaggedWriter body;
    if (needHash) body.PutEmpty(1);
    if (!_loadDefaultUser) body.PutEmpty(2);
    const std::vector<uint8_t> reply = Execute(kUserSettingsRequest, d.node_id, body.ToByteArray());
    TMemoryTaggedReader reader(reply.data(), reply.size());
    v2_LoadFrom(reader);
}

void TUser::LoadUserByEntryId(double entry_id) {
    // The opposite of the default in Load: an entry inherits its start-up settings until a
    // start-up item in the reply says otherwise.
    d.inherit_content = true;
    // The constants of an entry come from the component "database" of a module outside this
    // system; without it the entry has none.
    TMemoryTaggedWriter body;
    body.PutDouble(4, entry_id);
    const std::vector<uint8_t> reply = Execute(kUserByEntryRequest, d.node_id, body.ToByteArray());
    TMemoryTaggedReader reader(reply.data(), reply.size());
    ReadEntryReply(reader);
}

bool TUser::UsersTableBinds(int32_t field) const { return usersTable && field != 0; }

void TUser::UsersTable_Load() {
    KIV_ASSERT(usersTable && usersTableRow);
    // Resolve is called only on a table that passed this check; it gives a column number for each
    // field, negative for an optional one that is not bound.
    KIV_ASSERT(usersTable->CheckTable(kernel.Get()));
    const std::vector<int32_t> col = usersTable->Resolve(*usersTableRow);
    TUsersTableRow& row = *usersTableRow;
    auto column = [&](TUsersTableField f) { return col[static_cast<size_t>(f)]; };
    // Everything up to the assignment back to d works on this copy, so a failing read of the row
    // or the settings leaves d alone.
    TUserData w = d;
    w.node_id = row.GetDouble(column(utfID));
    w.parentGroup = row.IsNull(column(utfGroup)) ? 0 : row.GetDouble(column(utfGroup));
    const int32_t settingsColumn = column(utfSettings);
    const bool settingsNull = row.IsNull(settingsColumn);
    const std::vector<uint8_t> settings = settingsNull ? std::vector<uint8_t>() : row.GetBytes(settingsColumn);
    try {
        // Goes before the settings, so that the user's own constants in them override the group's.
        const std::vector<uint8_t> groupValues = Execute(kGroupConstantsRequest, w.parentGroup, {});
        if (!groupValues.empty()) {
            TMemoryTaggedReader reader(groupValues.data(), groupValues.size());
            ReadConstants(w, reader, false);
        }
    } catch (const EInterfaceError&) {
        // The group's values are a default only.
    }
    const TReadContext ctx{true, &rolesFromTable};
    if (!settings.empty()) {
        TMemoryTaggedReader reader(settings.data(), settings.size());
        // The columns read below come after the settings and override what those say of the same
        // fields.
        ReadV2(w, reader, ctx);
    }
    w.node_id = row.GetDouble(column(utfID));
    w.login = row.GetText(column(utfLogin));
    const int32_t locked = column(utfLocked);
    // A null counts as locked: access needs an explicit 0.
    w.m_locked = row.IsNull(locked) || row.GetDouble(locked) != 0;
    // For these fields a null column means "not given", and the value from the settings stays.
    auto bound = [&](TUsersTableField f) { return column(f) >= 0 && !row.IsNull(column(f)); };
    if (bound(utfActiveDirectory)) w.useActiveDirectory = row.GetDouble(column(utfActiveDirectory)) != 0;
    if (bound(utfInheritedStartup)) w.inherit_content = row.GetDouble(column(utfInheritedStartup)) != 0;
    if (bound(utfRootNode)) w.root_node = row.GetDouble(column(utfRootNode));
    if (bound(utfStartNode)) w.start_node = row.GetDouble(column(utfStartNode));
    if (bound(utfStartScript)) w.start_script = row.GetDouble(column(utfStartScript));
    if (bound(utfStartWebNode)) w.web_start_node = row.GetDouble(column(utfStartWebNode));
    if (bound(utfStartAction)) w.start_action = static_cast<int32_t>(row.GetDouble(column(utfStartAction)));
    // Must happen before UpdateActualInheritance, which works on d and needs its parentGroup and
    // inherit flags.
    d = std::move(w);
    if (d._hasInheritance) UpdateActualInheritance();
    auto text = [&](TUsersTableField f, std::string& field) {
        // Here a bound column decides even when it is null: it empties the text, unlike the
        // columns above.
        if (column(f) >= 0) field = row.IsNull(column(f)) ? std::string() : row.GetText(column(f));
    };
    text(utfFIO, d.m_fio);
    text(utfPhone, d.m_phone);
    text(utfEmail, d.m_email);
    modified = umEverythingButPassword;
}

void TUser::UpdateActualInheritance() {
    if (!d._hasInheritance) return;
    std::vector<uint8_t> reply;
    try {
        TMemoryTaggedWriter body;
        body.PutEmpty(3);
        reply = Execute(kUserSettingsRequest, d.parentGroup, body.ToByteArray());
    } catch (const Exception& e) {
        PutException(e);
        // The failure is logged and, outside batch mode, shown, but not raised: the user opens
        // with the values loaded so far.
        if (!kernel || !kernel->IsBatchMode()) AppUi::AlertError(e.Message());
        return;
    }
    Apply([&](TUserData& w) {
        if (w.inherit_content) {
            // Cleared first, since the group's reply may omit an item, and an older value would
            // then pass for an inherited one. ReadGroupEffective fills in those the reply has.
            w.root_node = w.start_node = w.start_script = 0;
            w.start_action = -1;
        }
        w.web_start_node = 0;
        TMemoryTaggedReader reader(reply.data(), reply.size());
        ReadGroupEffective(w, reader);
    });
}

void TUser::CheckBeforeStore() {
    // Set by SetLogin and cleared by SetPassword: the old hash was made with the old login.
    if (modified & umNeedPassword) throw Exception(kNeedPasswordText);
    if (!usersTable) return;
    TMemoryTaggedWriter body;
    body.PutDouble(1, d.node_id);
    PutText(body, 2, d.login);
    // The reply itself is not used; a user outside a table needs no such request.
    Execute(kCheckUserRequest, d.node_id, body.ToByteArray());
}

std::vector<uint8_t> TUser::StoreBody() const {
    const int32_t m = modified;
    const TUserInterface& ui = d._userInterface;
    TMemoryTaggedWriter w;
    if (m & umRole) w.PutInt(38, d.m_role);
    if (!is_group && (m & umLogin) && !usersTable) PutText(w, 33, d.login);
    if (!is_group && (m & umPassword)) {
        // One kind of hash is written, the newer when both its parts are present. SetPassword
        // clears both kinds before it fills one, so they do not mix.
        if (!d.sha256Hash.empty() && !d.sha256Salt.empty()) {
            w.PutBytes(115, d.sha256Hash);
            w.PutBytes(116, d.sha256Salt);
        } else {
            w.PutRaw(30, d.hash.data(), d.hash.size());
            w.PutRaw(31, d.salt.data(), d.salt.size());
        }
    }
    if ((m & umActiveDirectory) && !UsersTableBinds(usersTable ? usersTable->_activeDirectory : 0))
        w.PutBool(82, d.useActiveDirectory);
    if ((m & umServiceUser) && !usersTable) w.PutBool(114, d.isServiceUser);
    // The empty item replaces the list of groups even when they were not edited; ReadV2 answers it
    // with the roles given to LoadFromTable.
    if (useRolesTable)
        w.PutEmpty(113);
    else if (m & umGroups)
        WriteGroupsToStream(0, 34, w);
    // Written only when true: Load starts from false, so a missing item reads back as false.
    if ((m & umInheritContent) && d.inherit_content) w.PutBool(35, true);
    if (m & umPersonal) {
        TMemoryTaggedWriter block;
        // With a users table the block carries the scale alone, and ReadPersonal does not take
        // texts from it either.
        if (!usersTable) {
            PutText(block, 1, d.m_fio);
            PutText(block, 2, d.m_subdivision);
            PutText(block, 3, d.m_post);
            PutText(block, 4, d.m_phone);
            PutText(block, 5, d.m_email);
            PutText(block, 6, d.mRegisterNumber);
        }
        block.PutDoubleIf(7, d.mUIScale, 1.0);
        w.PutStream(42, block);
    }
    if (m & umConstants) {
        TMemoryTaggedWriter block;
        WriteConstants(d.constants, block);
        w.PutStream(37, block);
    }
    if (m & umRights) {
        auto pair = [&](TBinTag inheritedTag, bool inherited, TBinTag tag, bool value) {
            w.PutBool(inheritedTag, inherited);
            // An inherited right stores no value, so a value changed before the switch to
            // inheritance is not kept.
            if (!inherited) w.PutBool(tag, value);
        };
        pair(89, ui.inheritedSavePerRecord, 88, ui.savePerRecord);
        pair(91, ui.inheritedCanSetupUser, 90, ui.canSetupUser);
        // Written before 92 and 93 because ReadV2Right clears canCreateAnyNodes on 94; in the
        // reverse order "any type" would be lost on reading.
        w.PutBool(94, ui.inheritedCanCreateNodes);
        if (!ui.inheritedCanCreateNodes) {
            if (ui.canCreateAnyNodes)
                w.PutEmpty(92);
            else
                w.PutIntArray(93, ui.canCreateNodeTypes);
        }
        pair(96, ui.inheritedSimplePopup, 95, ui.simplePopup);
        pair(98, ui.inheritedCanWritePublicFilters, 97, ui.canWritePublicFilters);
        pair(107, ui.inheritedCanWritePex, 106, ui.canWritePex);
        pair(112, ui.inheritedEditNode, 111, ui.editNode);
        pair(109, ui.inheritedCanUploadPex, 108, ui.canUploadPex);
        pair(103, ui.inheritedCanViewDataHistory, 102, ui.canViewDataHistory);
        pair(105, ui.inheritedCanViewMetadataHistory, 104, ui.canViewMetadataHistory);
    }
    if (m & umDbLogins) {
        TMemoryTaggedWriter block;
        d.db_logins.Store(block);
        w.PutStream(45, block);
    }
    if (m & umSessionLimit) {
        // The flag and the count are stored together; on reading, a nonzero count settles the
        // flag.
        w.PutRaw(80, &d.single_login, 1);
        w.PutInt(110, d.possible_login_count);
    }
    if (m & umChangePassword) w.PutRaw(81, &d.change_pasword_on_login, 1);
    if (m & (umServerIPs | umServerNames)) {
        w.PutBool(51, d.inherit_server_ips);
        if (!d.inherit_server_ips) {
            TMemoryTaggedWriter block;
            // No list of names at all is stored as "all allowed", whatever all_server_ips says.
            if (!d.server_names) {
                block.PutEmpty(1);
            } else {
                if (d.all_server_ips) block.PutEmpty(1);
                for (const std::string& name : *d.server_names) {
                    // A copy into a table stores the names alone and so waits for no resolver;
                    // otherwise each name may take up to the five seconds of GetHostAddress.
                    if (!copyOfNode) {
                        const int32_t address = GetHostAddress(name);
                        // An unresolved name would otherwise allow 255.255.255.255.
                        if (address != -1)
                            block.PutInt(2, address);
                        else
                            PutFmt(TLogLevel::WARN, "The server name \"%s\" does not resolve: no address stored for it",
                                   name.c_str());
                    }
                    PutText(block, 3, name);
                }
            }
            w.PutStream(50, block);
        }
    }
    // The one item that does not depend on the modified bits.
    w.PutBool(52, d.m_locked);
    // Newer servers get the start-up settings in this body, while Store writes them to the node's
    // content for older ones. A table with a column for start-up inheritance keeps them in its own
    // columns instead.
    if (storageVersion >= 2 && (m & (umInheritContent | umRootNode | umStartNode | umStartAction | umStartScript)) &&
        !d.inherit_content && !UsersTableBinds(usersTable ? usersTable->_inheritedStartup : 0)) {
        TMemoryTaggedWriter block;
        WriteStartup(d, block, true);
        w.PutStream(83, block);
    }
    return w.ToByteArray();
}

std::vector<uint8_t> TUser::StartupContent() const {
    TMemoryTaggedWriter w;
    w.PutKivoraMTDSignature();
    // Goes without the web start node, which only the newer block 83 carries.
    WriteStartup(d, w, false);
    return w.ToByteArray();
}

void TUser::Store() {
    if (modified == 0) return;
    if (modified & umNeedPassword) throw Exception(kNeedPasswordText);
    // Brings the flag in line with what StoreBody is about to write for a missing list of names.
    if ((modified & (umServerIPs | umServerNames)) && !d.inherit_server_ips && !d.server_names) d.all_server_ips = true;
    const std::vector<uint8_t> body = StoreBody();
    if (usersTable && usersTableRow)
        UsersTable_Store(body);
    else
        Execute(kStoreUserRequest, d.node_id, body);
    // Older storage needs a second step after the request. The stamp is the one v1_Load received
    // with the content.
    if (storageVersion <= 1 &&
        (modified & (umInheritContent | umRootNode | umStartNode | umStartAction | umStartScript)) &&
        !d.inherit_content && !usersTable) {
        const std::vector<uint8_t> content = StartupContent();
        ComPtr<INodesStorage> storage;
        session->GetNodesStorage(storage.Put());
        if (storage) {
            ComPtr<IError> error;
            storage->SetContent(d.node_id, d._userContentStamp, content.data(), static_cast<uint32_t>(content.size()),
                                error.Put());
            // The main settings are already stored by now, so an error here is logged and not
            // raised.
            if (error) PutFmt(TLogLevel::WARN, "The start-up settings of user node %.17g were not stored", d.node_id);
        }
    }
}

void TUser::UsersTable_Store(const std::vector<uint8_t>& body) {
    // Resolved anew for each store, so no column numbers are carried over from the load.
    const std::vector<int32_t> col = usersTable->Resolve(*usersTableRow);
    TUsersTableRow& row = *usersTableRow;
    auto column = [&](TUsersTableField f) { return col[static_cast<size_t>(f)]; };
    // A copy leaves the login and the group of the row as they are.
    if (!copyOfNode) {
        if (modified & umLogin) row.SetText(column(utfLogin), d.login);
        row.SetDouble(column(utfGroup), d.parentGroup);
    }
    row.SetInt(column(utfLocked), d.m_locked ? 1 : 0);
    auto setNode = [&](TUsersTableField f, double value) {
        if (column(f) < 0) return;
        // Null marks an inherited value, and UsersTable_Load leaves null start-up columns alone,
        // so an inherited setting does not come back as a real 0.
        if (d.inherit_content)
            row.SetNull(column(f));
        else
            row.SetDouble(column(f), value);
    };
    if (column(utfActiveDirectory) >= 0) row.SetInt(column(utfActiveDirectory), d.useActiveDirectory ? 1 : 0);
    if (column(utfInheritedStartup) >= 0) row.SetInt(column(utfInheritedStartup), d.inherit_content ? 1 : 0);
    setNode(utfRootNode, d.root_node);
    setNode(utfStartNode, d.start_node);
    setNode(utfStartAction, d.start_action);
    setNode(utfStartScript, d.start_script);
    setNode(utfStartWebNode, d.web_start_node);
    if (column(utfFIO) >= 0) row.SetText(column(utfFIO), d.m_fio);
    if (column(utfPhone) >= 0) row.SetText(column(utfPhone), d.m_phone);
    if (column(utfEmail) >= 0) row.SetText(column(utfEmail), d.m_email);
    // Replaces the whole settings column, and with it any section that is not in the body.
    row.SetBytes(column(utfSettings), body);
}

void TUser::StoreCopyToTable(TUsersTableDesc* table, TUsersTableRow* row) {
    const int32_t savedModified = modified;
    usersTable = table;
    usersTableRow = row;
    modified = umEverythingButPassword;
    // Has to be set before Store: it keeps the row's login and group and stops StoreBody from
    // resolving server names.
    copyOfNode = true;
    try {
        const std::vector<int32_t> col = usersTable->Resolve(*usersTableRow);
        // The copy is checked and stored under the id of the row, and this user keeps that id
        // afterwards.
        d.node_id = row->GetDouble(col[utfID]);
        CheckBeforeStore();
        Store();
    } catch (...) {
        // The binding and the bits are undone on failure as well as on success, so that a later
        // Store does not go to this row.
        usersTable = nullptr;
        usersTableRow = nullptr;
        modified = savedModified;
        copyOfNode = false;
        throw;
    }
    usersTable = nullptr;
    usersTableRow = nullptr;
    modified = savedModified;
    copyOfNode = false;
}

void TUser::SetPassword(const std::string& password) {
    TServerProps props;
    ServerProps(session.Get(), props);
    // Both kinds are cleared, because StoreBody chooses by which of them is filled.
    d.hash = {};
    d.salt = {};
    d.sha256Hash.clear();
    d.sha256Salt.clear();
    // The login goes into the hash, so it must be final before the password is set.
    const std::string login = StringToAnsi(d.login);
    std::string ansiPassword = PasswordToAnsi(password);
    const ComPtr<IUserSecurity> security = session.As<IUserSecurity>();
    KIV_ASSERT(security);
    if (security->IsPasswordHashSupported()) {
        // Without a realm each password gets a fresh salt; with one the realm, padded with blanks,
        // is the salt for all users.
        if (props.realm.empty()) {
            security->MakeSalt(d.sha256Salt);
        } else {
            // The salt gets its full size first; a negative size counts as 0.
            d.sha256Salt.assign(static_cast<size_t>(std::max(security->GetSaltSize(), 0)), 0);
            Ansi2SaltEx(props.realm, d.sha256Salt, kSaltFill);
        }
        security->MakePasswordHash(d.sha256Hash, login.c_str(), ansiPassword.c_str(), d.sha256Salt);
    } else {
        if (props.realm.empty())
            GenerateSalt(d.salt);
        else
            Ansi2Salt(props.realm, d.salt, kSaltFill);
        // The older form, for sessions without the newer hash; its salt and hash have a fixed
        // size.
        CalculateH1(d.hash, login, ansiPassword, d.salt);
    }
    std::fill(ansiPassword.begin(), ansiPassword.end(), '\0');
    // The password is due for storing, and the demand raised by SetLogin is met.
    modified = (modified | umPassword) & ~umNeedPassword;
}

void TUser::v2_LoadFrom(TTaggedReader& r) {
    const TReadContext ctx{usersTable != nullptr, &rolesFromTable};
    Apply([&](TUserData& w) { ReadV2(w, r, ctx); });
}

void TUser::LoadTags(TTaggedReader& r) {
    const TReadContext ctx{usersTable != nullptr, &rolesFromTable};
    // Items outside the common set are skipped.
    Apply([&](TUserData& w) {
        while (TBinTag tag = r.NextTag()) ReadCommonItem(w, r, tag, ctx);
    });
}

void TUser::ModifyConstants(TTaggedReader& r, bool own) {
    Apply([&](TUserData& w) { ReadConstants(w, r, own); });
}

void TUser::ReadStartupContent(TTaggedReader& r) {
    Apply([&](TUserData& w) { ReadStartup(w, r, false); });
}

void TUser::ReadContent(TTaggedReader& r) {
    Apply([&](TUserData& w) { ReadSettingsContent(w, r); });
}

void TUser::ReadAttributes(TTaggedReader& r) {
    Apply([&](TUserData& w) { ReadAttributesBlock(w, r); });
}

void TUser::ReadEntryReply(TTaggedReader& r) {
    Apply([&](TUserData& w) {
        // The reply holds two blocks with numbers of their own: 1 the settings content, 2 the
        // attributes. As both are read within one Apply, an error in the second also discards the
        // first.
        while (TBinTag tag = r.NextTag()) {
            if (tag == 1)
                ReadSettingsContent(w, *Block(r));
            else if (tag == 2)
                ReadAttributesBlock(w, *Block(r));
        }
    });
}

void TUser::ReadGroupSettings(TTaggedReader& r) {
    Apply([&](TUserData& w) { ReadGroupEffective(w, r); });
}

void TUser::ApplyDisplayFields(TTaggedReader& r) {
    Apply([&](TUserData& w) { ReadDisplayFields(w, r); });
}

double TUser::GetGroup(int index) const {
    KIV_ASSERT(index >= 0 && index < GroupCount());
    return d.groups[static_cast<size_t>(index)];
}

int TUser::GetGroupIndex(double node_id) const {
    // Ids are doubles compared exactly, which suits ids that are copied and not calculated.
    auto it = std::find(d.groups.begin(), d.groups.end(), node_id);
    return it == d.groups.end() ? -1 : static_cast<int>(it - d.groups.begin());
}

void TUser::AddGroup(double node_id) {
    // A group already present is not added twice, but the groups are marked for storing all the
    // same.
    if (GetGroupIndex(node_id) < 0) d.groups.push_back(node_id);
    Mark(umGroups);
}

void TUser::RemoveGroup(double node_id) {
    const int i = GetGroupIndex(node_id);
    if (i >= 0) d.groups.erase(d.groups.begin() + i);
    Mark(umGroups);
}

void TUser::GetUserGroups(TFloatList& list) const {
    list.Clear();
    for (double g : d.groups) list.Add(g);
}

void TUser::SetUserGroups(const TFloatList& list) {
    d.groups = list.ToDoubleDynArray();
    Mark(umGroups);
}

void TUser::WriteGroupsToStream(double mainRole, TBinTag tag, TTaggedWriter& writer) const {
    std::vector<double> ids;
    // The main role goes first and is not repeated: main role 5 with groups 3, 5, 7 gives 5, 3, 7.
    // With 0 the list is written as it stands.
    if (mainRole != 0) ids.push_back(mainRole);
    for (double g : d.groups)
        if (mainRole == 0 || g != mainRole) ids.push_back(g);
    writer.PutRaw(tag, ids.data(), ids.size() * sizeof(double));
}

// Makes four methods per right. The index is 1 for yes, 0 for inherited and 2 for no. Setting a
// value ends the inheritance, whereas setting inheritance keeps the value. With role1 true, users
// of role 1 have the right whatever is stored: index 1 even if the field is false and inherited.
#define KIV_USER_RIGHT(Name, field, inherited, role1)                                            \
    bool TUser::Get##Name() const { return d._userInterface.field || (role1 && d.m_role == 1); } \
    int TUser::Get##Name##Index() const {                                                        \
        if (role1 && d.m_role == 1) return 1;                                                    \
        if (d._userInterface.inherited) return 0;                                                \
        return d._userInterface.field ? 1 : 2;                                                   \
    }                                                                                            \
    void TUser::Set##Name(bool value) {                                                          \
        d._userInterface.field = value;                                                          \
        d._userInterface.inherited = false;                                                      \
        Mark(umRights);                                                                          \
    }                                                                                            \
    void TUser::SetInherited##Name(bool value) {                                                 \
        d._userInterface.inherited = value;                                                      \
        Mark(umRights);                                                                          \
    }
// The last argument is true for the two history rights alone.
KIV_USER_RIGHT(SavePerRecord, savePerRecord, inheritedSavePerRecord, false)
KIV_USER_RIGHT(CanSetupUser, canSetupUser, inheritedCanSetupUser, false)
KIV_USER_RIGHT(CanWritePublicFilters, canWritePublicFilters, inheritedCanWritePublicFilters, false)
KIV_USER_RIGHT(SimplePopup, simplePopup, inheritedSimplePopup, false)
KIV_USER_RIGHT(CanWritePex, canWritePex, inheritedCanWritePex, false)
KIV_USER_RIGHT(CanUploadPex, canUploadPex, inheritedCanUploadPex, false)
KIV_USER_RIGHT(EditNode, editNode, inheritedEditNode, false)
KIV_USER_RIGHT(CanViewDataHistory, canViewDataHistory, inheritedCanViewDataHistory, true)
KIV_USER_RIGHT(CanViewMetadataHistory, canViewMetadataHistory, inheritedCanViewMetadataHistory, true)
#undef KIV_USER_RIGHT

void TUser::SetCanCreateAnyNodes(bool value) {
    d._userInterface.canCreateAnyNodes = value;
    // An explicit choice ends the inheritance. The list of types is kept, though StoreBody does
    // not write it while any type is allowed.
    d._userInterface.inheritedCanCreateNodes = false;
    Mark(umRights);
}

void TUser::SetCanCreateNodeTypes(const std::vector<int32_t>& types) {
    d._userInterface.canCreateNodeTypes = types;
    // A list has effect only while "any type" is off, so both that flag and the inheritance are
    // cleared with it.
    d._userInterface.canCreateAnyNodes = false;
    d._userInterface.inheritedCanCreateNodes = false;
    Mark(umRights);
}

void TUser::SetInheritedCanCreateNodes(bool value) {
    d._userInterface.inheritedCanCreateNodes = value;
    Mark(umRights);
}

void TUser::GetFilterNodeTypes(bool& all_types, std::vector<int32_t>& types) const {
    all_types = d._userInterface.canCreateAnyNodes;
    types = d._userInterface.canCreateNodeTypes;
}

void TUser::SetFilterNodeTypes(bool all_types, const std::vector<int32_t>& types) {
    // Unlike the two setters above, this leaves the inherit flag as it is.
    d._userInterface.canCreateAnyNodes = all_types;
    d._userInterface.canCreateNodeTypes = types;
    Mark(umRights);
}

void TUser::GetUserInteface(TUserInterface& ui) const {
    ui = d._userInterface;
    // Taken through the getters, so that the result includes the history rights that role 1
    // brings; the node creation fields stay as copied.
    ui.savePerRecord = GetSavePerRecord();
    ui.canSetupUser = GetCanSetupUser();
    ui.canWritePublicFilters = GetCanWritePublicFilters();
    ui.simplePopup = GetSimplePopup();
    ui.canWritePex = GetCanWritePex();
    ui.canUploadPex = GetCanUploadPex();
    ui.editNode = GetEditNode();
    ui.canViewDataHistory = GetCanViewDataHistory();
    ui.canViewMetadataHistory = GetCanViewMetadataHistory();
}

void TUser::SetLogin(const std::string& value) {
    d.login = value;
    // Marks the password as due even if the login is the same, and Store refuses until SetPassword
    // has been called.
    Mark(umLogin | umNeedPassword);
}

void TUser::SetRole(int32_t value) {
    // An unchanged role is not marked, so it is not sent.
    if (value == d.m_role) return;
    d.m_role = value;
    Mark(umRole);
}

// These setters mark their section without comparing the old value. The bit names a section and
// not a field: changing the phone stores the whole personal block.
#define KIV_USER_SETTER(Name, Type, field, bit) \
    void TUser::Set##Name(Type value) {         \
        d.field = value;                        \
        Mark(bit);                              \
    }
// The web start node shares the bit of the start node, since both are written in the same start-up
// block.
KIV_USER_SETTER(InheritContent, bool, inherit_content, umInheritContent)
KIV_USER_SETTER(RootNode, double, root_node, umRootNode)
KIV_USER_SETTER(StartNode, double, start_node, umStartNode)
KIV_USER_SETTER(WebStartNode, double, web_start_node, umStartNode)
KIV_USER_SETTER(StartAction, int32_t, start_action, umStartAction)
KIV_USER_SETTER(StartScript, double, start_script, umStartScript)
KIV_USER_SETTER(Constants, const TConstEntryDynArray&, constants, umConstants)
KIV_USER_SETTER(FIO, const std::string&, m_fio, umPersonal)
KIV_USER_SETTER(Subdivision, const std::string&, m_subdivision, umPersonal)
KIV_USER_SETTER(Post, const std::string&, m_post, umPersonal)
KIV_USER_SETTER(Phone, const std::string&, m_phone, umPersonal)
KIV_USER_SETTER(Email, const std::string&, m_email, umPersonal)
KIV_USER_SETTER(RegisterNumber, const std::string&, mRegisterNumber, umPersonal)
KIV_USER_SETTER(UIScale, double, mUIScale, umPersonal)
KIV_USER_SETTER(InheritServerIPs, bool, inherit_server_ips, umServerIPs)
KIV_USER_SETTER(AllServerIPs, bool, all_server_ips, umServerIPs)
KIV_USER_SETTER(Locked, bool, m_locked, umLocked)
KIV_USER_SETTER(PossibleLoginCount, int32_t, possible_login_count, umSessionLimit)
KIV_USER_SETTER(ActiveDirectoryLogin, bool, useActiveDirectory, umActiveDirectory)
KIV_USER_SETTER(SrviceUser, bool, isServiceUser, umServiceUser)
#undef KIV_USER_SETTER

void TUser::SetDbLogins(const TDbLoginList& value) {
    d.db_logins.Assign(value);
    Mark(umDbLogins);
}

void TUser::SetServerNames(const std::vector<std::string>& value) {
    d.server_names = value;
    Mark(umServerNames);
}

void TUser::SetSingleLogin(bool value) {
    d.single_login = value ? kByteTrue : 0;
    // Switching the flag off also removes a larger limit: a count of 5 becomes 0.
    d.possible_login_count = value ? 1 : 0;
    Mark(umSessionLimit);
}

void TUser::SetChangePaswordOnLogin(bool value) {
    d.change_pasword_on_login = value ? kByteTrue : 0;
    Mark(umChangePassword);
}

std::vector<int32_t>& TUser::GetServerIPs() {
    // Reading creates the list, and nothing is marked as modified here.
    if (!d.server_ips) d.server_ips.emplace();
    return *d.server_ips;
}

std::vector<std::string>& TUser::GetServerNames() {
    // Once created, an empty list is no longer a missing one: StoreBody then goes by
    // all_server_ips and the names instead of writing "all allowed" outright.
    if (!d.server_names) d.server_names.emplace();
    return *d.server_names;
}

// ---------------------------------------------------------------------------------------------
// TUsersTable

void TUsersTable::AddUser(double UserID, const std::string& UserName, int32_t UserImage, bool checked) {
    // An entry without a name or image, or with an id already present, is ignored without an
    // error; the first entry for an id stays.
    if (UserName.empty() || UserImage <= 0 || Find(UserID)) return;
    auto* entry = new TUserEntry(UserID, UserName, UserImage, checked);
    Add(entry);
    // The entry sits in both the hash table, for lookup by id, and the array, for order; both must
    // be kept in step.
    FUsersArray.Add(entry);
}

TUserEntry* TUsersTable::FindUser(double NodeID) { return static_cast<TUserEntry*>(Find(NodeID)); }

void TUsersTable::RemoveUser(int index) {
    if (index < 0 || index >= FUsersArray.Count()) return;
    TUserEntry* entry = FUsersArray[index];
    // Taken out of both containers before it is deleted, so neither is left with a dangling
    // pointer.
    Unlink(entry);
    FUsersArray.Delete(index);
    delete entry;
}

TUserEntry* TUsersTable::GetUserEntry(int index) const {
    KIV_ASSERT(index >= 0 && index < FUsersArray.Count());
    return FUsersArray[index];
}

void TUsersTable::SetUserEntry(int index, TUserEntry* entry) {
    KIV_ASSERT(index >= 0 && index < FUsersArray.Count());
    // Replaces the pointer in the array alone: the hash table is not updated and the previous
    // entry is not freed.
    FUsersArray.SetItem(index, entry);
}

void TUsersTable::Sort() {
    std::vector<TUserEntry*> entries;
    for (int i = 0; i < FUsersArray.Count(); ++i) entries.push_back(FUsersArray[i]);
    // Names are compared byte by byte, so capital Latin letters come before small ones; entries
    // with equal names keep their order. The hash table is not touched.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TUserEntry* a, const TUserEntry* b) { return a->UserName < b->UserName; });
    for (int i = 0; i < FUsersArray.Count(); ++i) FUsersArray.SetItem(i, entries[static_cast<size_t>(i)]);
}

void TUsersTable::Clear() {
    // The array drops its pointers before the table lets go of the entries they point to.
    FUsersArray.Clear();
    THashTable::Clear();
}

// ---------------------------------------------------------------------------------------------
// Free routines

int GetUserStorageVersion(IKivoraSession* session) {
    const auto version = static_cast<uint32_t>(session->GetServerVersion());
    // Version 4.12.187 still gives 1, and 4.12.188 is the first to give 2.
    return version < VersionToNumber(4, 12, 188) ? 1 : 2;
}

double GetUserInfoScript(int32_t& kind) {
    kind = 0;
    KIV_ASSERT(QuorvelKernel);
    const std::vector<uint8_t> content = ServerSettingsContent(QuorvelKernel->GetKivoraSession().Get());
    TMemoryTaggedReader r(content.data(), content.size());
    double script = 0;
    bool haveScript = false, haveKind = false;
    // Stops as soon as both items are found. Either may be missing: the script then stays 0 and so
    // does kind.
    while (!(haveScript && haveKind)) {
        const TBinTag tag = r.NextTag();
        if (tag == TagEof) break;
        if (tag == 20) {
            script = ReadNodeRef(r);
            haveScript = true;
        } else if (tag == 22) {
            kind = r.GetInt();
            haveKind = true;
        }
    }
    return script;
}

int32_t GetHostAddress(const std::string& host) {
    if (host.empty()) return -1;
    // The system resolver may hang on a dead name server: the answer is awaited a bounded time,
    // and a late one is dropped by the thread that waits for it.
    auto answer = std::make_shared<std::promise<int32_t>>();
    // A future from a promise does not wait in its destructor, unlike one from std::async, so the
    // return after the timeout is immediate.
    std::future<int32_t> result = answer->get_future();
    // The thread holds its own copies of the promise and the name, as it may outlive this call.
    std::thread([answer, host] {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        int32_t address = -1;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &list) == 0 && list) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
            // The bytes are kept in network order, as IpToString expects; of several addresses the
            // first is taken.
            std::memcpy(&address, &in->sin_addr.s_addr, 4);
        }
        if (list) freeaddrinfo(list);
        // Set on failure too, with -1, so that the caller need not wait out the time limit.
        answer->set_value(address);
    }).detach();
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return -1;
    return result.get();
}

std::string IpToString(int32_t address) {
    in_addr in{};
    std::memcpy(&in.s_addr, &address, 4);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

std::string GetHostAddressString(const std::string& host) {
    const int32_t address = GetHostAddress(host);
    // A name that is empty, unknown or too slow to resolve gives the question marks instead of an
    // address.
    return address == -1 ? std::string("???.???.???.???") : IpToString(address);
}

}  // namespace kiv
