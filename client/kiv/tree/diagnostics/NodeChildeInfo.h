// A node and every node below it, with type, name, size and save times, totalled in the status
// line; symbolic links are left out with their subtrees. Read-only, reused for each request.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"

class QLabel;

namespace kiv {

class TGrid;
namespace platform {
class TImageList;
}

struct TNodeInfoRecord {
    double _id = 0;
    int32_t _image = 0;
    int32_t _type = 0;
    std::string _name;
    int32_t _size = 0;
    double _saved = 0;          // the latest of creation, content and attribute modification
    double _content_saved = 0;  // 0 when unknown
};

// What a walk of a subtree found.
struct TChildeInfoCollection {
    static constexpr size_t kTypeCounters = 1024;
    std::array<int32_t, kTypeCounters> nodeTypesCount{};  // types 0 to 1023
    std::vector<TNodeInfoRecord> records;                 // depth first, each node before its children
    int32_t totalSize = 0;
    int32_t nodeCount = 0;
    bool cancelled = false;
};

// Walks the subtree of id through manipulator: one node-info request per node and one folder
// request per node; a node whose info fails, and a symbolic link, are left out with everything
// below them. stop, when given, is asked after each node; true ends the walk (cancelled). A
// failed folder request raises.
TChildeInfoCollection CollectChildeInfo(ITreeManipulator& manipulator, double id,
                                        const std::function<bool()>& stop = {});
// Sorts ascending by column (0 id, 1 type, 2 name ignoring case, 3 size, 4 saved, 5 content saved).
void SortChildeInfo(std::vector<TNodeInfoRecord>& records, int column);
// "Узлов : N Размер : S".
std::string ChildeInfoStatus(const TChildeInfoCollection& c);
// One line "type - count\n" per counted type, in type order.
std::string ChildeInfoTypeStatistics(const TChildeInfoCollection& c);

class TNodeChildeInfo : public QWidget {
    Q_OBJECT
public:
    explicit TNodeChildeInfo(QWidget* parent = nullptr);
    void Init(IKivoraKernel* Kernel);
    // Collects the subtree of NodeId from the server and shows it; the wait window's Cancel
    // stops the collection and shows what was found so far.
    void ShowNodeChildeInfo(double NodeId);

    const TChildeInfoCollection& Info() const { return info_; }
    int SortedColumn() const { return sorted_column; }
    TGrid* Grid() const { return grid_; }
    QString StatusText() const;
    void SortBy(int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    IKivoraKernel* kernel_ = nullptr;
    platform::TImageList* images = nullptr;
    ComPtr<ITreeManipulator> tree_manipulator;
    ComPtr<ITreeBrowser> tree_browser;
    TChildeInfoCollection info_;
    int sorted_column = 3;
    TGrid* grid_;
    QLabel* StatusBarPanel;
    void DrawCell(int col, int row, QRect rect, uint32_t state);
};

}  // namespace kiv
