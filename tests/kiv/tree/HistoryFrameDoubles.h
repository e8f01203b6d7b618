// A module's node history as the tests give it under the kernel's component "node_history_frame":
// a factory whose version frames list history entries in a list control, the entries coming from
// a function of the node (a fixed list, or kva's kept versions of the node), the entry selected
// in the list being the frame's answer. What the host did with the factory and the frames is
// recorded.
#pragma once

#include <QListWidget>
#include <QPointer>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "rtl/intf/design/design_intf.h"
#include "rtl/tools/network/kivnet.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv::test {

struct THistoryEntry {
    double id;
    std::string caption;
};
using THistorySource = std::function<std::vector<THistoryEntry>(IKivoraKernel* kernel, double nodeID)>;

// Each text replaces the node's content in turn, so that kva keeps the ones before as versions;
// false when a store is refused.
inline bool StoreContents(INodesStorage* storage, double node, std::initializer_list<std::string> texts) {
    for (const std::string& text : texts) {
        int64_t stamp = 0;
        uint32_t sum = 0;
        std::vector<uint8_t> old;
        IError* error = nullptr;
        storage->GetContent(node, stamp, old, &error, sum);
        if (error) error->Release();
        error = nullptr;
        const bool stored = storage->SetContent(node, stamp, text.data(), uint32_t(text.size()), &error);
        if (error) error->Release();
        if (!stored) return false;
    }
    return true;
}

// kva's kept versions of the node (request 60014), newest first, each captioned with its id.
inline std::vector<THistoryEntry> KvaVersions(IKivoraKernel* kernel, double nodeID) {
    const std::vector<uint8_t> reply = ExecuteSyncRequest(kernel->GetKivoraSession().Get(), 60014, nodeID);
    TMemoryTaggedReader reader(reply.data(), reply.size());
    std::vector<THistoryEntry> entries;
    while (TBinTag tag = reader.NextTag())
        if (tag == 1) {
            const double id = reader.GetDouble();
            entries.push_back({id, std::to_string(static_cast<int64_t>(id))});
        }
    return entries;
}

class TListHistoryFrame : public TImplements<TInterfacedObject, ICopyNodeVersionFrame> {
public:
    TListHistoryFrame(QWidget* parent, IKivoraKernel* kernel, THistorySource source, std::vector<std::string>& calls)
        : list_(new QListWidget(parent)), kernel_(kernel), source_(std::move(source)), calls_(calls) {
        list_->setObjectName("HistoryList");
        list_->hide();  // the host shows it
    }
    QWidget* GetControl() override { return list_; }
    void ShowNodeHistory(double nodeID) override {
        node_ = nodeID;
        calls_.push_back("ShowNodeHistory " + std::to_string(static_cast<int64_t>(nodeID)));
    }
    void LoadHistory() override {
        calls_.push_back("LoadHistory");
        for (const THistoryEntry& e : source_(kernel_, node_)) {
            auto* item = new QListWidgetItem(QString::fromStdString(e.caption), list_);
            item->setData(Qt::UserRole, e.id);
        }
    }
    double GetSelectedEntryID() override {
        QListWidgetItem* item = list_ ? list_->currentItem() : nullptr;
        return item ? item->data(Qt::UserRole).toDouble() : 0;
    }
    QListWidget* List() const { return list_; }

private:
    QPointer<QListWidget> list_;
    IKivoraKernel* kernel_;
    THistorySource source_;
    std::vector<std::string>& calls_;
    double node_ = 0;
};

class THistoryFrameModule : public TImplements<TInterfacedObject, INodeHistoryFrameFactory> {
public:
    explicit THistoryFrameModule(THistorySource source) : source_(std::move(source)) {}
    void CreateCopyVersionFrame(ICopyNodeVersionFrame** frame, QWidget* parent, QObject* owner,
                                IKivoraKernel* kernel) override {
        calls.push_back("CreateCopyVersionFrame");
        parents.push_back(parent);
        owners.push_back(owner);
        last = ComPtr<TListHistoryFrame>(new TListHistoryFrame(parent, kernel, source_, calls));
        *frame = last.Get();
        (*frame)->AddRef();
    }

    std::vector<std::string> calls;
    std::vector<QWidget*> parents;
    std::vector<QObject*> owners;
    ComPtr<TListHistoryFrame> last;

private:
    THistorySource source_;
};

}  // namespace kiv::test
