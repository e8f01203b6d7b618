// The main window's tab strip: a tab bar whose tabs carry the main window's tab data and may be
// pinned (no close button). A tab dragged off the strip is dropped on the strip of the main
// window under the cursor, or in empty space; the owner decides what happens through onDragDrop.
// The payload is process-local: the tab's own data object travels, never a serialised copy.
//
// The strip draws its tabs itself: 26 pixels high, 110 to 192 wide, each shape reaching 17 pixels
// under its neighbours, pinned tabs with shapes of their own, the tree tab with the window icon,
// a modified tab's image with its overlay, and a drop-down button right of the tabs that lists
// them.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QPolygon>
#include <QTabBar>
#include <functional>
#include <memory>
#include <vector>

#include "kiv/mainwindow/window/TabCaptions.h"
#include "rtl/intf/ComBase.h"

class QAbstractButton;

namespace kiv {

class TTabData;

class TMainTabBar : public QTabBar {
    Q_OBJECT
public:
    static constexpr int kHeight = 26, kMinTabWidth = 110, kMaxTabWidth = 192, kOverlap = 17;

    explicit TMainTabBar(QWidget* parent);
    ~TMainTabBar() override;

    // Inserts a tab carrying data at index (appended when out of range); the tab holds a reference.
    int InsertDataTab(int index, const QString& caption, ComPtr<TTabData> data, bool pinned);
    // Removes the tab; its reference to the data goes.
    void DeleteTab(int index);
    TTabData* Data(int index) const;
    bool Pinned(int index) const;
    // Pins (the tab moves behind the pinned ones and loses its close button) or unpins it (it
    // moves right behind them and gets the button); the tab's new index.
    int SetPinned(int index, bool pinned);
    int IndexOfData(const TTabData* data) const;
    // The tab's image: an index into the kernel's standard images, -1 for none.
    int Image(int index) const;
    void SetImage(int index, int image);
    // The image drawn over the tab's image (a modified form), -1 for none.
    int Overlay(int index) const;
    void SetOverlay(int index, int image);
    // The picture drawn in place of the tree tab's image.
    void SetTreeIcon(const QPixmap& icon);
    const QPixmap& TreeIcon() const { return treeIcon_; }

    // The outline of the tab, in the strip's coordinates.
    QPolygon TabShape(int index) const;
    // The drop-down button right of the tabs.
    QAbstractButton* ListButton() const { return listButton_; }
    // The widths of a text's characters in the strip's font.
    TCharWidths CaptionWidths() const;

    // A tab dragged off the strip was released at the global point; target is the strip under it
    // (nil: empty space) and targetIndex the tab index there.
    std::function<void(int index, QPoint globalPos, TMainTabBar* target, int targetIndex)> onDragDrop;
    // The tab's close button was clicked.
    std::function<void(int index)> onCloseClick;
    // A tab was inserted or removed: the strip's height may have changed with the first or last.
    std::function<void()> onCountChanged;
    // The hint over the tab.
    std::function<QString(int index)> onHint;
    // The context menu asked for over the tab (-1: over no tab), at the global point.
    std::function<void(int index, QPoint globalPos)> onContextMenu;
    // The drop-down button was clicked.
    std::function<void()> onListClick;
    // The control shown under the cursor while the tab is dragged off the strip (nil: none).
    std::function<QWidget*(TTabData* tab)> onDragImage;
    // The picture that follows the cursor while a tab is dragged off the strip; nil otherwise.
    QWidget* DragImage() const { return dragImage_.get(); }
    // Is a tab being dragged off the strip?
    bool Dragging() const { return dragged_ && draggedOut_; }

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void tabLayoutChange() override;

private:
    struct TEntry {
        ComPtr<TTabData> data;
        bool pinned = false;
        int image = -1;
        int overlay = -1;
    };
    void Moved(int from, int to);
    // A pinned tab moved off the front by a drag goes back there.
    void KeepPinnedFirst();
    void SetCloseButton(int index, bool shown);
    bool IsTreeTab(int index) const;
    void PlaceListButton();
    void PaintTab(QPainter& p, int index) const;

    std::vector<TEntry> entries_;  // in tab order
    // The tab pressed: the bar moves tabs while it is dragged, so its index is known only at drop.
    TTabData* dragged_ = nullptr;
    bool draggedOut_ = false;
    int hot_ = -1;
    QPixmap treeIcon_;
    QAbstractButton* listButton_ = nullptr;
    std::unique_ptr<QWidget> dragImage_;
};

}  // namespace kiv
