/*
 * Turns a kind number into a server node, loads that node's bytes into a shared set of topics, and
 * sends the set back when it has changed. TConfiguration is the face for callers: it resolves the
 * node, attaches to the TConfCache of that node and passes topic reads and writes on to it. Two
 * process-wide tables stand behind this, one from parent and name to node id, one from node id to
 * loaded content. A load must come before topics are used, because without an attached content
 * reads give nothing and writes are dropped. Window placements and toolbars are ordinary topics
 * named after the form's class, and reach the server with the next store.
 */
#include "kiv/mainwindow/window/Configuration.h"

#include <zlib.h>

#include <QAction>
#include <QDialog>
#include <QString>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <map>
#include <utility>

#include "kiv/mainwindow/window/UIManager.h"
#include "kiv/mainwindow/window/WindowMetrics.h"
#include "rtl/core/nodes/NodeTypeLists.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/gui/forms/TopLevelFormSDI.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

constexpr double kServerNodeId = 5;
constexpr int32_t kConfigurationNodeType = 16;
constexpr uint32_t kAddNode = 2;
constexpr uint32_t kGetChildren = 5;
constexpr uint32_t kSetNodeContent = 11;
constexpr uint32_t kSetConfigContent = 134;

// Tags of one stored topic. LoadContent builds the topic when it meets the content tag, so the id
// and name have to come before it and the date after it.
constexpr TBinTag kTagName = 1;
constexpr TBinTag kTagContent = 2;
constexpr TBinTag kTagNodeId = 3;
constexpr TBinTag kTagDate = 4;

// A date-time in days since 1899-12-30 that never repeats nor goes back, so that the least
// recently used topic is always one definite topic even when many are touched within a tick.
double TouchDate() {
    static double last = 0;
    using namespace std::chrono;
    const double ms = static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
    // 25569 is the number of days from 1899-12-30 to 1970-01-01, and a day has 86400000 ms:
    // 43200000 ms after the Unix epoch gives 25569.5.
    double now = 25569.0 + ms / 86400000.0;
    // Within one millisecond, or after the system clock was set back, the next representable
    // double above the last value is taken, so the order of touches still holds.
    if (now <= last) now = std::nextafter(last, last + 1);
    last = now;
    return now;
}

uint32_t Crc(const std::vector<uint8_t>& bytes) {
    // The 0 for empty bytes equals the storedCRC of a new topic, so a topic that was created but
    // left empty does not count as a change.
    if (bytes.empty()) return 0;
    return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

TRequestHeader Request(uint32_t code, double nodeId) {
    TRequestHeader header;
    header.RequestID = code;
    header.NodeID = nodeId;
    return header;
}

std::vector<uint8_t> Execute(IKivoraSession* session, uint32_t code, double nodeId, const std::vector<uint8_t>& body) {
    ComPtr<ISyncExecutor> executor;
    session->CreateSyncExecutor(executor.Put());
    if (!executor) throw Exception("Нет исполнителя запросов");
    std::vector<uint8_t> reply;
    IError* rawError = nullptr;
    executor->ExecuteBytes(Request(code, nodeId), body, reply, &rawError);
    // Attach takes over the raw error before CheckError raises it, so the error object is released
    // on that path too. The reply is returned only when no error was raised.
    CheckError(ComPtr<IError>::Attach(rawError));
    return reply;
}

// Stores a configuration content and waits for the server's answer, so that a refused store is
// known (the storage's own store only posts the request); the storage then reads the node anew.
// Request errors are raised.
void StoreConfigContent(IKivoraSession* session, INodesStorage* storage, double nodeId,
                        const std::vector<uint8_t>& data) {
    const int32_t version = session->GetServerVersion();
    // The version is compared as one packed number: 5 in the top byte, 1 in the next, 48 in the
    // low 16 bits, together 83951664. A server with 5, 1 and 47 there still gets kSetNodeContent.
    const bool configCommand = version >= ((5 << 24) | (1 << 16) | 48);
    Execute(session, configCommand ? kSetConfigContent : kSetNodeContent, nodeId, data);
    // Reached only when Execute did not raise, so a refused store leaves the storage's copy of the
    // node as it was.
    if (storage) storage->SetContentOutOfDate(nodeId);
}

ComPtr<INodesStorage> StorageOf(IKivoraSession* session) {
    ComPtr<INodesStorage> storage;
    if (session) session->GetNodesStorage(storage.Put());
    return storage;
}

double UserId(IKivoraSession* session) {
    // Stays 0 without a session. Callers take 0 as "no user" and stop before they send any
    // request.
    double userId = 0;
    if (session) session->GetLoginInfo(&userId, nullptr, 0, nullptr);
    return userId;
}

// The configuration node ids learned in this process, by parent and exact name: the same kind
// loaded for the user and globally, or for two users, has a node of its own under each parent.
std::map<std::pair<double, std::string>, double>& NameCache() {
    static std::map<std::pair<double, std::string>, double> cache;
    return cache;
}

double CachedNode(double parentId, std::string_view name) {
    // 0 stands for "not known". An id of 0 that was put into the table reads the same way, so such
    // a name is asked for again.
    auto it = NameCache().find({parentId, std::string(name)});
    return it == NameCache().end() ? 0 : it->second;
}

// The loaded contents of the process by node id; entries leave with their content.
std::map<double, TConfCache*>& ConfHash() {
    // The pointers do not own: the configurations hold the contents through shared_ptr, and
    // ~TConfCache takes its own entry out. An owning pointer here would keep every content alive
    // to the end of the process.
    static std::map<double, TConfCache*> table;
    return table;
}

// The children of type 16 of the user's node, as (id, name as the server sent it) pairs.
std::vector<std::pair<double, std::string>> UserConfigurationNodes(IKivoraSession* session, double userId) {
    TMemoryTaggedWriter body;
    body.PutEmpty(6);
    const int32_t types[] = {kConfigurationNodeType};
    body.PutIntArray(3, types);
    TMemoryTaggedReader reader(Execute(session, kGetChildren, userId, body.ToByteArray()));
    std::vector<std::pair<double, std::string>> nodes;
    // The reply is a flat run of tags in which a node's id (1) comes before its name (4), so the
    // last id read belongs to the next name.
    double current = 0;
    while (TBinTag tag = reader.NextTag()) {
        if (tag == 1)
            current = reader.GetDouble();
        else if (tag == 4)
            nodes.emplace_back(current, reader.GetAnsi());
    }
    return nodes;
}

}  // namespace

bool ConfigurationTypeNamesAreSound() {
    for (int i = 0; i < kConfigurationTypeCount; ++i) {
        if (configurationTypeNames[i].configType != i) return false;
        const QString name = QString::fromUtf8(configurationTypeNames[i].configName);
        // Empty names may repeat, as they take no part in the comparison. Other names are compared
        // with later ones only, which still covers each pair once.
        if (name.isEmpty()) continue;
        for (int j = i + 1; j < kConfigurationTypeCount; ++j)
            if (name.compare(QString::fromUtf8(configurationTypeNames[j].configName), Qt::CaseInsensitive) == 0)
                return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

TConfCache::TConfCache(double nodeId, ComPtr<IKivoraSession> session, ComPtr<INodesStorage> nodesStorage)
    : nodeId(nodeId), session(std::move(session)), nodesStorage(std::move(nodesStorage)) {}

TConfCache::~TConfCache() {
    auto it = ConfHash().find(nodeId);
    // The pointer is compared as well as the id, so that an object which was built directly and
    // never entered in the table cannot remove the entry of the one in use.
    if (it != ConfHash().end() && it->second == this) ConfHash().erase(it);
}

std::shared_ptr<TConfCache> TConfCache::Loaded(double nodeId) {
    auto it = ConfHash().find(nodeId);
    // shared_from_this needs an object already owned by a shared_ptr. That holds because Get,
    // which makes the entries, builds them with make_shared.
    return it == ConfHash().end() ? nullptr : it->second->shared_from_this();
}

std::vector<std::shared_ptr<TConfCache>> TConfCache::AllLoaded() {
    // The result holds strong references, so no content can be destroyed, and no table entry
    // erased, while the caller walks the list.
    std::vector<std::shared_ptr<TConfCache>> all;
    for (auto& [id, cache] : ConfHash()) all.push_back(cache->shared_from_this());
    return all;
}

std::shared_ptr<TConfCache> TConfCache::Get(IKivoraSession* session, double nodeId, double readId) {
    if (auto loaded = Loaded(nodeId)) return loaded;
    ComPtr<INodesStorage> storage = StorageOf(session);
    std::vector<uint8_t> bytes;
    if (readId != 0 && storage) storage->GetConfigContent(readId, bytes);
    // The table is looked at again after the read. If the node was loaded in the meantime, that
    // content wins and the bytes just read are dropped, so one node never gets two live contents.
    if (auto loaded = Loaded(nodeId)) {
        PutFmt(TLogLevel::WARN, "configuration(%.0f, %.0f) already loaded", nodeId, readId);
        return loaded;
    }
    auto cache = std::make_shared<TConfCache>(nodeId, ComPtr<IKivoraSession>(session), storage);
    // Entered before parsing: when the bytes are broken, the exception is logged below and the
    // content stays in the table with the topics read up to that point.
    ConfHash()[nodeId] = cache.get();
    try {
        cache->LoadContent(bytes);
    } catch (const std::exception& e) {
        PutFmt(TLogLevel::INFO, "reading configuration(%.0f) %s", nodeId, e.what());
    }
    return cache;
}

void TConfCache::LoadContent(const std::vector<uint8_t>& bytes) {
    // Topics and folders are emptied but not removed, so a TConfFolder reference handed out by
    // GetTopicFolder stays valid across a reload and shows the new content.
    for (TTopic& topic : topics) {
        topic.value.clear();
        if (topic.folder) topic.folder->SetContent({});
    }
    TMemoryTaggedReader reader(bytes.data(), bytes.size());
    std::string name;
    double id = 0;
    TTopic* latest = nullptr;
    while (TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case kTagName: name = cp1251ToString(reader.GetAnsi()); break;
            case kTagNodeId: id = reader.GetDouble(); break;
            case kTagContent: {
                int index = IndexOfTopic(name, id);
                if (index < 0) {
                    // Loading calls AddTopic directly and so does not apply kMaxConfTopics: a
                    // stored content with more topics than that is kept whole.
                    AddTopic(name, {}, id);
                    index = static_cast<int>(topics.size()) - 1;
                }
                // Taken anew after each possible AddTopic, because growing the vector moves the
                // topics and would leave an older pointer dangling.
                latest = &topics[index];
                latest->value = reader.GetBytes();
                // Computed before the folder branch clears the value; afterwards it would be the 0
                // of empty bytes and the next Store would see a change.
                latest->storedCRC = Crc(latest->value);
                if (latest->folder) {
                    latest->folder->SetContent(latest->value);
                    latest->value.clear();
                }
                // A plain topic may come without an id tag, so the id is reset here. Otherwise a
                // plain topic after one bound to node 7 would be filed under node 7 too.
                id = 0;
                break;
            }
            case kTagDate:
                // Replaces the date AddTopic has just stamped, so the order of least recent use
                // survives a reload. A date ahead of any content has no topic to go to and is left
                // unread.
                if (latest) latest->last_date = reader.GetDouble();
                break;
            default: break;
        }
    }
}

std::vector<uint8_t> TConfCache::Content() {
    TMemoryTaggedWriter writer;
    for (TTopic& topic : topics) {
        std::vector<uint8_t> content = topic.folder ? topic.folder->GetContent() : topic.value;
        // A topic with empty content is not written, so setting a topic to empty bytes removes it
        // from the stored form, while its slot in memory remains until the content is let go.
        if (content.empty()) continue;
        writer.PutDoubleIf(kTagNodeId, topic.nodeID, 0);
        PutAnsiName(writer, kTagName, topic.name);
        writer.PutBytes(kTagContent, content);
        writer.PutDouble(kTagDate, topic.last_date);
    }
    return writer.ToByteArray();
}

void TConfCache::Store(bool force) {
    ComPtr<IConnection> connection;
    if (session) session->GetConnection(connection.Put());
    // Without a connection the topics and their checksums stay untouched, so the same changes are
    // found and sent by a later call.
    if (!connection || connection->GetConnectionState() != 1) {
        PutFmt(TLogLevel::INFO, "Конфигурация [%.0f] не сохранена: нет подключения", nodeId);
        return;
    }
    bool modified = force;
    std::vector<uint32_t> crcs;
    crcs.reserve(topics.size());
    // The loop goes on after the first difference, since every checksum is needed once the store
    // succeeds. Dates are not part of a checksum: merely reading a topic causes no store, and its
    // new date travels with the next real change.
    for (TTopic& topic : topics) {
        crcs.push_back(Crc(topic.folder ? topic.folder->GetContent() : topic.value));
        if (crcs.back() != topic.storedCRC) modified = true;
    }
    if (!modified) return;
    try {
        StoreConfigContent(session.Get(), nodesStorage.Get(), nodeId, Content());
    } catch (const std::exception& e) {
        // The checksums stay, so that the next StoreIfModified tries again.
        PutFmt(TLogLevel::WARN, "Конфигурация [%.0f] не сохранена: %s", nodeId, e.what());
        return;
    }
    // crcs[i] belongs to topics[i], so nothing may add or replace topics between the loop above
    // and this line. The values are taken over only after the server accepted the content.
    for (size_t i = 0; i < topics.size(); ++i) topics[i].storedCRC = crcs[i];
}

void TConfCache::AddTopic(std::string_view name, std::vector<uint8_t> bytes, double nodeID) {
    // Room grows in steps: 4 topics at first, then (4 + 2) * 2 = 12, then 28. Any reference or
    // pointer into topics is invalid after a growth.
    if (topics.size() == topics.capacity()) topics.reserve((topics.size() + 2) * 2);
    // The checksum starts at 0 instead of that of the bytes, so a new topic with content is seen
    // as changed by the next Store.
    topics.push_back(TTopic{nodeID, std::string(name), std::move(bytes), TouchDate(), nullptr, 0});
}

void TConfCache::ReplaceOldestTopic(std::string_view name, std::vector<uint8_t> bytes, double nodeID) {
    if (topics.empty()) return AddTopic(name, std::move(bytes), nodeID);
    // A linear search for the smallest last_date. With equal dates, which loaded contents may
    // hold, the strict comparison keeps the one at the lower position.
    size_t oldest = 0;
    for (size_t i = 1; i < topics.size(); ++i)
        if (topics[i].last_date < topics[oldest].last_date) oldest = i;
    // A folder of the old topic stays in confFolderList, which owns it.
    topics[oldest] = TTopic{nodeID, std::string(name), std::move(bytes), TouchDate(), nullptr, 0};
}

// The same name under node ids 0 and 7 means two separate topics. An index is good until the
// topics are next changed.
int TConfCache::IndexOfTopic(std::string_view name, double nodeID) const {
    for (size_t i = 0; i < topics.size(); ++i)
        if (topics[i].nodeID == nodeID && topics[i].name == name) return static_cast<int>(i);
    return -1;
}

TConfFolder& TConfCache::GetTopicFolder(std::string_view name, double nodeID) {
    int index = IndexOfTopic(name, nodeID);
    if (index < 0) {
        // Goes through SetTopic so that the topic limit applies. The position is looked up again
        // because the new topic may have been appended or may have replaced any older one.
        SetTopic(name, {}, nodeID);
        index = IndexOfTopic(name, nodeID);
    }
    TTopic& topic = topics[index];
    if (!topic.folder) {
        // The list holds folders by unique_ptr, so a folder's address does not change when the
        // list or the topics vector grows, and callers can keep the reference.
        confFolderList.push_back(std::make_unique<TConfFolder>());
        topic.folder = confFolderList.back().get();
        topic.folder->SetContent(topic.value);
    }
    topic.last_date = TouchDate();
    // The folder got the bytes above, before this clear. From here on it is the one source of the
    // content, which Content, Store and GetTopic all ask first.
    topic.value.clear();
    return *topic.folder;
}

std::vector<uint8_t> TConfCache::GetTopic(std::string_view name, double nodeID) {
    const int index = IndexOfTopic(name, nodeID);
    // A missing topic is not created, and its empty result looks the same as that of a topic with
    // empty content.
    if (index < 0) return {};
    TTopic& topic = topics[index];
    topic.last_date = TouchDate();
    return topic.folder ? topic.folder->GetContent() : topic.value;
}

void TConfCache::SetTopic(std::string_view name, std::vector<uint8_t> bytes, double nodeID) {
    const int index = IndexOfTopic(name, nodeID);
    // storedCRC is left alone here: the next Store compares it with the new content, so writing
    // back the same bytes sends nothing.
    if (index >= 0) {
        TTopic& topic = topics[index];
        topic.last_date = TouchDate();
        if (topic.folder)
            topic.folder->SetContent(bytes);
        else
            topic.value = std::move(bytes);
    } else if (topics.size() < static_cast<size_t>(kMaxConfTopics)) {
        AddTopic(name, std::move(bytes), nodeID);
    } else {
        ReplaceOldestTopic(name, std::move(bytes), nodeID);
    }
}

// ---------------------------------------------------------------------------------------------

ComPtr<TConfiguration> TConfiguration::NewConf(IKivoraKernel* kernel) {
    return ComPtr<TConfiguration>(new TConfiguration(kernel ? kernel->GetKivoraSession() : nullptr, kernel));
}

TConfiguration::TConfiguration(ComPtr<IKivoraSession> session, IKivoraKernel* kernel)
    : fKernel(kernel), Session(std::move(session)) {
    // The table is checked once per process, when the first configuration is built, because
    // ResolveUserConfiguration and LoadGlobal use the kind number directly as an index into it.
    static const bool sound = ConfigurationTypeNamesAreSound();
    KIV_ASSERT(sound);
}

TConfiguration::~TConfiguration() = default;

void TConfiguration::FindConfigurationNode(IKivoraSession* session, std::string_view name, std::string_view legacyName,
                                           double parentId, double& nodeId, double& readId) {
    nodeId = 0;
    readId = 0;
    if (name.empty() || !session) return;
    // A known name costs no request and is read from its own node. The legacy name matters only in
    // the call that creates the node.
    if (const double cached = CachedNode(parentId, name); cached > 0) {
        nodeId = readId = cached;
        return;
    }
    TMemoryTaggedWriter query;
    if (parentId != kServerNodeId) query.PutEmpty(6);
    TMemoryTaggedReader children(Execute(session, kGetChildren, parentId, query.ToByteArray()));
    double current = 0;
    while (TBinTag tag = children.NextTag()) {
        if (tag == 1) {
            current = children.GetDouble();
        } else if (tag == 4) {
            const std::string child = cp1251ToString(children.GetAnsi());
            // Every child is remembered, not just the one looked for, so the list is read to its
            // end. This saves requests for other kinds and is what lets the legacy name be found
            // below.
            NameCache()[{parentId, child}] = current;
            if (child == name) nodeId = current;
        }
    }
    if (nodeId != 0) {
        readId = nodeId;
        return;
    }
    TMemoryTaggedWriter add;
    add.PutDouble(3, parentId);
    add.PutInt(2, kConfigurationNodeType);
    PutAnsiName(add, 4, name);
    TMemoryTaggedReader answer(Execute(session, kAddNode, parentId, add.ToByteArray()));
    while (TBinTag tag = answer.NextTag())
        if (tag == 1) nodeId = answer.GetDouble();
    NameCache()[{parentId, std::string(name)}] = nodeId;
    // Example: the name is missing, its legacy name was listed with id 70, and the server answers
    // 90 for the new node. Then nodeId is 90 and readId 70: old settings are read from 70 and
    // later stores go to 90. Without a legacy node readId stays 0 and the configuration starts
    // empty.
    if (!legacyName.empty()) readId = CachedNode(parentId, legacyName);
}

void TConfiguration::ResolveUserConfiguration(int32_t kind, double& nodeId, double& readId) {
    nodeId = readId = 0;
    const double userId = UserId(Session.Get());
    // A kind outside the table or a missing user leaves both ids 0, which Attach takes as "nothing
    // to load".
    if (userId == 0 || kind < 0 || kind >= kConfigurationTypeCount) return;
    const TConfigurationTypeDesc& desc = configurationTypeNames[kind];
    FindConfigurationNode(Session.Get(), desc.configName, desc.legacyName, userId, nodeId, readId);
}

void TConfiguration::Attach(double nodeId, double readId) {
    // A node that could not be resolved leaves the content attached before, if there is one, in
    // use.
    if (nodeId == 0) return;
    conf = TConfCache::Get(Session.Get(), nodeId, readId);
    // References that GetConfFolder gave out before the load end here, and what was written into
    // the stub is not carried over.
    FStubFolder.reset();
}

void TConfiguration::Load(int32_t kind) {
    double nodeId = 0;
    double readId = 0;
    ResolveUserConfiguration(kind, nodeId, readId);
    Attach(nodeId, readId);
}

void TConfiguration::LoadGlobal(int32_t kind) {
    if (kind < 0 || kind >= kConfigurationTypeCount) return;
    const TConfigurationTypeDesc& desc = configurationTypeNames[kind];
    double nodeId = 0;
    double readId = 0;
    // The parent is the server node, so no user id is needed and the overridable
    // ResolveUserConfiguration is not consulted.
    FindConfigurationNode(Session.Get(), desc.configName, desc.legacyName, kServerNodeId, nodeId, readId);
    Attach(nodeId, readId);
}

// Counts topics, not bytes: a content whose only topic has an empty value is not empty.
bool TConfiguration::IsEmpty() { return !conf || conf->IsEmpty(); }

void TConfiguration::Store() {
    if (conf) conf->Store(true);
}

void TConfiguration::StoreIfModified() {
    if (conf) conf->Store(false);
}

std::vector<uint8_t> TConfiguration::GetNodeTopic(std::string_view name, double nodeID) {
    return conf ? conf->GetTopic(name, nodeID) : std::vector<uint8_t>();
}

void TConfiguration::SetNodeTopic(std::string_view name, std::vector<uint8_t> bytes, double nodeID) {
    if (conf) conf->SetTopic(name, std::move(bytes), nodeID);
}

std::vector<uint8_t> TConfiguration::GetLocalNodeTopic(std::string_view, double) { return {}; }

void TConfiguration::SetLocalNodeTopic(std::string_view, std::vector<uint8_t>, double) {}

std::string TConfiguration::GetTopicAsString(std::string_view name) {
    // Kept in a local because the string_view below merely points into these bytes.
    const std::vector<uint8_t> bytes = GetTopic(name);
    return FromCompactString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void TConfiguration::SetTopicAsString(std::string_view name, std::string_view text) {
    const std::string compact = ToCompactString(text);
    SetTopic(name, std::vector<uint8_t>(compact.begin(), compact.end()));
}

TConfFolder& TConfiguration::GetConfFolder(std::string_view name, double nodeID) {
    if (conf) return conf->GetTopicFolder(name, nodeID);
    // One stub serves all names and node ids until a content is attached, so callers get a usable
    // folder, but what they put there is shared between names and not stored.
    if (!FStubFolder) FStubFolder = std::make_unique<TConfFolder>();
    return *FStubFolder;
}

std::string PlainClassName(const QObject* form) {
    const std::string name = form->metaObject()->className();
    // The last "::" counts, so nested namespaces go too: "kiv::TPostponeDialog" becomes
    // "TPostponeDialog".
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

namespace {

// The window that holds the form: the frame of a form shown alone, else the form itself.
QWidget* HostWindow(QWidget* form) {
    if (auto* frame = qobject_cast<TTopLevelFormWindow*>(form->parentWidget())) return frame;
    return form;
}

}  // namespace

// These texts are the keys of stored topics, so changing a single letter, even in "positon", would
// leave placements already stored unread. Windows of one class share a topic unless their node ids
// differ.
std::string WindowPositionTopic(const QObject* form) { return PlainClassName(form) + "_window_positon"; }
std::string ToolbarsMetricsTopic(const QObject* form) { return PlainClassName(form) + "_toolbars_metrics"; }
std::string CustomDataTopic(const QObject* dialog) { return PlainClassName(dialog) + "_custom_data"; }

TUIManager* TConfiguration::FindManager(const QWidget* form) const {
    // The pointer returned belongs to this configuration's list and is good until GetUIMetrics
    // drops the manager of a destroyed form.
    for (const auto& manager : UIManagers)
        if (manager->Form() == form) return manager.get();
    return nullptr;
}

// The option bits work apart: 1 skips the placement, 2 skips the toolbars, 4 ignores a stored
// maximized state, 8 restores the toolbars despite bit 2 or an empty windowName. With options 10
// (8 + 2) the toolbars are therefore still restored.
void TConfiguration::GetUIMetrics(std::string_view windowName, QWidget* form, const std::vector<QAction*>* actions,
                                  uint32_t options, double nodeID) {
    if (!form) return;
    QWidget* placed = HostWindow(form);
    toolbarMetrixEmpty = true;
    // Only a window of its own has a placement; a form in a tab fills its place.
    const bool isWindow = placed->isWindow();
    Qt::WindowStates state = placed->windowState();
    if (isWindow && !(options & 1)) {
        const std::vector<uint8_t> topic = GetNodeTopic(WindowPositionTopic(form), nodeID);
        // The bytes are read as a fixed-size record, so a topic of another length is logged and
        // ignored and the window keeps its placement.
        if (topic.size() == kWindowMetricsSize) {
            TWindowMetrics metrics = WindowMetricsFromBytes(topic.data());
            if (qobject_cast<QDialog*>(placed)) metrics.Bounds = {};  // a dialog keeps its own size
            const bool maximize = (metrics.Options & 1) && !(options & 4);
            // The maximized bit is taken out before the bounds are applied and kept in state, so
            // the window first gets its normal bounds and is maximized at the very end.
            metrics.Options = 0;
            ApplyWindowMetrics(placed, metrics);
            if (maximize) state |= Qt::WindowMaximized;
        } else if (!topic.empty()) {
            Put(TLogLevel::INFO, "TConfiguration.GetUIMetrics: Length(TopicData) <> SizeOf(TWindowMetrics)");
        }
    }
    // Managers of windows that are gone are of no use to anyone.
    std::erase_if(UIManagers, [](const std::unique_ptr<TUIManager>& m) { return !m->Form(); });
    TUIManager* manager = FindManager(form);
    if (!manager) {
        UIManagers.push_back(TUIManager::NewManager(this, fKernel, form));
        manager = UIManagers.back().get();
    }
    // Done before the toolbars are restored, so the manager receives actions that already carry
    // their commands' titles and hints.
    if (actions) GiveActionsTheirCommands(*actions);
    if ((!(options & 2) && !windowName.empty()) || (options & 8)) {
        std::vector<uint8_t> metrics = GetNodeTopic(ToolbarsMetricsTopic(form), nodeID);
        toolbarMetrixEmpty = metrics.empty();
        manager->SetToolbarsMetrics(windowName, actions, std::move(metrics));
    }
    // Comes last, after bounds and toolbars, and also puts back the state the window had on entry.
    if (isWindow) placed->setWindowState(state);
}

void TConfiguration::GiveActionsTheirCommands(const std::vector<QAction*>& actions) {
    constexpr std::string_view prefix = "action_";
    for (QAction* action : actions) {
        const std::string name = action->objectName().toStdString();
        // The prefix is matched without regard to case and something must follow it: "Action_Open"
        // looks up the command "Open", while "action_" alone is skipped. An action whose command
        // is not found keeps its own text.
        if (name.size() <= prefix.size() || CompareIgnoringCase(name.substr(0, prefix.size()), prefix) != 0) continue;
        TUICommand command;
        if (!FindUICommand(fKernel, std::string_view(name).substr(prefix.size()), command)) continue;
        action->setText(QString::fromStdString(command.Title));
        action->setToolTip(QString::fromStdString(command.Hint));
    }
}

void TConfiguration::SetUIMetrics(QWidget* form, uint32_t options, double nodeID) {
    if (!form) return;
    // Bits 1 and 2 skip the same parts as in GetUIMetrics; the other bits are not looked at. The
    // metrics only become topics here, so a store has to follow for them to reach the server.
    if (!(options & 1)) {
        const auto raw = WindowMetricsBytes(CurrentWindowMetrics(HostWindow(form)));
        SetNodeTopic(WindowPositionTopic(form), std::vector<uint8_t>(raw.begin(), raw.end()), nodeID);
    }
    if (!(options & 2)) {
        // The window's manager may be another configuration's: a closing main window's metrics go
        // into the configuration of the saved tabs, made for the store.
        TUIManager* manager = FindManager(form);
        if (!manager) manager = TUIManager::FindByForm(form);
        if (manager) SetNodeTopic(ToolbarsMetricsTopic(form), manager->GetToolbarsMetrics(), nodeID);
    }
}

ComPtr<IToolbarManager> TConfiguration::GetToolbarManager(QWidget* form) {
    // Holds null for a form that has not been through GetUIMetrics of this configuration; other
    // configurations are not searched, unlike in SetUIMetrics.
    return ComPtr<IToolbarManager>(FindManager(form));
}

// ---------------------------------------------------------------------------------------------

void ExportUserConfigurations(IKivoraSession* session, TTaggedWriter& writer) {
    const double userId = UserId(session);
    if (userId == 0) return;
    ComPtr<INodesStorage> storage = StorageOf(session);
    std::vector<std::string> exported;
    bool duplicates = false;
    for (const auto& [id, name] : UserConfigurationNodes(session, userId)) {
        // Of several nodes with one name the first in the server's order is exported, and the
        // others are only reported in the log.
        if (std::find(exported.begin(), exported.end(), name) != exported.end()) {
            duplicates = true;
            continue;
        }
        exported.push_back(name);
        std::vector<uint8_t> content;
        // The content comes from the nodes storage, not from a loaded TConfCache, so topic changes
        // not stored yet are missing from the export.
        if (storage) storage->GetConfigContent(id, content);
        // The name goes out in the encoding the server sent. The import converts it from cp1251 on
        // reading, so converting it here as well would garble names with Cyrillic letters.
        writer.PutAnsi(kTagName, std::string_view(name));
        writer.PutBytes(kTagContent, content);
    }
    if (duplicates) Put(TLogLevel::WARN, "Обнаружены дублирующиеся конфигурации");
}

std::vector<std::string> ImportUserConfigurations(IKivoraSession* session, TTaggedReader& reader) {
    std::vector<std::string> failures;
    const double userId = UserId(session);
    if (userId == 0) return failures;
    ComPtr<INodesStorage> storage = StorageOf(session);
    std::string name;
    while (TBinTag tag = reader.NextTag()) {
        if (tag == kTagName) {
            name = cp1251ToString(reader.GetAnsi());
        } else if (tag == kTagContent) {
            const std::vector<uint8_t> bytes = reader.GetBytes();
            // Without a name there is no node to store into: the export never writes such an item.
            if (name.empty()) {
                Put(TLogLevel::WARN, "Импорт конфигурации без имени пропущен");
                continue;
            }
            // One refused configuration does not keep the others from being stored.
            try {
                double nodeId = 0;
                double readId = 0;
                TConfiguration::FindConfigurationNode(session, name, {}, userId, nodeId, readId);
                StoreConfigContent(session, storage.Get(), nodeId, bytes);
                // A content already loaded is refilled after the server accepted the bytes;
                // otherwise its old topics would overwrite the import at the next store. A refused
                // store raises first and leaves the loaded topics as they were.
                if (auto loaded = TConfCache::Loaded(nodeId)) loaded->LoadContent(bytes);
            } catch (const std::exception& e) {
                failures.push_back(name + ": " + e.what());
            }
        }
    }
    return failures;
}

void DeleteUserConfigurations(IKivoraSession* session) {
    const double userId = UserId(session);
    if (userId == 0) return;
    ComPtr<INodesStorage> storage = StorageOf(session);
    // The nodes stay and only their contents are emptied, so ids remembered by name remain valid.
    // A refused store raises out of the loop: nodes after it keep their contents, and the loaded
    // ones are not emptied.
    for (const auto& [id, name] : UserConfigurationNodes(session, userId))
        StoreConfigContent(session, storage.Get(), id, {});
    for (const auto& cache : TConfCache::AllLoaded()) cache->LoadContent({});
}

}  // namespace kiv
