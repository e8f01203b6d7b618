// Stand-ins for the quick-access tree's tests: the user's configurations kept by kind as the
// server keeps them, a kernel that makes them and calls its savepoint listeners, and a node
// service that answers node records from a table and counts the questions.
#pragma once

#include <QObject>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../../rtl/KernelDouble.h"
#include "../TreeFrameDoubles.h"
#include "platform/ui/ImageList.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/settings/ConfNode.h"

namespace kiv::test {

using TTopics = std::map<std::string, std::vector<uint8_t>, std::less<>>;

// The configurations of the user by kind; a store of a configuration replaces its kind's topics.
struct TConfigStore {
    std::map<int32_t, TTopics> kinds;
    int stores = 0;
    bool failStores = false;
};

class TStoreConfiguration final : public TImplements<TInterfacedObject, IConfiguration> {
public:
    explicit TStoreConfiguration(TConfigStore& store) : store_(store) {}
    void Load(int32_t kind) override {
        kind_ = kind;
        topics_ = store_.kinds[kind];
        modified_ = false;
    }
    void LoadGlobal(int32_t) override {}
    bool IsEmpty() override { return topics_.empty(); }
    void Store() override {
        if (store_.failStores) throw Exception("Сервер недоступен");
        store_.kinds[kind_] = topics_;
        ++store_.stores;
        modified_ = false;
    }
    void GetUIMetrics(std::string_view, QWidget*, const std::vector<QAction*>*, uint32_t, double) override {}
    void SetUIMetrics(QWidget*, uint32_t, double) override {}
    std::vector<uint8_t> GetTopic(std::string_view name) override {
        const auto it = topics_.find(name);
        return it == topics_.end() ? std::vector<uint8_t>() : it->second;
    }
    void SetTopic(std::string_view name, std::vector<uint8_t> bytes) override {
        topics_[std::string(name)] = std::move(bytes);
        modified_ = true;
    }
    std::string GetTopicAsString(std::string_view) override { return {}; }
    void SetTopicAsString(std::string_view, std::string_view) override {}
    ComPtr<IToolbarManager> GetToolbarManager(QWidget*) override { return nullptr; }
    std::vector<uint8_t> GetNodeTopic(std::string_view, double) override { return {}; }
    void SetNodeTopic(std::string_view, std::vector<uint8_t>, double) override {}
    std::vector<uint8_t> GetLocalNodeTopic(std::string_view, double) override { return {}; }
    void SetLocalNodeTopic(std::string_view, std::vector<uint8_t>, double) override {}
    bool IsToolbarMetrixEmpty() override { return true; }
    TConfFolder& GetConfFolder(std::string_view, double) override { return folder_; }
    void StoreIfModified() override {
        if (modified_) Store();
    }

private:
    TConfigStore& store_;
    int32_t kind_ = 0;
    TTopics topics_;
    bool modified_ = false;
    TConfFolder folder_;
};

// Node records from a table; a missing id is an unreadable record.
class TNodeTable : public TManipulator {
public:
    TNodeTable() : TManipulator(nullptr, nullptr) {}
    std::map<double, TKivNodeInfo> nodes;
    std::map<double, int> asked;
    bool GetNodeInfo(double NodeID, TKivNodeInfo& NodeInfo, tmOptions) override {
        ++asked[NodeID];
        const auto it = nodes.find(NodeID);
        if (it == nodes.end()) return false;
        NodeInfo = it->second;
        return true;
    }
    // A runnable node of the type under the parent.
    void Put(double id, const std::string& text, int32_t image = 40, uint32_t mask = 0xFFFFFFFFu, double parent = 100) {
        TKivNodeInfo& n = nodes[id];
        n.NodeID = id;
        n.Text = text;
        n.ImageID = image;
        n.accessMask = mask;
        n.ParentID = parent;
        n.NodeTypeID = 9;
    }
};

// A 16-pixel image list that records the indices drawn, in order.
class TDrawnImages : public QObject, public platform::TImageList {
public:
    TDrawnImages() : TImageList(16, 16) {}
    mutable std::vector<int> drawn;
    int Count() const override { return 1 << 20; }
    void Draw(QPainter&, int, int, int index, bool) const override { drawn.push_back(index); }
};

// A kernel of the base that keeps its savepoint listeners and calls them at each savepoint.
template <class Base>
class TSavepointKernel : public Base {
public:
    std::vector<TSavepointListener> listeners;
    void MakeSavepoint() override {
        ++this->savepoints;
        for (const TSavepointListener& l : std::vector<TSavepointListener>(listeners)) l();
    }
    void RegisterSavepointListener(TSavepointListener listener) override { listeners.push_back(listener); }
    void UnregisterSavepointListener(TSavepointListener listener) override {
        listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    }
};

class TQuickAccessKernel : public TSavepointKernel<TKernelDouble> {
public:
    TConfigStore store;
    ComPtr<TNodeTable> nodes{new TNodeTable};
    TDrawnImages images;

    void GetImageList(QObject*& list, TImageSize) override { list = &images; }
    TQuickAccessKernel() { modules["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(nodes.Get())); }
    ComPtr<IConfiguration> CreateConfiguration() override {
        return ComPtr<IConfiguration>(new TStoreConfiguration(store));
    }
};

}  // namespace kiv::test
