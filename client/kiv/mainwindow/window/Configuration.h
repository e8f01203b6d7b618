// The per-user configuration kept on the server: a named bag of topics (byte blocks, optionally
// bound to a metadata node) stored as the content of a configuration node (node type 16) under
// the user's node, or under the server node 5 for the global variant. Configurations of one node
// share one loaded content, so a topic set through one is seen at once through the other. Storing
// sends the whole content, and only when a topic's CRC-32 changed (or when forced). Used from the
// GUI thread only; the process-wide tables have no locks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/core/nodes/core_consts.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/kernel/core_types.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/settings/ConfNode.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

// True when every record of the kinds table stands at its own position and no name repeats
// (ignoring case) at a later position; the legacy names take no part.
bool ConfigurationTypeNamesAreSound();

// The most topics one configuration keeps: beyond it the least recently used one is overwritten.
inline constexpr int kMaxConfTopics = 4000;

// One topic of a configuration's content.
struct TTopic {
    double nodeID = 0;  // 0: a plain topic
    std::string name;   // matched exactly, together with nodeID
    std::vector<uint8_t> value;
    double last_date = 0;           // of the last read or write
    TConfFolder* folder = nullptr;  // once made, it holds the content and value stays empty
    uint32_t storedCRC = 0;         // of the content as last loaded or stored
};

// The loaded content of one configuration node, shared by the configurations that loaded it; it
// leaves the process-wide table with its last reference.
class TConfCache : public std::enable_shared_from_this<TConfCache> {
public:
    TConfCache(double nodeId, ComPtr<IKivoraSession> session, ComPtr<INodesStorage> nodesStorage);
    TConfCache(const TConfCache&) = delete;
    TConfCache& operator=(const TConfCache&) = delete;
    ~TConfCache();

    double GetNodeId() const { return nodeId; }
    // Sends the content when a topic changed since it was loaded or stored, or when forced;
    // nothing without a connection.
    void Store(bool force);
    void AddTopic(std::string_view name, std::vector<uint8_t> bytes, double nodeID);
    void ReplaceOldestTopic(std::string_view name, std::vector<uint8_t> bytes, double nodeID);
    int IndexOfTopic(std::string_view name, double nodeID) const;
    TConfFolder& GetTopicFolder(std::string_view name, double nodeID);
    bool IsEmpty() const { return topics.empty(); }
    std::vector<uint8_t> GetTopic(std::string_view name, double nodeID);
    void SetTopic(std::string_view name, std::vector<uint8_t> bytes, double nodeID);

    // Empties every topic and folder, then fills them from a stored content. A broken content
    // raises TaggedReaderException after keeping what was read.
    void LoadContent(const std::vector<uint8_t>& bytes);
    // The stored form of the topics, in topic order.
    std::vector<uint8_t> Content();

    // The loaded content of a node in this process, nil when none is loaded.
    static std::shared_ptr<TConfCache> Loaded(double nodeId);
    // Every loaded content of this process.
    static std::vector<std::shared_ptr<TConfCache>> AllLoaded();
    // The shared content of a node: the loaded one, else read from readId (nothing when 0).
    static std::shared_ptr<TConfCache> Get(IKivoraSession* session, double nodeId, double readId);

private:
    double nodeId;
    std::vector<TTopic> topics;
    ComPtr<IKivoraSession> session;
    ComPtr<INodesStorage> nodesStorage;
    std::vector<std::unique_ptr<TConfFolder>> confFolderList;
};

class TUIManager;

class TConfiguration final : public TImplements<TInterfacedObject, IConfiguration> {
public:
    static ComPtr<TConfiguration> NewConf(IKivoraKernel* kernel);
    // A configuration over a session; without a kernel the window managers know no commands.
    explicit TConfiguration(ComPtr<IKivoraSession> session, IKivoraKernel* kernel = nullptr);
    ~TConfiguration() override;

    // Finds the configuration node of a name under a parent (children request 5), creating it
    // (request 2) when missing. readId is the node to fill a new node from: its legacy name's
    // node when known, else 0. Request errors are raised.
    static void FindConfigurationNode(IKivoraSession* session, std::string_view name, std::string_view legacyName,
                                      double parentId, double& nodeId, double& readId);

    virtual void ResolveUserConfiguration(int32_t kind, double& nodeId, double& readId);
    void Load(int32_t kind) override;
    bool IsEmpty() override;
    void Store() override;
    void StoreIfModified() override;
    std::vector<uint8_t> GetNodeTopic(std::string_view name, double nodeID) override;
    void SetNodeTopic(std::string_view name, std::vector<uint8_t> bytes, double nodeID) override;
    std::vector<uint8_t> GetLocalNodeTopic(std::string_view name, double nodeID) override;
    void SetLocalNodeTopic(std::string_view name, std::vector<uint8_t> bytes, double nodeID) override;

    void LoadGlobal(int32_t kind) override;
    void GetUIMetrics(std::string_view windowName, QWidget* form, const std::vector<QAction*>* actions,
                      uint32_t options, double nodeID) override;
    void SetUIMetrics(QWidget* form, uint32_t options, double nodeID) override;
    std::vector<uint8_t> GetTopic(std::string_view name) override { return GetNodeTopic(name, 0); }
    void SetTopic(std::string_view name, std::vector<uint8_t> bytes) override {
        SetNodeTopic(name, std::move(bytes), 0);
    }
    std::string GetTopicAsString(std::string_view name) override;
    void SetTopicAsString(std::string_view name, std::string_view text) override;
    ComPtr<IToolbarManager> GetToolbarManager(QWidget* form) override;
    bool IsToolbarMetrixEmpty() override { return toolbarMetrixEmpty; }
    TConfFolder& GetConfFolder(std::string_view name, double nodeID) override;

    // The user-interface manager of a window whose metrics were restored, nil otherwise.
    TUIManager* FindManager(const QWidget* form) const;

private:
    void Attach(double nodeId, double readId);
    void GiveActionsTheirCommands(const std::vector<QAction*>& actions);

    IKivoraKernel* fKernel;  // not counted: the kernel keeps configurations of its own
    ComPtr<IKivoraSession> Session;
    std::shared_ptr<TConfCache> conf;
    std::vector<std::unique_ptr<TUIManager>> UIManagers;
    bool toolbarMetrixEmpty = false;
    std::unique_ptr<TConfFolder> FStubFolder;
};

// The topic names of a window's placement and toolbars: its class name (without namespace)
// followed by "_window_positon" and "_toolbars_metrics".
std::string WindowPositionTopic(const QObject* form);
// A class name without its namespace.
std::string PlainClassName(const QObject* form);
std::string ToolbarsMetricsTopic(const QObject* form);
// The topic of a dialog's own data: its class name followed by "_custom_data".
std::string CustomDataTopic(const QObject* dialog);

// The current user's configurations: written as tag 1 (name) and tag 2 (content) pairs, read
// back into the nodes of those names, or all emptied. Request errors are raised, but for the
// import's per configuration: it goes on with the next and returns "name: error" for each refused.
void ExportUserConfigurations(IKivoraSession* session, TTaggedWriter& writer);
std::vector<std::string> ImportUserConfigurations(IKivoraSession* session, TTaggedReader& reader);
void DeleteUserConfigurations(IKivoraSession* session);

}  // namespace kiv
