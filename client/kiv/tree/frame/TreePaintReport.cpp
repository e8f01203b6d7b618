/*
 * Times a single debug log line to a tree grid's first paint and builds it from widget geometry.
 * ReportFirstTreePaint puts an event filter on the grid's viewport; the first paint that finds a
 * root makes the filter queue a call that logs TreePaintLine's text and then deletes the filter.
 * TreePaintLine only reads the grid, its window and the tab strip, so it doesn't depend on the
 * filter.
 */
#include "kiv/tree/frame/TreePaintReport.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "kiv/mainwindow/window/MainMdiForm.h"
#include "kiv/mainwindow/window/MainTabBar.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

// A width or height of zero or less gives "none"; otherwise x=10, y=20, 300 wide and 18 high gives
// "10,20,300,18".
std::string Rect(const QRect& r) {
    if (r.isEmpty()) return "none";
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + "," + std::to_string(r.width()) + "," +
           std::to_string(r.height());
}

std::string Colour(const QColor& c) { return c.name(QColor::HexRgb).toStdString(); }

// A rectangle of the widget in its top-level window's coordinates.
QRect InWindow(const QWidget& widget, const QRect& r) { return {widget.mapTo(widget.window(), r.topLeft()), r.size()}; }

// The tab of the main window's strip whose form holds the grid.
int TabOf(const TMainTabBar& tabs, const QWidget& grid) {
    for (int i = 0; i < tabs.count(); ++i) {
        const TTabData* data = tabs.Data(i);
        if (data && data->_form && data->_form->isAncestorOf(&grid)) return i;
    }
    return -1;
}

// The grid is the parent, so a watch whose grid never paints with a root is destroyed along with
// it.
class TFirstPaintWatch final : public QObject {
public:
    explicit TFirstPaintWatch(TTreeGrid* grid) : QObject(grid), grid_(grid) {
        grid->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Paints without a root leave the watch waiting; queued_ stops a second paint from queuing
        // another report before the first has run.
        if (event->type() != QEvent::Paint || queued_ || !grid_->RootNode()) return false;
        queued_ = true;
        // Queued: the paint under way and its flush to the screen come first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (grid_) Put(TLogLevel::DEBUG, TreePaintLine(*grid_));
                deleteLater();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<TTreeGrid> grid_;
    bool queued_ = false;
};

}  // namespace

void ReportFirstTreePaint(TTreeGrid* grid) {
    if (grid && DebugLogOn()) new TFirstPaintWatch(grid);
}

std::string TreePaintLine(TTreeGrid& grid) {
    const QWidget* top = grid.window();
    const QWidget* view = grid.viewport();
    std::string line = "tree painted: window=" + Rect({top->mapToGlobal(QPoint(0, 0)), top->size()});

    const TMainTabBar* tabs = top->findChild<TMainTabBar*>();
    const int tab = tabs ? TabOf(*tabs, grid) : -1;
    line += " strip=" + (tabs ? Rect(InWindow(*tabs, tabs->rect())) : std::string("none"));
    line += " tab=" + (tab >= 0 ? Rect(InWindow(*tabs, tabs->tabRect(tab))) : std::string("none"));
    // A tab index of 0 or more implies that tabs is not null.
    if (tab >= 0) line += std::string(" pinned=") + (tabs->Pinned(tab) ? "1" : "0");

    // The rows of the root and its first-level nodes wholly inside the viewport.
    const TGridNode* root = grid.RootNode();
    std::string rows;
    int count = 0;
    QRect last;
    for (int32_t row = grid.TopRow(); row < grid.Model().RowCount(); ++row) {
        const QRect cell = grid.CellRect(grid.GetTreeCol(), row);
        if (cell.isEmpty() || !view->rect().contains(cell)) break;
        // Taken before the depth check, so the band below starts under the last whole row even
        // when that row is a deeper node.
        last = cell;
        const TGridNode* node = grid.GetTreeNode(row);
        if (!node || (node != root && node->Parent() != root)) continue;
        rows += " row=" + Rect(InWindow(*view, grid.GetTreeTextRect(row).intersected(cell)));
        ++count;
    }
    line += " rows=" + std::to_string(count) + rows;
    QRect below;
    // QRect::bottom() is the last pixel inside: a row at y=40, 20 high, ends at 59, so the band
    // starts at 60 and a viewport 70 high cuts it to 10.
    if (!last.isEmpty())
        below = QRect(last.left(), last.bottom() + 1, last.width(), last.height()).intersected(view->rect());
    line += " below=" + Rect(InWindow(*view, below)) + " background=" + Colour(grid.Color());

    const int32_t current = grid.Row();
    QRect caption;
    if (grid.GetTreeNode(current)) {
        const QRect cell = grid.CellRect(grid.GetTreeCol(), current);
        // A current row that is scrolled out or cut off keeps the empty rectangle and is reported
        // as "none".
        if (view->rect().contains(cell)) caption = grid.GetTreeTextRect(current).intersected(cell);
    }
    line +=
        " current=" + Rect(InWindow(*view, caption)) + " color=" + Colour(grid.palette().color(QPalette::Highlight));
    return line;
}

}  // namespace kiv
