// The main window's tab strip: a tab bar whose tabs carry the main window's tab data and may be
// pinned (no close button). A tab dragged off the strip is dropped on the strip of the main
// window under the cursor, or in empty space; the owner decides what happens through onDragDrop.
// The payload is process-local: the tab's own data object travels, never a serialised copy.
#pragma once

#include <QPointer>
#include <QTabBar>
#include <functional>
#include <vector>

#include "rtl/intf/ComBase.h"

namespace kiv {

class TTabData;

class TMainTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TMainTabBar(QWidget* parent);
    ~TMainTabBar() override;

    // Inserts a tab carrying data at index (appended when out of range); the tab holds a reference.
    int InsertDataTab(int index, const QString& caption, ComPtr<TTabData> data, bool pinned);
    // Removes the tab; its reference to the data goes.
    void DeleteTab(int index);
    TTabData* Data(int index) const;
    bool Pinned(int index) const;
    int IndexOfData(const TTabData* data) const;
    // The tab's image: an index into the kernel's standard images, -1 for none.
    int Image(int index) const;
    void SetImage(int index, int image);

    // A tab dragged off the strip was released at the global point; target is the strip under it
    // (nil: empty space) and targetIndex the tab index there.
    std::function<void(int index, QPoint globalPos, TMainTabBar* target, int targetIndex)> onDragDrop;
    // The tab's close button was clicked.
    std::function<void(int index)> onCloseClick;
    // A tab was inserted or removed: the strip's height may have changed with the first or last.
    std::function<void()> onCountChanged;
    // Is a tab being dragged off the strip?
    bool Dragging() const { return dragged_ && draggedOut_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    struct TEntry {
        ComPtr<TTabData> data;
        bool pinned = false;
        int image = -1;
    };
    void Moved(int from, int to);
    // A pinned tab moved off the front by a drag goes back there.
    void KeepPinnedFirst();

    std::vector<TEntry> entries_;  // in tab order
    // The tab pressed: the bar moves tabs while it is dragged, so its index is known only at drop.
    TTabData* dragged_ = nullptr;
    bool draggedOut_ = false;
};

}  // namespace kiv
