// What the tree frame's quick-access panel does: the favourites and the history beside the tree
// (selecting a folder filters the tree, a history node shows the last-run grid), one click and
// double click on a reference, the panel's menu, commands, keys and clipboard, drops onto it, and
// the last-run grid's cells, mouse and menu. GUI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "kiv/tree/quickaccess/Favourites.h"
#include "kiv/tree/quickaccess/LastRunned.h"
#include "platform/ui/KeyCodes.h"

class QMenu;
class QMimeData;

namespace kiv {

class TKivNode;
class TMetaTreeFrame;
class TTreeGrid;

// The texts shown instead of running a reference's node.
inline constexpr char kRunDeletedText[] =
    "Запуск узла невозможен, т.к. узел удален. Обратитесь к администраторам информационного ресурса";
inline constexpr char kRunDeniedText[] =
    "Запуск узла невозможен, т.к. узел ограничен в доступе. Обратитесь к администраторам информационного ресурса";

class TQuickAccessPanel : public QObject {
public:
    // Makes the favourites root of the quick grid (with the history) and hooks both grids.
    TQuickAccessPanel(TMetaTreeFrame& frame, TTreeGrid* quick, TTreeGrid* lastRunned, TNowClock clock = {});
    // Unhooks the grids, which stay (the quick grid keeps the favourites' root).
    ~TQuickAccessPanel() override;

    TFastAccessNode* Root() const { return root_; }
    TTreeGrid* QuickGrid() const { return quick_; }
    TTreeGrid* LastRunnedGrid() const { return grid_; }
    // The runs the last-run grid shows: newest first, or as its date column sorts them.
    const TLastNodeRecs& LastRunnedNodes() const { return lastRunned_; }

    // While one of the panel's grids has the focus: the tree node its selection stands for (a
    // reference's node, the current run's node); nil otherwise.
    bool Active() const;
    TKivNode* CurrentNode();
    // The frame's actions as the quick grid's selection allows them (while it has the focus).
    void UpdateActions();
    // The frame's command on the quick grid's selection; false for a command left to the frame.
    bool Command(int command);

    // --- The handlers
    void SelectedNode();
    void OneClick(TGridNode* node);
    // The panel's menu at a viewport point of the quick grid; fromMouse selects the row there.
    QMenu* ContextPopup(QPoint pos, bool fromMouse);
    bool KeyDown(platform::TVirtualKey key, platform::TShiftState shift);
    // The node id a drag carries onto the quick grid, -1 for none.
    double DragNodeID(QObject* source, const QMimeData* data);
    void DragDrop(QObject* source, const QMimeData* data, QPoint pos);
    bool CopyToClipboard(TAbstractFavNode* node);
    bool PasteFromClipboard();
    // The text a click on a blocked reference shows: the server's (node 2) or the built-in one.
    QString BlockedRunText(const char* builtIn);
    // The last-run grid's menu for the current run; nil when its node is not found.
    QMenu* LastRunnedPopup();
    // Runs the node of the run in the last-run grid's row.
    void RunLastRunned(int row);

    // The question before a folder is deleted; the properties dialog of a reference.
    std::function<bool(const QString& text)> ConfirmDelete;
    std::function<bool(TFavNodeRef* ref)> EditReference;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TAbstractFavNode* SelectedFav() const;
    TFavNodeRef* SelectedRef() const;
    // The command on the quick grid's selection; false for a command left to the frame.
    bool SelectionCommand(int command);
    // The frame's actions as the quick grid's selection allows them.
    void SelectionActions();
    void ShowHistory(TAbstractLRNode* node);
    // A click on the last-run grid's header: only the date column sorts.
    void SortLastRunned(int column, bool ctrl);
    // The rows of the history's runs in the order the grid's keys give.
    void ShowLastRunned();
    void FilterTree(TGridNode* node);
    void RunCommand(TKivNode* node, int32_t command);
    // Tells the user that the node to run, named by its quoted caption or its id, is not in the
    // tree (gone, or outside the frame's root).
    void SayNotFound(const QString& node);
    void Delete();
    void MoveSelected(bool up);
    void Repaint();
    bool LastRunnedMouse(QEvent* event);
    int LastRunnedRowAt(QPoint pos) const;

    TMetaTreeFrame& frame_;
    TTreeGrid* quick_;
    TTreeGrid* grid_;
    QWidget* quickViewport_;
    QWidget* gridViewport_;
    TFastAccessNode* root_;
    TGridNode* gridRoot_;
    // The selected history node's runs, newest first, and as the grid shows them.
    TLastNodeRecs history_;
    TLastNodeRecs lastRunned_;
    // The row the menu selected, whose selection event is to pass without filtering the tree.
    TGridNode* popupSelected_ = nullptr;
    bool gridClicked_ = false;
};

}  // namespace kiv
