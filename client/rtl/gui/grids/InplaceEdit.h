// The one editor a grid places over its current cell: a numeric-capable edit loaded from the grid,
// committed back to it or cancelled, which hands the navigation keys back to the grid, can show a
// cell's text read-only for selecting, and pastes without trailing line breaks.
#pragma once

#include <QPointer>
#include <QString>

#include "rtl/gui/inputs/NumEdit.h"
#include "rtl/intf/kernel/core_intf.h"

class QMenu;
class QAction;

namespace kiv {

class TGenericGrid;
class TPickListViewer;

class TInplaceEdit : public TNumEdit, public ISpecSymsInserter {
    Q_OBJECT

public:
    explicit TInplaceEdit(QWidget* AOwner = nullptr);
    ~TInplaceEdit() override;

    // The widget's life is Qt's: references do not own it.
    HRESULT QueryInterface(const GUID& iid, void** obj) noexcept override;
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    // ISpecSymsInserter: ch goes in at the caret, before the selection's start.
    void InsertSpecSymbol(char16_t ch) override;
    QObject* GetControl() override { return this; }
    // Adds "Вставить специальный символ" to the editor's menu (once); it opens the window of the
    // special symbols of the grid's kernel.
    void AddSpecSymMenuItem();
    QAction* SpecSymsMenuItem() const { return miSpecSyms; }
    QMenu* Menu() const { return menu_; }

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
    void focusInEvent(QFocusEvent* event) override;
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
    QAction* miSpecSyms = nullptr;
    // The special-symbols window of the grid's kernel, asked for once; nil without one.
    ISpecSymsFormShower* SpecSymsFormShower();
    ComPtr<ISpecSymsFormShower> f_specSymsFormShower;
    bool specSymsAsked_ = false;
    // Leaving the editor unregisters it from the window, except while the window is being opened.
    bool deleteInserter = true;
};

}  // namespace kiv
