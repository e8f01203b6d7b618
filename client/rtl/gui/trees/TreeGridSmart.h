// The smart tree grid: a tree grid that filters its tree by the words typed into a filter panel
// laid over its top row. Rows whose caption holds every word stay, with their ancestors and their
// descendants; lazily loading nodes load their children for the filter. The filter is there only
// while the kernel has experimental features unlocked; otherwise typing searches by caption prefix.
#pragma once

#include <QPointer>
#include <memory>

#include "rtl/gui/find/FilterPanel.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/gui/trees/TreeGridSmartModel.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

class TSmartTreeGrid : public TTreeGrid {
    Q_OBJECT

public:
    explicit TSmartTreeGrid(QWidget* AOwner = nullptr);
    ~TSmartTreeGrid() override;

    // The kernel asked for the experimental flag and the save point; the process's kernel when
    // none is set.
    void SetKernel(IKivoraKernel* kernel) { kernel_ = ComPtr<IKivoraKernel>(kernel); }
    IKivoraKernel* Kernel() const;
    bool ExperimentalUnlocked() const;

    // Creates the panel on first use (owned by the grid, placed on the grid's parent), shows it
    // with the key and places it over the top row.
    TFilterPanel* ShowFilter(QChar Key);
    TFilterPanel* FilterPanel() const { return _filter; }
    void DoFilterChanged() { filter_->DoFilterChanged(); }
    // The panel covers the grid's top row: the grid's left, top and width, a row and 2 high.
    void UpdateFilterPosition();
    TSmartTreeFilter& Filter() { return *filter_; }

    bool IsNodeHidden(TGridNode* node) override { return filter_->IsNodeHidden(node); }
    void BeforeValidateNodes() override { filter_->BeforeValidateNodes(); }
    void IncrementalSearch(QChar Key) override;

protected:
    void SelectedCell() override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    class TFilterLink;
    std::unique_ptr<TSmartTreeFilter> filter_;
    QPointer<TFilterPanel> _filter;
    ComPtr<IKivoraKernel> kernel_;
    bool selectionHeld_ = false;  // the current row moved during a pass
};

}  // namespace kiv
