// The window "Профайлер": the profiler's statistics added up into one call tree (threads at the
// top, the calls below them) with each call's total time, own time and calls drawn over bars, a
// flat profile of any node's subtree grouped by procedure with the nodes behind each item, and the
// tree stored as a ".ppf" file (reopened later) or exported as XML.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "rtl/gui/trees/GridNodes.h"
#include "rtl/tools/debug/Profiler.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTableWidget;
class QToolBar;

namespace kiv {

class TTreeGrid;

class TProfilerForm final : public QWidget {
    Q_OBJECT
public:
    class TNode;

    // One procedure of a subtree's profile: its own times and calls summed over the nodes.
    struct TProfileItem {
        QString Caption;
        double Time = 0;  // seconds
        uint32_t Count = 0;
        std::vector<TNode*> Nodes;
    };

    // A node's children by key: open addressing over one array, so that a refresh finds each
    // child without a walk through scattered entries.
    class TChildSet {
    public:
        TNode* find(uintptr_t key) const { return slots_.empty() ? nullptr : slots_[Slot(key)].second; }
        // Raises std::out_of_range for a key without a child.
        TNode* at(uintptr_t key) const;
        // Keeps the child already under the key, if any.
        void emplace(uintptr_t key, TNode* child);
        void clear();
        size_t size() const { return count_; }

    private:
        size_t Slot(uintptr_t key) const {
            const size_t mask = slots_.size() - 1;
            size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
            while (slots_[i].second && slots_[i].first != key) i = (i + 1) & mask;
            return i;
        }
        std::vector<std::pair<uintptr_t, TNode*>> slots_;  // nil child: free
        size_t count_ = 0;
    };

    // A call-tree node: the calls of one procedure inside its parent's.
    class TNode final : public TGridNodeEx {
    public:
        // The image that marks a thread node, in the kernel's small image list.
        static constexpr int32_t kThreadImage = 9068;

        TNode(uintptr_t key, TNode* parent);
        ~TNode() override;

        QString f_Caption;      // filled on first use
        uintptr_t f_Proc = 0;   // the procedure's key; a thread node's thread id; none for the root
        uint32_t f_Count = 0;   // calls
        double f_Time = 0;      // seconds this node itself accumulated
        TChildSet f_Set;                              // the children by key
        int32_t f_ImgIndex = 0;                       // kThreadImage for a thread node
        std::optional<std::vector<TProfileItem>> f_Profile;  // dropped with new statistics

        // Removes every child and key.
        void Clear();
        // The child of the key, made and added when absent; the root's first children expand it.
        TNode* CreateChild(uintptr_t key);
        // Orders the children: total time descending, equal totals by key, larger first.
        void SortChildren();
        // The same on every level.
        void UpdateSorting();
        void MarkThread();

        TNode* Child(int index) const;
        TNode* ParentNode() const;
        bool IsThread() const { return f_ImgIndex == kThreadImage; }
        // f_Time, and for a thread node its children's totals too.
        double TotalTime() const {
            if (!IsThread()) return f_Time;
            double total = f_Time;
            for (int i = 0; i < Count(); ++i) total += Child(i)->TotalTime();
            return total;
        }
        // The total less the children's totals.
        double OwnTime() const;
        // The total over the parent's total; 0 for the root.
        double Share() const;

        // f_Caption; "root" for the root; else the key's name (KeyName); kept in f_Caption.
        QString GetCaption() override;
        void DrawCell(QPainter& Canvas, int ACol, int ColumnID, const QRect& Rect, TGridDrawState State) override;
    };

    explicit TProfilerForm(QWidget* owner);
    ~TProfilerForm() override;

    TTreeGrid* trgCalls;
    QToolBar* toolbar;
    QAction* tiOpen;
    QAction* tiStore;
    QAction* tiRefresh;
    QAction* tiCloseFile;
    QAction* tiClear;
    QAction* miProfile;
    QMenu* popup;
    QWidget* pnlCalls;
    QWidget* pnlTopCalls;
    QLabel* pnlTopCaption;
    // Ctrl+C on either grid copies the current cell's text (the view's own copy).
    QTableWidget* grdTop;
    QTableWidget* grdTopSub;

    TNode* Root() const { return root_; }
    TNode* f_NodeForTop = nullptr;
    const std::vector<TProfileItem>* f_TopNonStop = nullptr;

    // Adds what the profiler measured since its last pull into the tree, sorts and repaints it.
    void Refresh();
    // Drops the tree and shows only what is measured from now on.
    void Clear();
    // Leaves an opened file for the live statistics.
    void CloseFile();
    // The tree from a ".ppf" file in place of the one shown; raises on a file that cannot be read.
    void OpenFile(const QString& fileName);
    // The tree into the file: ".ppf" with the first filter, the XML form with the second; the
    // filter's extension is appended unless the name ends with it.
    void StoreFile(QString fileName, int filterIndex);
    // The profile of the node's subtree in the right panel; nil hides the panel.
    void ShowProfile(TNode* node);
    // The nodes of a profile item in the lower grid.
    void ShowProfileItem(int item);

    // The profiled statistics into the tree (refresh step 3), every level they reach sorted again
    // (as the whole tree's sorting would leave it, the tree being sorted before).
    static void AddStatistics(TNode& root, std::vector<TThreadStat>& stats);
    // The node's subtree grouped by procedure, the node first, parents before children.
    static std::vector<TProfileItem> MakeProfile(TNode& node);
    // The binary form: the root's stream of tag 5 items.
    static std::vector<uint8_t> StoreToBytes(TNode& root);
    static void LoadFromBytes(TNode& root, std::span<const uint8_t> bytes);
    // The XML form, one line per element.
    static QByteArray ExportXml(TNode& root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OpenClick();
    void StoreClick();
    void AdjustTreeColumn();
    void CopyCurrent();
    void SyncProfileWithTree();

    TNode* root_;
    bool f_Selecting = false;
    bool f_FixedTreeCol = false;
};

}  // namespace kiv
