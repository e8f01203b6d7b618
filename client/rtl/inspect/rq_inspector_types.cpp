#include "rtl/inspect/rq_inspector_types.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include "platform/posix/PosixCalls.h"
#include "platform/text/CodePages.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/network/kivnet.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/zip/ZipIO.h"

namespace kiv {

namespace {

constexpr uint32_t kRequestMonitor = 542;
constexpr TBinTag kRecordTag = 8;
constexpr size_t kMaxReadmeUserName = 1024;
// The most bytes of a ".sdata" entry read into memory.
constexpr int64_t kMaxSdataBytes = int64_t{64} << 20;

// A compact text of at most kMaxSSText bytes.
std::string BoundedString(TTaggedReader& r) {
    if (r.CurrentTagSize() > kMaxSSText)
        throw TaggedReaderException("Текст записи длиннее " + std::to_string(kMaxSSText) + " байт");
    return r.GetString();
}

[[noreturn]] void RaiseFileError(const std::string& what, const std::string& path, int error) {
    throw Exception(what + " " + path + ": " + std::strerror(error));
}

// A number as the texts show it: whole numbers without decimals.
std::string NumberText(double v) { return FloatToStr(v); }

}  // namespace

void TSSInspecting::LoadContext(TTaggedReader& r) {
    std::vector<TSSChildContext> contexts;
    for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
        TSSChildContext* last = contexts.empty() ? nullptr : &contexts.back();
        switch (tag) {
            case 16: root.contextType = r.GetInt(); break;
            case 1: root.requestNo = r.GetInt(); break;
            case 2: root.requestType = r.GetInt(); break;
            case 3: root.sessionId = r.GetDouble(); break;
            case 4: root.ownerId = r.GetDouble(); break;
            case 5: root.uid = r.GetInt(); break;
            case 6: root.createTime = r.GetTime(); break;
            case 7: root.nodeId = r.GetDouble(); break;
            case 8: root.userId = r.GetDouble(); break;
            case 9:
                if (contexts.size() >= kMaxSSContexts)
                    throw TaggedReaderException("Больше " + std::to_string(kMaxSSContexts) + " контекстов в записи");
                contexts.emplace_back().childType = r.GetInt();
                break;
            // A context field before any context has none to go to.
            case 10: last ? void(last->childId = r.GetInt()) : r.Skip(); break;
            case 11: last ? void(last->nodeId = r.GetDouble()) : r.Skip(); break;
            case 12: last ? void(last->chanelId = r.GetDouble()) : r.Skip(); break;
            case 13: last ? void(last->replicaType = BoundedString(r)) : r.Skip(); break;
            case 14: last ? void(last->tableId = r.GetDouble()) : r.Skip(); break;
            case 15: last ? void(last->script = BoundedString(r)) : r.Skip(); break;
            default: r.Skip();
        }
    }
    allContexts = std::move(contexts);
    child = allContexts.empty() ? TSSChildContext{} : allContexts.back();
}

void TSSInspecting::Load(TTaggedReader& r) {
    finished = true;
    std::unique_ptr<TMemoryTaggedReader> nested;
    for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
        switch (tag) {
            case 1: itemNo = r.GetInt64(); break;
            case 2:
                r.GetStream(nested);
                LoadContext(*nested);
                break;
            case 3: sql = BoundedString(r); break;
            case 4: sqlInfo = BoundedString(r); break;
            case 5: comments = BoundedString(r); break;
            case 6: error = BoundedString(r); break;
            case 7: executeTime = r.GetInt(); break;
            case 8: closeTime = r.GetInt(); break;
            case 9: recordCount = r.GetInt64(); break;
            case 10: startTime = r.GetTime(); break;
            case 11: finished = r.GetBool(); break;
            default: r.Skip();
        }
    }
    status = !error.empty() ? 2 : finished ? 0 : 1;
}

double TSSInspecting::GetModuleID() const {
    return allContexts.size() >= 2 ? allContexts[allContexts.size() - 2].nodeId : child.nodeId;
}

double TSSInspecting::GetNodeID() const { return child.nodeId != 0 ? child.nodeId : child.tableId; }

std::string TSSInspecting::GetComments() const {
    std::string out;
    if (child.childType == 6) {
        char channel[64];
        std::snprintf(channel, sizeof channel, "%.0f", child.chanelId);
        out = child.replicaType + " [" + channel + "] ";
    }
    out += error;
    return out.empty() ? child.script : out;
}

std::string TSSInspecting::GetFullComment() const {
    std::string out;
    if (root.createTime != 0) out = "серверное время " + FormatDateTime("dd-mm-yyyy hh:nn:ss:zzz", root.createTime);
    if (!root.note.empty()) out += " note: " + root.note;
    for (const TSSChildContext& c : allContexts) {
        if (c.childId == 0 && c.nodeId == 0 && c.tableId == 0 && c.replicaType.empty() && c.script.empty()) continue;
        out += " => " + SSChildTypeText(c.childType);
        if (c.childId != 0) out += " id: " + std::to_string(c.childId);
        if (c.nodeId != 0) out += " nodeId: " + NumberText(c.nodeId);
        if (c.tableId != 0) out += " tableId: " + NumberText(c.tableId);
        if (!c.replicaType.empty()) out += " replicaType: " + c.replicaType;
        if (!c.script.empty()) out += " script: " + c.script;
    }
    return out;
}

bool TSSInspecting::IsCorrespond(const TSSRqArgs& args) const {
    return args.rqNo.empty() || std::find(args.rqNo.begin(), args.rqNo.end(), root.requestNo) != args.rqNo.end();
}

std::string SSContextTypeText(int32_t contextType) {
    static const char* const kTexts[] = {"Request", "Server", "Job", "Login", "WEB"};
    return contextType >= 0 && contextType < 5 ? kTexts[contextType] : "Unknown";
}

std::string SSChildTypeText(int32_t childType) {
    static const char* const kTexts[] = {"",
                                         "Метка",
                                         "Callable statament",
                                         "SQL statament",
                                         "Источник",
                                         "Курсор источника",
                                         "Репликация",
                                         "Модуль",
                                         "Справочник",
                                         "Модель данных"};
    return childType >= 0 && childType < 10 ? kTexts[childType] : std::to_string(childType);
}

std::string SSStatusText(int32_t status) {
    static const char* const kTexts[] = {"Завершен", "Выполняется", "Ошибка"};
    return status >= 0 && status < 3 ? kTexts[status] : std::string();
}

TSSInpectingList::~TSSInpectingList() { Clear(); }

TSSInpectingList::TSSInpectingList(TSSInpectingList&& other) noexcept
    : sortList(std::move(other.sortList)), items_(std::move(other.items_)), owner_(other.owner_) {
    other.items_.clear();
}

TSSInpectingList& TSSInpectingList::operator=(TSSInpectingList&& other) noexcept {
    if (this != &other) {
        Clear();
        sortList = std::move(other.sortList);
        items_ = std::move(other.items_);
        owner_ = other.owner_;
        other.items_.clear();
    }
    return *this;
}

void TSSInpectingList::Add(TSSInspecting* item) { items_.push_back(item); }

void TSSInpectingList::Add(std::unique_ptr<TSSInspecting> item) {
    items_.push_back(item.get());
    if (owner_) item.release();
}

void TSSInpectingList::Clear() {
    if (owner_) {
        for (TSSInspecting* item : items_) delete item;
    }
    items_.clear();
}

void TSSInpectingList::Sort(const TSSInspectingSortList& keys) {
    sortList = keys.empty() ? TSSInspectingSortList{{TSSInspectingColumn::sicItemNo, true}} : keys;
    const auto compare = [this](const TSSInspecting* a, const TSSInspecting* b) {
        for (const TSSInspectingSort& key : sortList) {
            // The item number's key is its low 32 bits.
            const auto x = static_cast<int32_t>(a->itemNo), y = static_cast<int32_t>(b->itemNo);
            const int order = x < y ? -1 : x > y ? 1 : 0;
            if (order != 0) return (key.reverse ? -order : order) < 0;
        }
        return a->root.requestNo < b->root.requestNo;
    };
    std::stable_sort(items_.begin(), items_.end(), compare);
}

TSSInpectingList ReadSSInspectings(std::span<const uint8_t> bytes,
                                   const std::function<bool(const TSSInspecting&)>& keep) {
    TSSInpectingList list(true);
    TMemoryTaggedReader reader(bytes.data(), bytes.size());
    std::unique_ptr<TMemoryTaggedReader> nested;
    for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag != kRecordTag) {
            reader.Skip();
            continue;
        }
        reader.GetStream(nested);
        auto record = std::make_unique<TSSInspecting>();
        record->Load(*nested);
        if (keep && !keep(*record)) continue;
        const std::span<const uint8_t> raw = nested->RawData();
        record->content.assign(raw.begin(), raw.end());
        list.Add(std::move(record));
    }
    return list;
}

std::vector<uint8_t> SSRequestParams(const TSSRqArgs& a) {
    TMemoryTaggedWriter w;
    for (const int32_t v : a.rqNo) w.PutInt(1, v);
    for (const int32_t v : a.rqType) w.PutInt(2, v);
    if (a.sessionId != 0) w.PutDouble(3, a.sessionId);
    for (const double v : a.userId) w.PutDouble(4, v);
    for (const double v : a.ownerId) w.PutDouble(9, v);
    for (const double v : a.nodeId) w.PutDouble(10, v);
    for (const int32_t v : a.uid) w.PutInt(5, v);
    if (a.startTime != 0) w.PutDouble(6, a.startTime);
    if (a.endTime != 0) w.PutDouble(7, a.endTime);
    if (a.contextType != -1) w.PutInt(11, a.contextType);
    return w.ToByteArray();
}

TSSInpectingList QuerySSInspectings(IKivoraSession& session, const TSSRqArgs& args) {
    const std::vector<uint8_t> reply = ExecuteSyncRequest(&session, kRequestMonitor, 0, SSRequestParams(args));
    return ReadSSInspectings(reply);
}

void UpdateSSInspectingsFromContent(std::span<const uint8_t> bytes, const TSSRqArgs& scope, TSSInpectingList& list) {
    TSSInpectingList read = ReadSSInspectings(bytes, [&](const TSSInspecting& r) { return r.IsCorrespond(scope); });
    list = std::move(read);
}

TSrqlReadme SrqlReadmeOf(IKivoraSession* session, double saveTime) {
    TSrqlReadme readme;
    readme.saveTime = saveTime;
    if (!session) return readme;
    readme.hasKernel = true;
    std::vector<char> name(kMaxReadmeUserName * 4 + 1, '\0');
    session->GetLoginInfo(nullptr, name.data(), static_cast<int32_t>(name.size()), nullptr);
    readme.userName = name.data();
    ComPtr<IConnection> connection;
    session->GetConnection(connection.Put());
    if (connection) {
        TConnectionInfo info;
        connection->GetConnectionInfo(info);
        readme.agentName = info.agentName;
        readme.serverVersion = info.serverVersion;
        readme.clientVersion = info.clientVersion;
    }
    return readme;
}

std::string SrqlReadmeText(const TSrqlReadme& readme, size_t count) {
    std::string text = FormatDateTime("dd-mm-yyyy hh:nn:ss", readme.saveTime);
    if (readme.hasKernel) {
        std::u16string user = platform::Utf8ToUtf16(readme.userName);
        if (user.size() > kMaxReadmeUserName) user.resize(kMaxReadmeUserName);
        text += "\r\nПользователь: " + platform::Utf16ToUtf8(user);
        text += "\r\nБД: " + readme.agentName;
        text += "\r\nВерсия сервера: " + readme.serverVersion;
        text += "\r\nВерсия клиента: " + readme.clientVersion;
    }
    text += "\r\nКоличество запросов: " + std::to_string(count);
    return stringToCP1251(text);
}

std::vector<const TSSInspecting*> SavedSSInspectings(const TSSInpectingList& shown,
                                                     const std::function<bool(int64_t)>& selected,
                                                     bool anySelected) {
    std::vector<const TSSInspecting*> out;
    for (size_t i = 0; i < shown.Count(); ++i) {
        const TSSInspecting* r = shown.GetInspecting(i);
        if (!anySelected || selected(r->itemNo)) out.push_back(r);
    }
    return out;
}

void WriteSrql(TStream& out, std::span<const TSSInspecting* const> records, const TSrqlReadme& readme, bool testMode) {
    TZipWriter zip(&out, testMode);
    zip.NextEntry(".sdata", TCompressionLevel::CompressionDefault, -1);
    TMemoryTaggedWriter data;
    data.PutSignature();
    for (const TSSInspecting* r : records) data.PutBytes(kRecordTag, r->content);
    const std::vector<uint8_t> bytes = data.ToByteArray();
    zip.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    zip.NextEntry(".readme.txt", TCompressionLevel::CompressionDefault, -1);
    const std::string text = SrqlReadmeText(readme, records.size());
    zip.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    zip.Finish();
}

void WriteFileReplacing(const std::string& fileName, const std::function<void(TStream&)>& write) {
    const std::filesystem::path target(fileName);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::random_device random;
    platform::UniqueFd fd;
    std::string temp;
    for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", random());
        temp = (folder / ("." + target.filename().string() + suffix)).string();
        fd = platform::OpenFile(temp.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600, platform::Links::NoFollow);
        if (!fd && errno != EEXIST) break;
    }
    if (!fd) RaiseFileError("Не удалось создать файл", fileName, errno);
    try {
        {
            TFileStream stream(std::move(fd), temp);
            write(stream);
        }
        if (::rename(temp.c_str(), fileName.c_str()) != 0) RaiseFileError("Не удалось записать файл", fileName, errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}

void SaveSrqlFile(const std::string& fileName, std::span<const TSSInspecting* const> records,
                  const TSrqlReadme& readme, bool testMode) {
    WriteFileReplacing(fileName, [&](TStream& out) { WriteSrql(out, records, readme, testMode); });
}

void LoadSrqlFile(const std::string& fileName, TSSInpectingList& list) {
    TZipReader zip(fileName);
    const int64_t index = zip.IndexOfEntry(".sdata");
    if (index < 0) throw Exception("Файл \"" + fileName + "\" поврежден или не того типа.");
    if (zip.GetEntry(index).uncompressed_size > kMaxSdataBytes)
        throw TaggedReaderException("Данные файла \"" + fileName + "\" слишком велики");
    const std::unique_ptr<TStream> entry = zip.CreateContentStream(index);
    std::vector<uint8_t> bytes(static_cast<size_t>(zip.GetEntry(index).uncompressed_size));
    if (!bytes.empty()) entry->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    list = ReadSSInspectings(bytes);
}

}  // namespace kiv
