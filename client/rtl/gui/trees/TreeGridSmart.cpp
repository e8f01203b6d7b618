/*
 * Connects the tree grid window to the filter pass: the nested link answers the pass from the
 * panel and the grid, and a change in the panel starts a pass. Row changes made during a pass are
 * only noted and reported once at its end. The panel follows the grid's moves and resizes.
 */
#include "rtl/gui/trees/TreeGridSmart.h"

#include <QKeyEvent>

namespace kiv {

// The filter's questions answered by the grid and its panel.
class TSmartTreeGrid::TFilterLink final : public TSmartTreeFilter {
public:
    explicit TFilterLink(TSmartTreeGrid& g) : TSmartTreeFilter(g.Tree()), grid(g) {}

    bool FilterActive() const override { return grid._filter && grid._filter->IsActive(); }
    // Uses the panel unchecked, so it may be called only after FilterActive has returned true, as
    // the pass does.
    bool Accept(const QString& Caption) const override { return grid._filter->Accept(Caption); }
    // The qualified call is needed: the virtual one would lead back into the filter and recurse
    // without end.
    bool BaseIsNodeHidden(TGridNode* node) override { return grid.TTreeGrid::IsNodeHidden(node); }
    void MakeSavepoint() override {
        if (IKivoraKernel* k = grid.Kernel()) k->MakeSavepoint();
    }
    void InvalidateGrid() override { grid.InvalidateGrid(); }
    // The rows of a pass change at once, so the current row may pass over several nodes: the
    // owner hears of the selection once, when the pass has placed it.
    void PassEnded() override {
        if (!grid.selectionHeld_) return;
        grid.selectionHeld_ = false;
        // Calls the base version so that the row chosen by the pass does not become the filter's
        // node to return to.
        grid.TTreeGrid::SelectedCell();
    }

    TSmartTreeGrid& grid;
};

TSmartTreeGrid::TSmartTreeGrid(QWidget* AOwner) : TTreeGrid(AOwner), filter_(std::make_unique<TFilterLink>(*this)) {}

TSmartTreeGrid::~TSmartTreeGrid() {
    // The panel lives on the grid's parent but belongs to the grid.
    delete _filter.data();
    filter_.reset();
}

IKivoraKernel* TSmartTreeGrid::Kernel() const { return kernel_ ? kernel_.Get() : QuorvelKernel.Get(); }

bool TSmartTreeGrid::ExperimentalUnlocked() const {
    IKivoraKernel* k = Kernel();
    return k && k->IsExperimentalFeaturesUnlocked();
}

TFilterPanel* TSmartTreeGrid::ShowFilter(QChar Key) {
    if (!_filter) {
        _filter = new TFilterPanel(this);
        _filter->setObjectName(QStringLiteral("SmartTreeFilter"));
        _filter->OnChanged = [this](TFilterPanel*) { DoFilterChanged(); };
        _filter->hide();
        if (parentWidget()) _filter->setParent(parentWidget());
        _filter->hide();
    }
    _filter->Show(Key);
    // Has to follow Show, since a hidden panel is not positioned.
    UpdateFilterPosition();
    return _filter;
}

void TSmartTreeGrid::UpdateFilterPosition() {
    if (!_filter || _filter->isHidden()) return;
    // A grid at (10, 40), 200 wide with rows of 18, puts the panel at (10, 40) with size 200 x 20.
    // In a grid without a parent the panel is the grid's own child and sits at its origin.
    const QPoint at = _filter->parentWidget() == this ? QPoint() : pos();
    _filter->setGeometry(at.x(), at.y(), width(), DefaultRowHeight() + 2);
}

void TSmartTreeGrid::IncrementalSearch(QChar Key) {
    // Space and control characters, Backspace included, reach neither the panel nor the prefix
    // search from here.
    if (Key.unicode() <= 32) return;
    if (ExperimentalUnlocked())
        ShowFilter(Key);
    else
        TTreeGrid::IncrementalSearch(Key);
}

void TSmartTreeGrid::SelectedCell() {
    if (filter_->Filtering()) {
        selectionHeld_ = true;
        return;
    }
    TTreeGrid::SelectedCell();
    filter_->SelectedCell();
}

void TSmartTreeGrid::keyPressEvent(QKeyEvent* event) {
    // Other modifiers, such as the keypad flag, are masked out and do not spoil the match.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (event->key() == Qt::Key_F && mods == Qt::AltModifier && ExperimentalUnlocked()) {
        event->accept();
        ShowFilter(QChar());
        return;
    }
    TTreeGrid::keyPressEvent(event);
}

void TSmartTreeGrid::resizeEvent(QResizeEvent* event) {
    TTreeGrid::resizeEvent(event);
    UpdateFilterPosition();
}

void TSmartTreeGrid::moveEvent(QMoveEvent* event) {
    TTreeGrid::moveEvent(event);
    UpdateFilterPosition();
}

}  // namespace kiv
