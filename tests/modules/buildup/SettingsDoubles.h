// What the settings of a build-up node load through, for the tests: a node storage holding the
// contents of a few nodes (and refusing saves when told), a metadata tree that knows some nodes
// or whose node service fails, a session and a kernel handing them out with a "table_metadata"
// component of tables given by hand.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../rtl/KernelDouble.h"
#include "../../rtl/TableMetadataDouble.h"
#include "../../support/NullNodesStorageOperations.h"
#include "../../support/NullSessionOperations.h"
#include "../../support/NullTreeBrowserOperations.h"
#include "../../support/NullTreeOperations.h"
#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/core/modules/TextError.h"

namespace buildup::test {

inline void SetError(kiv::IError** error, const std::string& text) {
    *error = new kiv::TTextError(text);
    (*error)->AddRef();
}

// Contents by node id with their stamps; a node it does not hold fails with an error. A save
// is kept (with a new stamp) unless refuseSaves is set.
class StorageDouble
    : public kivtest::NullNodesStorageOperations<kiv::TImplements<kiv::TInterfacedObject, kiv::INodesStorage>> {
public:
    std::map<double, std::vector<uint8_t>> contents;
    std::map<double, int64_t> stamps;
    bool refuseSaves = false;
    int saves = 0;
    std::vector<int64_t> stampsGivenOnSave;

    bool GetContent(double nodeId, int64_t& stamp, std::vector<uint8_t>& bytes, kiv::IError** error,
                    uint32_t&) noexcept override {
        *error = nullptr;
        const auto it = contents.find(nodeId);
        if (it == contents.end()) {
            SetError(error, "Узел не найден");
            return false;
        }
        bytes = it->second;
        stamp = stamps[nodeId];
        return true;
    }
    bool SetContent(double nodeId, int64_t& stamp, const void* data, uint32_t size,
                    kiv::IError** error) noexcept override {
        *error = nullptr;
        ++saves;
        stampsGivenOnSave.push_back(stamp);
        if (refuseSaves) {
            SetError(error, "Нет прав на изменение узла");
            return false;
        }
        const auto* bytes = static_cast<const uint8_t*>(data);
        contents[nodeId].assign(bytes, bytes + size);
        stamp = ++stamps[nodeId];
        return true;
    }
};

// Knows the nodes it is given (their text and path), or raises on every ask when failing; as the
// tree browser it hands out the node picker it is given (none by default).
class TreeNodes : public kivtest::NullTreeBrowserOperations<kivtest::NullTreeOperations<
                      kiv::TImplements<kiv::TInterfacedObject, kiv::ITreeManipulator, kiv::ITreeBrowser>>> {
public:
    std::map<double, std::pair<std::string, std::string>> nodes;  // text, path
    bool failing = false;
    std::vector<std::pair<double, kiv::tmOptions>> asked;
    kiv::ComPtr<kiv::INodeSelector> selector;

    kiv::ComPtr<kiv::INodeSelector> GetNodeSelector() override { return selector; }
    bool ShowNode(double, bool) override { return false; }

    bool GetNodeInfo(double nodeId, kiv::TKivNodeInfo& info, kiv::tmOptions options) override {
        asked.emplace_back(nodeId, options);
        if (failing) throw kiv::Exception("Сервис узлов недоступен");
        const auto it = nodes.find(nodeId);
        if (it == nodes.end()) return false;
        info.NodeID = nodeId;
        info.Text = it->second.first;
        info.NodePath = it->second.second;
        return true;
    }
};

class SessionOverStorage
    : public kivtest::NullSessionOperations<kiv::TImplements<kiv::TInterfacedObject, kiv::IKivoraSession>> {
public:
    kiv::ComPtr<kiv::INodesStorage> storage;
    void GetNodesStorage(kiv::INodesStorage** out) noexcept override {
        *out = storage.Get();
        if (*out) (*out)->AddRef();
    }
};

// The kernel over the storage's session: the kernel double hands out the session it is given.
using KernelOverStorage = kiv::test::TKernelDouble;

// A storage, a tree, the tables' metadata and the kernel over them; each piece can be taken away.
struct SettingsWorld {
    kiv::ComPtr<StorageDouble> storage{new StorageDouble};
    kiv::ComPtr<TreeNodes> tree{new TreeNodes};
    kiv::ComPtr<kiv::test::FactoryDouble> tables{new kiv::test::FactoryDouble};
    kiv::ComPtr<SessionOverStorage> session{new SessionOverStorage};
    kiv::ComPtr<KernelOverStorage> kernel{new KernelOverStorage};

    SettingsWorld() {
        session->storage = kiv::ComPtr<kiv::INodesStorage>(storage.Get());
        kernel->session = kiv::ComPtr<kiv::IKivoraSession>(session.Get());
        kernel->components["metabase"] = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ITreeManipulator*>(tree.Get()));
        kernel->components["table_metadata"] =
            kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ITableFactory*>(tables.Get()));
    }
    kiv::test::MetadataDouble& Table(double id, const char* name) {
        auto* table = new kiv::test::MetadataDouble;
        table->id = id;
        table->name = name;
        if (auto it = tables->tables.find(id); it != tables->tables.end()) it->second->Release();
        tables->tables[id] = table;
        tree->nodes[id] = {name, std::string("Проекты\\") + name};
        return *table;
    }
    // A model of that node over this world, not loaded yet.
    void Bind(TBpParameters& settings, double node) const {
        settings.FKernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel.Get());
        settings.BuildUpNodeID = node;
    }
};

}  // namespace buildup::test
