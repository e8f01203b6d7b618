/*
 * Builds the constants in two passes and serves them by id, by position and to scripts by name.
 * LoadConstants parses the definitions into a fresh TConstCache, lays the server's values over
 * them by id, and only then publishes the set under guard_. System constants live apart in
 * members, and ConstByID chooses between those and the cache. Public positions count the seven
 * system entries first, while script property indexes are bare load positions. The typed reads
 * load on demand; ConstByID and ConstByIndex do not, so their callers load beforehand.
 */
#include "kiv/kernel/const_data.h"

#include <algorithm>
#include <cmath>

#include "kiv/kernel/SessionRequests.h"
#include "kiv/startup/cvar.h"
#include "platform/text/CodePages.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/tools/collections/Caches.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/network/StreamAdapters.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr double kConstantsNode = 3;
constexpr uint32_t kConstantValuesRequest = 14;
constexpr uint32_t kNodeRequest = 1;
constexpr uint32_t kUserRolesRequest = 103;
constexpr int32_t kLoginNameBuffer = 1025;
// The system constants the resolved block leaves out: the server knows its session's user.
const std::vector<int32_t> kNotResolved = {-2, -3};

// Ids travel as doubles. 12.0 passes and 12.5 does not; NaN and the infinities are stopped by
// isfinite before the comparison.
bool IsWholeId(double id) { return std::isfinite(id) && std::trunc(id) == id; }

// The definitions of node 3's content into cache.
void ReadDefinitions(const std::vector<uint8_t>& content, TConstCache& cache, const TConstGuard& guard) {
    // Tag 10 opens a constant and the items after it fill that same constant until the next tag
    // 10. The pointer c stays good while the cache grows, because the cache stores references to
    // separately allocated constants.
    TMemoryTaggedReader r(content.data(), content.size());
    TConst* c = nullptr;
    const auto current = [&]() -> TConst& {
        KIV_ASSERT_MSG(c, "a constant's item before its tag 10");
        return *c;
    };
    while (TBinTag tag = r.NextTag()) {
        switch (tag) {
            case 10: {
                int32_t head[2];
                r.GetRaw(head, sizeof head);
                c = cache.Add(guard);
                c->desc.id = head[0];
                c->desc.data_type = head[1];
                // The access level starts at alAdmin and stays there unless the definition carries
                // a tag 35.
                c->desc.access = alAdmin;
                c->value.data_type = head[1];
                // A constant is null until ReadValues finds a value for it, so one the server does
                // not mention reads as null.
                c->value.is_null = true;
                break;
            }
            case 11: current().desc.name = r.GetString(); break;
            case 12: current().desc.title = r.GetString(); break;
            case 30: current().desc.comment = r.GetString(); break;
            case 23:
                current().desc.field_id = r.GetInt();
                // The table id is a separate item right behind the field id, so the reader must
                // step to it before reading.
                r.NextTag();
                c->desc.table_id = r.GetDouble(151);
                break;
            case 29: current().desc.table_id = r.GetDouble(); break;
            case 24:
                // Called for its check alone: the code below uses c directly, and no constant may
                // be open yet.
                current();
                r.Skip();
                r.NextTag();
                c->desc.sel_value_ref = r.GetDouble(151);
                break;
            case 25: current().desc.sel_value_field = r.GetInt(); break;
            case 32:
                current();
                r.Skip();
                r.NextTag();
                c->desc.associateForm = r.GetBytes(202);
                break;
            // Only the low byte is the level: 0x0102 gives 2.
            case 35: current().desc.access = static_cast<TAccessLevel>(r.GetInt() & 0xFF); break;
            default: break;
        }
    }
    // Hashing has to wait until here, since the names and titles arrive after Add. Without it Find
    // would miss each id and ReadValues would drop the whole reply.
    cache.Index();
}

// The values of request 14's reply: only the first value item after an id counts.
void ReadValues(const std::vector<uint8_t>& reply, const TConstCache& cache) {
    TMemoryTaggedReader r(reply.data(), reply.size());
    TConst* c = nullptr;
    bool taken = true;
    while (TBinTag tag = r.NextTag()) {
        if (tag == 19) {
            // An id without a definition gives nil, and the items that follow it are then passed
            // over until the next tag 19.
            c = cache.Find(r.GetInt());
            taken = false;
            continue;
        }
        // The ignore mark is handled ahead of the taken check, so it counts before or after the
        // value and does not use up the value's place.
        if (tag == 26) {
            if (c) c->value.is_ignore = true;
            continue;
        }
        // For the items 19 = 5, 13 = 7, 15 = "x", constant 5 becomes the integer 7; the string is
        // skipped because taken is already set.
        if (!c || taken) continue;
        TConstValue& v = c->value;
        switch (tag) {
            case 13:
                // The item's tag decides the value's type, replacing the one copied from the
                // definition; desc.data_type keeps the defined type.
                v.data_type = 1;
                v.set_int(r.GetInt());
                break;
            case 14:
            case 16:
            case 22:
            case 28:
                v.data_type = 2;
                v.set_float(r.GetDouble());
                break;
            case 15:
                v.data_type = 3;
                v.v_str = r.GetString();
                break;
            case 34: {
                std::u16string text;
                r.GetUnicode(text);
                v.data_type = 13;
                v.v_str = platform::Utf16ToUtf8(text);
                break;
            }
            case 17:
                // An explicit null also counts as the value. The continue steps over the line
                // below the switch that would clear is_null again.
                v.is_null = true;
                taken = true;
                continue;
            case 27:
                v.data_type = 1;
                v.is_function = true;
                v.set_int(r.GetInt());
                break;
            // An unknown tag leaves taken unset, so a value item behind it is still accepted.
            default: continue;
        }
        v.is_null = false;
        taken = true;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TConst* TConstCache::Add(const TConstGuard& guard) {
    // The guard is shared with the constant. The returned pointer is borrowed: the cache owns the
    // reference.
    items_.emplace_back(new TConst(false, false, guard));
    return items_.back().Get();
}

TConst* TConstCache::Find(int32_t id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : items_[static_cast<size_t>(it->second)].Get();
}

TConst* TConstCache::GetItem(int32_t index) const {
    KIV_ASSERT(index >= 0 && index < Count());
    return items_[static_cast<size_t>(index)].Get();
}

int32_t TConstCache::IndexByName(const std::string& text) const {
    // Names go before titles, so a title equal to another constant's name cannot hide that
    // constant.
    if (auto it = byName_.find(text); it != byName_.end()) return it->second;
    if (auto it = byTitle_.find(text); it != byTitle_.end()) return it->second;
    return -1;
}

// Rebuilds all three maps from scratch. Duplicates resolve differently: emplace keeps the first id
// or name, assignment keeps the last title. If positions 2 and 5 share both name and title, the
// name finds 2 and the title finds 5.
void TConstCache::Index() {
    byId_.clear();
    byName_.clear();
    byTitle_.clear();
    for (int32_t i = 0; i < Count(); ++i) {
        const TConstDescriptor& d = items_[static_cast<size_t>(i)]->desc;
        byId_.emplace(d.id, i);
        byName_.emplace(d.name, i);
        byTitle_[d.title] = i;
    }
}

// ---------------------------------------------------------------------------------------------

const TGlobalConsts::TSystemConst TGlobalConsts::kSystemConsts[7] = {
    {-2, 10, "Текущий пользователь"},
    {-3, 10, "Группы текущего пользователя"},
    {-4, 3, "Наименование текущей БД"},
    {-5, 3, "Наименование текущего сервера"},
    {-6, 4, "Текущее время"},
    {-8, 4, "Начало выбора информации реплики"},
    {-9, 4, "Завершение выбора информации реплики"},
};

// The cache exists, empty, from the start, so code holding the guard can use cache_ before any
// load without testing it for null.
TGlobalConsts::TGlobalConsts()
    : guard_(std::make_shared<std::recursive_mutex>()), cache_(std::make_shared<TConstCache>()), tick_(GetTickCount) {}

void TGlobalConsts::Init(IKivoraKernel* kernel, double constantOwnerId) {
    kernel_ = kernel;
    Init(kernel->GetKivoraSession(), constantOwnerId);
}

void TGlobalConsts::Init(ComPtr<IKivoraSession> session, double constantOwnerId) {
    constantOwnerId_ = constantOwnerId;
    session_ = std::move(session);
    if (session_) session_->GetNodesStorage(nodesStorage_.Put());
}

// Lets go of the kernel and the session only. Constants already loaded or made stay in place and
// can still be read.
void TGlobalConsts::Done() {
    kernel_ = nullptr;
    session_.Reset();
    nodesStorage_.Reset();
}

bool TGlobalConsts::IsLoaded() const {
    Lock lock(*guard_);
    return isLoaded_;
}

// Everything that can raise happens before the swap at the end, so a failure leaves both the
// former set and the unloaded state untouched.
void TGlobalConsts::LoadConstants() {
    if (IsLoaded()) return;
    KIV_ASSERT(session_);
    // WriteResolved takes the database and server names as they are and never makes them, so they
    // are made along with the load.
    MakeSystemConsts();
    const std::vector<uint8_t> content = ReadNodeContent(session_.Get(), nodesStorage_.Get(), kConstantsNode);
    auto fresh = std::make_shared<TConstCache>();
    // Definitions come first: ReadValues only fills constants that it can find by id.
    ReadDefinitions(content, *fresh, guard_);

    ComPtr<ISyncExecutor> exec;
    session_->CreateSyncExecutor(exec.Put());
    if (!exec) throw EKernelError("Сеанс не выдал исполнителя запросов");
    // Owner 0 names no owner of its own, so the executor is given the logged-in user's id as the
    // context's owner. The request's node stays 0.
    if (constantOwnerId_ == 0) {
        TExecutorContext context;
        double userId = 0;
        char name[kLoginNameBuffer] = {};
        int32_t loginValue = 0;
        session_->GetLoginInfo(&userId, name, kLoginNameBuffer, &loginValue);
        context.owner = userId;
        exec->SetContext(&context);
    }
    TRequestHeader header;
    header.RequestID = kConstantValuesRequest;
    header.NodeID = constantOwnerId_;
    std::vector<uint8_t> reply;
    ComPtr<IError> error;
    exec->ExecuteBytes(header, {}, reply, error.Put());
    // Checked before parsing, so a failed request is never taken for a reply without values.
    CheckError(error);
    ReadValues(reply, *fresh);

    Lock lock(*guard_);
    cache_ = std::move(fresh);
    isLoaded_ = true;
}

// Fills in the description and the type but no value: each caller sets that before sharing the
// constant. It takes no lock, as nobody else can see the object yet.
ComPtr<TConst> TGlobalConsts::NewConst(bool isVirtual, bool isReadonly, int32_t id, int32_t type, const char* name,
                                       const char* title) const {
    ComPtr<TConst> c(new TConst(isVirtual, isReadonly, guard_));
    c->desc.id = id;
    c->desc.data_type = type;
    c->desc.name = name;
    c->desc.title = title;
    c->value.data_type = type;
    return c;
}

// Without a session it returns with nothing made, and the getters below then return nil. After one
// success the flag keeps the constants, so later calls do not ask the session again.
void TGlobalConsts::MakeSystemConsts() {
    if (!session_) return;
    {
        Lock lock(*guard_);
        if (systemConstUpdated_) return;
    }
    double userId = 0;
    char name[kLoginNameBuffer] = {};
    int32_t loginValue = 0;
    session_->GetLoginInfo(&userId, name, kLoginNameBuffer, &loginValue);
    ComPtr<TConst> user = NewConst(true, true, -2, 10, "currentUser", kSystemConsts[0].title);
    user->value.set_float(userId);
    // Id 0 is not in the system table, so ConstByID does not lead here; this constant is reached
    // through CurrentUserName.
    ComPtr<TConst> userName = NewConst(true, true, 0, 3, "currentUserName", "Имя текущего пользователя");
    userName->value.v_str = StringAToStringW(static_cast<const char*>(name), 1251);
    ComPtr<TConst> db = NewConst(true, false, -4, 3, "currentDatabaseName", kSystemConsts[2].title);
    db->value.v_str = database.name.strVal;
    ComPtr<TConst> srv = NewConst(true, false, -5, 3, "currentServerName", kSystemConsts[3].title);
    srv->value.v_str = server.name.strVal;

    // The session was asked without the guard. The four members and the flag are set under one
    // lock, so whoever sees the flag also sees all four constants.
    Lock lock(*guard_);
    currentUser_ = user;
    currentUserName_ = userName;
    currentDataBaseName_ = db;
    currentServerName_ = srv;
    systemConstUpdated_ = true;
}

ComPtr<TConst> TGlobalConsts::CurrentUser() {
    MakeSystemConsts();
    Lock lock(*guard_);
    return currentUser_;
}

ComPtr<TConst> TGlobalConsts::CurrentUserName() {
    MakeSystemConsts();
    Lock lock(*guard_);
    return currentUserName_;
}

ComPtr<TConst> TGlobalConsts::CurrentDataBaseName() {
    MakeSystemConsts();
    Lock lock(*guard_);
    return currentDataBaseName_;
}

ComPtr<TConst> TGlobalConsts::CurrentServerName() {
    MakeSystemConsts();
    Lock lock(*guard_);
    return currentServerName_;
}

ComPtr<TConst> TGlobalConsts::CurrentTime() {
    // A new object each time, so a caller still holding the former constant keeps the time it was
    // given.
    ComPtr<TConst> now = NewConst(true, false, -6, 4, "CurrentTime", kSystemConsts[4].title);
    now->value.set_float(LocalNowDateTime());
    Lock lock(*guard_);
    currentTime_ = now;
    return now;
}

// One object is made and kept for all calls; only its group list is renewed. The guard is released
// before RefreshGroups, which may wait for the server while a sending thread needs the guard.
ComPtr<TCurrentUserGroupConst> TGlobalConsts::CurrentUserGroups() {
    ComPtr<TCurrentUserGroupConst> groups;
    {
        Lock lock(*guard_);
        if (!currentUserGroups_) {
            currentUserGroups_ = ComPtr<TCurrentUserGroupConst>(new TCurrentUserGroupConst(true, true, guard_));
            TConstDescriptor& d = currentUserGroups_->desc;
            d.id = -3;
            d.data_type = 10;
            d.title = kSystemConsts[1].title;
            d.name = "CurrentUserGroups";
            currentUserGroups_->value.data_type = 10;
        }
        groups = currentUserGroups_;
    }
    RefreshGroups(*groups);
    return groups;
}

void TGlobalConsts::RefreshGroups(TCurrentUserGroupConst& groups) {
    // The tick count wraps after 49 days: the difference of two counts stays right across it.
    if (groups.updated && static_cast<uint32_t>(tick_() - groups.lastUpdate) < kGroupsLifeTimeMs) return;
    KIV_ASSERT(session_);
    ComPtr<ISyncExecutor> exec;
    session_->CreateSyncExecutor(exec.Put());
    // Leaving here or at the id check sets no time stamp, so the next call tries again.
    if (!exec) return;
    const double userId = CurrentUser()->value.v_float();
    if (!IsWholeId(userId)) return;
    TRequestHeader header;
    header.NodeID = userId;
    std::vector<uint8_t> reply;
    bool answered = false;
    if (!groups.oldRequest) {
        TMemoryTaggedWriter params;
        params.PutInt(1, 2);
        header.RequestID = kUserRolesRequest;
        ComPtr<IError> error;
        exec->ExecuteBytes(header, params.ToByteArray(), reply, error.Put());
        // A server without the roles answer is asked the older way from now on.
        if (IsError(error))
            groups.oldRequest = true;
        else
            answered = true;
    }
    // Reached at once when the first request has just failed, so the switch to the older request
    // costs the caller no answer. The choice is remembered in the groups object.
    if (!answered) {
        header.RequestID = kNodeRequest;
        // Drops whatever the failed request may have left in the buffer.
        reply.clear();
        ComPtr<IError> error;
        exec->ExecuteBytes(header, {}, reply, error.Put());
        // An error of the older request is raised before the stamp below, so it is not cached for
        // ten seconds.
        CheckError(error);
    }
    TConstValueDynArray ids;
    TMemoryTaggedReader r(reply.data(), reply.size());
    while (TBinTag tag = r.NextTag()) {
        if (tag != 34) continue;
        for (double id : r.GetDoubleArray()) {
            if (!IsWholeId(id)) continue;
            TConstValue v;
            v.data_type = 10;
            v.set_float(id);
            ids.push_back(v);
        }
        // Only the first item with tag 34 is read.
        break;
    }
    Lock lock(*groups.Guard());
    // An answer without usable ids keeps the former list, but the life time still starts anew,
    // counted from the reply and not from the request.
    if (!ids.empty()) groups.multiValues = std::move(ids);
    groups.lastUpdate = tick_();
    groups.updated = true;
}

ComPtr<TConst> TGlobalConsts::LoadedAt(int32_t index) const {
    Lock lock(*guard_);
    // The reference is taken while the guard is held; a load swapping the cache could otherwise
    // free the constant between the lookup and the return.
    return ComPtr<TConst>(cache_->GetItem(index));
}

ComPtr<TConst> TGlobalConsts::ConstByID(int32_t id) {
    ComPtr<TConst> c;
    switch (id) {
        case -6: c = CurrentTime(); break;
        case -5: c = CurrentServerName(); break;
        case -4: c = CurrentDataBaseName(); break;
        case -3: c = CurrentUserGroups(); break;
        case -2: c = CurrentUser(); break;
        default: break;
    }
    // Ids -8 and -9 have no case above and are looked up in the loaded set, as is a built-in
    // constant that could not be made.
    if (c) return c;
    Lock lock(*guard_);
    return ComPtr<TConst>(cache_->Find(id));
}

ComPtr<TConst> TGlobalConsts::ConstByIndex(int32_t index, const std::vector<int32_t>& leftOut) {
    KIV_ASSERT(index >= 0);
    if (index < 7) {
        const int32_t id = kSystemConsts[index].id;
        if (std::find(leftOut.begin(), leftOut.end(), id) != leftOut.end()) return nullptr;
        return ConstByID(id);
    }
    // Position 7 is the first loaded constant, position 9 the one at load position 2.
    return LoadedAt(index - 7);
}

// ---------------------------------------------------------------------------------------------
// IGlobalConsts

int32_t TGlobalConsts::GetCount() {
    LoadConstants();
    Lock lock(*guard_);
    // Counts all seven system entries, including those that ConstByIndex may leave out, so the
    // positions match GetDescriptorByIndex.
    return 7 + cache_->Count();
}

void TGlobalConsts::GetDescriptorByIndex(int32_t const_index, TConstDescriptor& descriptor) {
    LoadConstants();
    KIV_ASSERT(const_index >= 0);
    descriptor = {};
    if (const_index < 7) {
        const TSystemConst& s = kSystemConsts[const_index];
        descriptor.id = s.id;
        descriptor.data_type = s.data_type;
        descriptor.title = s.title;
        // System entries leave name empty: the table holds no names, only titles.
        return;
    }
    // The temporary reference keeps the constant alive until the copy is finished.
    descriptor = LoadedAt(const_index - 7)->desc;
}

void TGlobalConsts::GetDescriptorByID(int32_t id, TConstDescriptor& descriptor) {
    LoadConstants();
    descriptor = {};
    // The system table is searched first, so a loaded constant with the same id does not replace
    // its entry. An unknown id leaves the descriptor empty.
    for (const TSystemConst& s : kSystemConsts) {
        if (s.id != id) continue;
        descriptor.id = s.id;
        descriptor.data_type = s.data_type;
        descriptor.title = s.title;
        return;
    }
    Lock lock(*guard_);
    if (const TConst* c = cache_->Find(id)) descriptor = c->desc;
}

namespace {
// What the typed reads report for an id without a constant. They set it before loading, so the
// caller's outputs are also defined when the load raises.
constexpr TConstState kUnknownState{true, true, false, false};
}

void TGlobalConsts::GetInt(int32_t const_id, int32_t& value, TConstState& state) {
    value = 0;
    state = kUnknownState;
    LoadConstants();
    if (ComPtr<TConst> c = ConstByID(const_id)) {
        c->GetState(state);
        value = c->LibInt();
    }
}

void TGlobalConsts::GetDouble(int32_t const_id, double& value, TConstState& state) {
    value = 0;
    state = kUnknownState;
    LoadConstants();
    if (ComPtr<TConst> c = ConstByID(const_id)) {
        c->GetState(state);
        value = c->LibDouble();
    }
}

void TGlobalConsts::GetString(int32_t const_id, std::string& value, TConstState& state) {
    value.clear();
    state = kUnknownState;
    LoadConstants();
    if (ComPtr<TConst> c = ConstByID(const_id)) {
        c->GetState(state);
        value = StringToAnsi(c->LibString());
    }
}

void TGlobalConsts::GetDateTime(int32_t const_id, double& value, TConstState& state) {
    GetDouble(const_id, value, state);
}

void TGlobalConsts::GetValue(int32_t const_id, TConstValueContainer& value) {
    value.value = QVariant::fromValue(nullptr);
    value.state = kUnknownState;
    LoadConstants();
    if (ComPtr<TConst> c = ConstByID(const_id)) {
        c->GetState(value.state);
        value.value = c->LibValue();
    }
}

void TGlobalConsts::RefreshCache() {
    Lock lock(*guard_);
    // Only the flag is cleared. The old set stays in cache_ for WriteConstants until the next
    // access has loaded a new one.
    isLoaded_ = false;
}

std::vector<uint8_t> TGlobalConsts::GetResolvedConstantContent() {
    LoadConstants();
    MakeSystemConsts();
    TMemoryTaggedWriter w;
    WriteResolved(w);
    w.Flush();
    return w.ToByteArray();
}

void TGlobalConsts::WriteResolved(TTaggedWriter& w) {
    // Held for the whole block, so the set cannot be swapped between two constants. Nothing below
    // may load or ask the session.
    Lock lock(*guard_);
    const auto write = [&w](const TConst& c) {
        // A loaded constant with a positive id is written only after a script changed it: constant
        // 12 is skipped while untouched, then goes out as 19 = 12, 31 = its type and its value
        // items. Virtual constants and ids of 0 or below pass regardless.
        if (!c.isVirtual && !c.scriptModified && c.desc.id > 0) return;
        w.PutInt(19, c.desc.id);
        w.PutInt(31, c.desc.data_type);
        c.WriteValueItems(w);
    };
    // The time is made for this block alone: another thread may be reading the library's own.
    ComPtr<TConst> now = NewConst(true, false, -6, 4, "CurrentTime", kSystemConsts[4].title);
    now->value.set_float(LocalNowDateTime());
    for (const TSystemConst& s : kSystemConsts) {
        if (std::find(kNotResolved.begin(), kNotResolved.end(), s.id) != kNotResolved.end()) continue;
        const TConst* c = nullptr;
        switch (s.id) {
            // Read from the member, not through ConstByID, which could call the session from the
            // sending thread. It is nil until made, and then nothing is written.
            case -4: c = currentDataBaseName_.Get(); break;
            case -5: c = currentServerName_.Get(); break;
            case -6: c = now.Get(); break;
            default: c = cache_->Find(s.id); break;
        }
        if (c) write(*c);
    }
    for (int32_t i = 0; i < cache_->Count(); ++i) write(*cache_->GetItem(i));
}

void TGlobalConsts::WriteConstants(IOutputStream* stream) noexcept {
    // The method is noexcept, so an exception leaving it would end the process; it goes to
    // PutException instead.
    try {
        TTaggedOutputStream w{ComPtr<IOutputStream>(stream)};
        WriteResolved(w);
        w.Flush();
    } catch (...) {
        PutException();
    }
}

// ---------------------------------------------------------------------------------------------
// Script access

void TGlobalConsts::ResolveProp(const char16_t* name, TResovleInfo& info) noexcept {
    try {
        LoadConstants();
        const std::string text = name ? platform::Utf16ToUtf8(name) : std::string();
        Lock lock(*guard_);
        // The index is a load position without the seven system places: property 0 is position 7
        // in GetDescriptorByIndex. When nothing matches, info is left as it came.
        const int32_t index = cache_->IndexByName(text);
        if (index < 0) return;
        info.kind = rkProperty;
        info.prop_index = index;
    } catch (...) {
        PutException();
    }
}

void TGlobalConsts::GetPropValue(int32_t index, TJavaScriptVar& value) noexcept {
    Lock lock(*guard_);
    // Does not load: it relies on the load done by ResolveProp. An index out of range leaves value
    // unchanged.
    if (index < 0 || index >= cache_->Count()) return;
    value = {};
    value.var_type = jvkObject;
    value.object_value =
        ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<IPropertyResolver*>(cache_->GetItem(index))));
}

void TGlobalConsts::SetConstant(int32_t, const TJavaScriptVar&) {
    throw Exception("Невозможно присвоить значение константе");
}

void TGlobalConsts::SetPropValue(int32_t index, const TJavaScriptVar& value) noexcept {
    // SetConstant always raises, so each assignment from a script ends in PutException and changes
    // nothing.
    try {
        SetConstant(index, value);
    } catch (...) {
        PutException();
    }
}

void TGlobalConsts::GetName(std::string& name) { name = "GlobalConsts"; }

void TGlobalConsts::GetFields(IReflectionConsumer* consumer) {
    LoadConstants();
    std::shared_ptr<TConstCache> cache;
    {
        Lock lock(*guard_);
        // The shared copy keeps this set alive through the loop, so the consumer is called without
        // the guard even if a load swaps cache_ meanwhile.
        cache = cache_;
    }
    for (int32_t i = 0; i < cache->Count(); ++i) {
        const std::string& name = cache->GetItem(i)->desc.name;
        // Lists names only, though ResolveProp also accepts titles; constants without a name are
        // left out.
        if (!name.empty()) consumer->AddProperty(name, std::string("Const"));
    }
}

}  // namespace kiv
