// The one editor a grid places over its current cell: a numeric-capable edit loaded from the grid,
// committed back to it or cancelled, which hands the navigation keys back to the grid, can show a
// cell's text read-only for selecting, and pastes without trailing line breaks.
#pragma once

#include <QPointer>
#include <QString>

#include "rtl/gui/NumEdit.h"

class QMenu;
class QAction;

namespace kiv {

class TGenericGrid;
class TPickListViewer;

class TInplaceEdit : public TNumEdit {
    Q_OBJECT

public:
    explicit TInplaceEdit(QWidget* AOwner = nullptr);

    void SetGrid(TGenericGrid* Grid) { FGrid = Grid; }
    TGenericGrid* Grid() const { return FGrid; }
    // Places the editor on Rect (grid client coordinates) and shows it; an empty rectangle hides
    // it. Move asks for a repaint, UpdateLoc does not.
    void Move(const QRect& Rect);
    void UpdateLoc(const QRect& Rect);
    void Hide();
    void Deselect();
    bool PosEqual(const QRect& Rect) const { return geometry() == Rect; }
    bool Visible() const { return isVisible(); }
    // Loads mask, limit and text of the grid's editor cell.
    virtual void UpdateContents();
    virtual void BoundsChanged();

    bool SmartArrows() const { return FSmartArrows; }
    void SetSmartArrows(bool v) { FSmartArrows = v; }
    bool MultiLine() const { return FMultiLine; }
    void SetMultiLine(bool v);
    bool IsCanceled() const { return canceled; }
    const QString& InitialText() const { return initialText; }
    // Commit the text even when it equals the loaded one.
    bool alwaysSetEditText = false;

    void PasteText() override;

    // Typing with completion from a pick list: the list attached (nil normally), the row last
    // matched and the 1-based start of the typed word inside the text.
    TPickListViewer* AvailData() const;
    int32_t PreferredPickListIndex() const { return FPreferredPickListIndex; }
    int32_t SearchWordPos() const { return FSearchWordPos; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class TGenericGrid;
    // The editor's own key handling; false when the key stays unhandled.
    void KeyDown(QKeyEvent* event);
    void CharPress(QKeyEvent* event);
    void PlaceAt(const QRect& Rect, bool Redraw);
    bool EditCanModify() const;
    // A typed character (or Backspace) completes the word from the attached list.
    void CompleteFromPickList(QChar Ch);
    // Takes the first row beginning with the upper-cased word, else the row where it occurs
    // earliest: its text, the word's start and the caret after the word; false when no row has it.
    bool TakePickListRow(const QString& Word);

    TGenericGrid* FGrid = nullptr;
    bool canceled = false;
    QString initialText;
    bool FSmartArrows = false;
    bool FProcessingKey = false;
    bool FMultiLine = false;
    QPointer<TPickListViewer> FAvailData;
    bool FSkipKeyEvents = false;
    int32_t FPreferredPickListIndex = -1;
    int32_t FSearchWordPos = 0;
    QMenu* menu_ = nullptr;
    QAction* miCut = nullptr;
    QAction* miCopy = nullptr;
    QAction* miPaste = nullptr;
};

}  // namespace kiv
