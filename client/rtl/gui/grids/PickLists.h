// Value lists of grid cells: the viewer that supplies a list's rows, and the popup grid that
// shows them in a popup window below (or above) the cell until a row is chosen or
// the list is dismissed, which it tells by a signal.
#pragma once

#include <QPointer>
#include <QStringList>
#include <functional>

#include "rtl/gui/grids/GridsKx.h"

namespace kiv {

class TPickListViewer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    int32_t DropDownCount = 8;
    int32_t ItemIndex = -1;  // -1: no row

    // --- Overridable operations, in slot order
    virtual int GetRowHeight(QPainter& Canvas);
    virtual int GetRowCount() = 0;
    virtual QString GetRowText(int) { return {}; }
    virtual void DrawRow(QPainter& Canvas, int Row, bool Selected, const QRect& Rect);
    virtual int GetRowWidth(QPainter&) { return 0; }
    virtual void ItemSelectedPreliminary() {}
};

// Rows from a string list the viewer does not own.
class TStringsPickListViewer : public TPickListViewer {
    Q_OBJECT

public:
    using TPickListViewer::TPickListViewer;
    const QStringList* Items = nullptr;
    int GetRowCount() override { return Items ? static_cast<int>(Items->size()) : 0; }
    QString GetRowText(int Row) override { return Items ? Items->value(Row) : QString(); }
};

// Where a popup of the wanted size goes for an opening cell (screen coordinates) inside the work
// area: below the cell; above it when it does not fit below but fits above; else in the larger
// space with the height cut to it. With adjustWidth the width is limited to two thirds of the
// area and the popup moves left to keep its right edge inside.
QRect PlacePopup(const QRect& cell, const QRect& workArea, int height, int minRowWidth, bool adjustWidth);

class TCustomPopupGrid : public TGenericGrid {
    Q_OBJECT

public:
    static constexpr uint32_t kSearchRestartMs = 10000;

    explicit TCustomPopupGrid(QWidget* AOwner = nullptr);
    ~TCustomPopupGrid() override;

    bool Active() const { return opened; }
    int32_t ItemIndexPopup() const { return ItemIndex; }
    void SetItemIndexPopup(int32_t N);
    int32_t MinRowWidth() const { return min_row_width; }
    void SetMinRowWidth(int32_t v) { min_row_width = v; }
    bool AdjustWidth() const { return _adjustWidth; }
    void SetAdjustWidth(bool v) { _adjustWidth = v; }
    QRect ActivationRect() const { return activation_rect; }
    const QString& SearchWord() const { return searchWord_; }
    // The clock of the incremental search, in milliseconds.
    void SetClock(std::function<uint32_t()> clock) { clock_ = std::move(clock); }
    // The work area the popup is placed in; by default that of the screen showing the owner.
    void SetWorkArea(const QRect& r) { workArea_ = r; }

    // --- Overridable operations added to the grid's
    virtual void SetupHeight(int MaxHeight);
    // Shows the popup at the cell (screen coordinates) and returns at once; ClosedUp tells the
    // end. A list still open is closed up first.
    virtual void Popup(const QRect& Rect);

    // Hides an open list and emits ClosedUp with ItemIndex.
    void CloseUp();
    void SetStop(bool Value);
    // The word of the incremental search begins with the character that opened the list.
    void StartSearchWord(QChar Ch);
    // Backspace drops a character, a pause of more than 10 s starts a new word; true when a
    // printable character was added.
    bool UpdateIncrementalSearchWord(QChar Ch);

    void KeyDown(platform::TVirtualKey& Key, platform::TShiftState Shift) override;

signals:
    // The list closed; ItemIndex is the chosen row or -1.
    void ClosedUp(int32_t ItemIndex);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // While the left button pressed in the list is held, the current row follows the pointer.
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool IsActiveWindowChanged() const;
    void SetItemIndex(int32_t Value) { ItemIndex = Value; }

    int32_t ItemIndex = -1;
    int32_t min_row_width = 0;
    uint32_t lastSearchTime_ = 0;
    QString searchWord_;
    std::function<uint32_t()> clock_;

private:
    bool stop = false;
    bool opened = false;
    QPointer<QWidget> current_focus;
    QPointer<QWidget> current_foreground;
    QRect activation_rect;
    bool _adjustWidth = false;
    QRect workArea_;
    bool tracking_ = false;  // a left press in the list is held
};

class TPopupGrid : public TCustomPopupGrid {
    Q_OBJECT

public:
    using TCustomPopupGrid::TCustomPopupGrid;

    TPickListViewer* Viewer() const { return m_viewer; }
    void SetViewer(TPickListViewer* v) { m_viewer = v; }

    void SetupHeight(int MaxHeight) override;
    void Popup(const QRect& Rect) override;
    bool KeyPress(QChar Ch) override;

protected:
    void DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) override;

    TPickListViewer* m_viewer = nullptr;
};

// The operations of the grid a list drops down from.
struct TPickListSource {
    std::function<TEditStyle(int32_t ACol, int32_t ARow)> GetEditStyle;
    std::function<TPickListViewer*(int32_t ACol, int32_t ARow)> GetPickListViewer;
    std::function<void()> EditButtonClick;
    std::function<void(int32_t ItemIndex)> PickListClick;
};

// Drops down the current cell's list (Ch is null when opened by the button or Alt+Down): a
// drop-down style clicks the edit button instead; a pick list or ellipsis with a viewer opens the
// grid's popup (created on the first use), pre-selects the last row beginning with Ch, and hands
// a row chosen later to PickListClick, unless the grid is gone by then.
void DropDownPickList(TGenericGrid& Grid, QPointer<TPopupGrid>& PopupGrid, QChar Ch, const TPickListSource& Source);

// The same for a grid whose own operations are the source.
template <class G>
void DropDownPickListOf(G& Grid, QPointer<TPopupGrid>& PopupGrid, QChar Ch) {
    TPickListSource source;
    source.GetEditStyle = [&Grid](int32_t c, int32_t r) { return Grid.GetEditStyle(c, r); };
    source.GetPickListViewer = [&Grid](int32_t c, int32_t r) { return Grid.GetPickListViewer(c, r); };
    source.EditButtonClick = [&Grid] { Grid.EditButtonClick(); };
    source.PickListClick = [&Grid](int32_t i) { Grid.PickListClick(i); };
    DropDownPickList(Grid, PopupGrid, Ch, source);
}

// Alt+Down, the key that drops a cell's list down.
inline bool IsDropDownKey(platform::TVirtualKey Key, platform::TShiftState Shift) {
    return Key == platform::VK_DOWN &&
           (Shift & (platform::ssShift | platform::ssAlt | platform::ssCtrl)) == platform::ssAlt;
}

}  // namespace kiv
