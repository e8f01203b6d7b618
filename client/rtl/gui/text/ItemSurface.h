// A surface of atomic inline items: each item draws and measures itself, items flow into lines,
// the caret stands before or after an item and the user never types free text into it. The
// expression editor shows its elements on it. A document, with carets inside texts, paragraphs
// and tables, is not such a surface: the document view is its own widget, and what both need of a
// scroll area (the vertical range, the read-only flag, the popup) is their DocumentScrollArea.
//
// The model is a list of items, each with a text-style number into the surface's style table,
// the same-as-previous flag (the item continues the line of the one before it; otherwise it
// starts a new line), the line-break flag (a break before the item inside its line), the hidden
// flag and a minimum width. Every change of the list goes through BeginEdit/EndEdit and lands in
// an undo history, which owns the items that left the document until the history forgets them.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "rtl/gui/text/DocumentScrollArea.h"

class QPainter;

namespace kiv {

class ItemSurface;

// One text style of the surface's table.
struct TSurfaceTextStyle {
    QString face = QStringLiteral("Arial");
    int size = 10;
    QColor color = Qt::black;
    QColor background;  // invalid: transparent
    bool bold = false;
    bool italic = false;
    bool underline = false;
    // The underline drawn by the surface as a dashed line in its own colour instead of the font's.
    bool dashedUnderline = false;
    QColor underlineColor;

    QFont Font() const;
};

// How the surface draws an item now (bits).
enum TItemDrawState : uint32_t { idsSelected = 1, idsCurrent = 2 };

// An item of the surface. Its rectangle is the one the last reformat gave it.
class TSurfaceItem {
public:
    TSurfaceItem() = default;
    TSurfaceItem(const TSurfaceItem&) = delete;
    TSurfaceItem& operator=(const TSurfaceItem&) = delete;
    virtual ~TSurfaceItem() = default;

    // Draws the item into rect (its laid-out rectangle) with the surface's draw state.
    virtual void Paint(QPainter& painter, const QRect& rect, uint32_t state) = 0;
    // The item's size for the layout.
    virtual QSize Measure() = 0;
    // The tooltip of the item; empty for none.
    virtual QString Hint() { return {}; }
    // The item goes into the surface, or (nil, safe) out of it into the history.
    virtual void Inserting(ItemSurface*, bool) {}

    // The surface the item was created for (not necessarily holding it yet).
    ItemSurface* Surface() const { return surface_; }
    void SetSurface(ItemSurface* surface) { surface_ = surface; }

    int StyleNo = 0;
    bool SameAsPrev = false;
    bool BR = false;
    bool Hidden = false;
    int MinWidth = 0;
    QRect Rect;

private:
    ItemSurface* surface_ = nullptr;
};

// A plain text item in one style.
class TSurfaceTextItem : public TSurfaceItem {
public:
    explicit TSurfaceTextItem(QString text = {}) : text(std::move(text)) {}
    void Paint(QPainter& painter, const QRect& rect, uint32_t state) override;
    QSize Measure() override;

    QString text;
};

// A caret place: before (offset 0) or after (offset 1) the item.
struct TSurfacePlace {
    int item = 0;
    int offset = 0;
    friend bool operator==(const TSurfacePlace&, const TSurfacePlace&) = default;
};

class ItemSurface : public DocumentScrollArea {
    Q_OBJECT

public:
    explicit ItemSurface(QWidget* parent = nullptr);
    ~ItemSurface() override;

    // ---- styles
    // Appends a style; its number.
    int AddStyle(const TSurfaceTextStyle& style);
    int StyleCount() const { return static_cast<int>(styles_.size()); }
    // The style of that number; the first style for a number outside the table.
    const TSurfaceTextStyle& Style(int number) const;

    // ---- items
    int ItemCount() const { return static_cast<int>(items_.size()); }
    TSurfaceItem* Item(int index) const;
    int IndexOf(const TSurfaceItem* item) const;

    // ---- caret and selection
    TSurfacePlace Caret() const { return caret_; }
    // The item at the caret, -1 in an empty document.
    int CurItemNo() const { return items_.empty() ? -1 : caret_.item; }
    void SetCaret(int item, int offset);
    void SetCaretAtStart() { SetCaret(0, 0); }
    void SetCaretAtEnd();
    // Places between items counted from the start: before item i is i, after the last is the count.
    int LinearCaret() const;
    void SetLinearCaret(int position);
    bool HasSelection() const { return !(selStart_ == selEnd_); }
    void SetSelection(TSurfacePlace start, TSurfacePlace end);
    void Deselect();
    // The selection's bounds in document order (start <= end).
    void GetSelectionBounds(TSurfacePlace& start, TSurfacePlace& end) const;
    // The first and last item the selection covers; false without a selection or when it covers none.
    bool SelectedItems(int& first, int& last) const;

    // ---- edits; outside BeginEdit/EndEdit they raise a logic error
    virtual void BeginEdit();
    virtual void EndEdit();
    int EditDepth() const { return editDepth_; }
    // Inserts the item at the caret (continuing the caret's line unless a new line is pending) and
    // puts the caret after it; the surface takes the item.
    void InsertItem(std::unique_ptr<TSurfaceItem> item);
    void InsertItemAt(int index, std::unique_ptr<TSurfaceItem> item);
    // The next item inserted at the caret starts a new line; an item right after the caret is
    // moved to a new line at once.
    void NewLine();
    // Removes the item; it stays in the undo history.
    void DeleteItem(int index);
    // Removes the covered items; false without a selection.
    bool DeleteSelection();
    // Puts item in the place of the one at index (which keeps its line flags for the new one).
    void ReplaceItem(int index, std::unique_ptr<TSurfaceItem> item);
    // Swaps the item with the one after it, each place keeping its own line flags.
    void SwapItems(int index);
    // Backspace and Delete as the user's keys: the selection, else the item before/after the caret.
    void Backspace();
    void DeleteKey();
    // Removes every item (into the history).
    void Clear();

    // ---- undo
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    void Undo();
    void Redo();
    void ClearUndo();

    // ---- layout and painting
    // Lays the items out into lines of the viewport's width and repaints.
    void Reformat();
    void SuspendPaint() { ++paintSuspended_; }
    void ResumePaint();
    bool PaintSuspended() const { return paintSuspended_ > 0; }
    // The item's rectangle in viewport coordinates.
    QRect ItemViewRect(int index) const;
    // The item under a viewport point, -1 when none; offset 1 when the point is on its right half.
    int HitTest(const QPoint& point, int* offset = nullptr) const;
    void ScrollToItem(int index);
    // Places a child widget of the viewport over the item's rectangle.
    void PlaceOverItem(QWidget* widget, int index);
    // Draws the document as the viewport shows it (for screenshots without a screen).
    void PaintDocument(QPainter& painter, const QRect& clip);
    // The margin around the document.
    static constexpr int kMargin = 4;

signals:
    void caretMoved();
    // An item left the document (deleted or replaced); it lives on in the history.
    void itemDeleted(kiv::TSurfaceItem* item);
    void itemDoubleClicked(int index);
    // A key before the surface's own handling; setting handled leaves it out.
    void keyDown(QKeyEvent* event, bool& handled);
    // Characters typed: the surface inserts nothing itself.
    void characterInput(const QString& text);
    void dragMoved(QDragMoveEvent* event);
    void dropped(QDropEvent* event);
    // An undoable change was made.
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;

protected:
    // Frees the history and the items while the deriving class is still whole.
    void DestroyItems();

private:
    // One undoable step: at index, count items go out and the held items come in; applying it
    // gives its inverse. The flag of the item after the spot may change too.
    struct Splice {
        int index = 0;
        int count = 0;
        std::vector<std::unique_ptr<TSurfaceItem>> items;
        TSurfaceItem* flagItem = nullptr;
        bool flagSameAsPrev = false;
        // Instead: the items at index and index + 1 change places (its own inverse).
        bool swap = false;
    };
    Splice Apply(Splice step);
    void Record(Splice step);
    void RequireEdit() const;
    void ClampCaret();
    void MoveCaret(int delta, bool extend);

    std::vector<TSurfaceTextStyle> styles_;
    std::vector<std::unique_ptr<TSurfaceItem>> items_;
    std::vector<Splice> undo_;
    std::vector<Splice> redo_;
    TSurfacePlace caret_;
    TSurfacePlace selStart_;
    TSurfacePlace selEnd_;
    int editDepth_ = 0;
    bool newLinePending_ = false;
    int paintSuspended_ = 0;
};

// Begins an edit of the surface and ends it however the scope is left.
class TEditScope {
public:
    explicit TEditScope(ItemSurface& surface) : surface_(surface) { surface_.BeginEdit(); }
    ~TEditScope() { surface_.EndEdit(); }
    TEditScope(const TEditScope&) = delete;
    TEditScope& operator=(const TEditScope&) = delete;

private:
    ItemSurface& surface_;
};

// The six styles every surface document starts with: normal text, two headings, keywords and
// two jump styles.
void AddDefaultStyles(ItemSurface& surface);

}  // namespace kiv
