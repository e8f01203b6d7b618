/*
 * Builds a document in memory through interface objects and writes it out with its style sheet.
 * The root constructor holds the document; constructors for table cells point at the cell's item
 * list but share the root's style sheet and kernel. Text, pictures and tables go through Append,
 * which stamps the current paragraph style, so a style has to be chosen before the content it
 * applies to. Adding content hands back a small object that edits the new item in place. Text
 * style objects report the style number they settle on to a handler, which is either a constructor
 * or a single text item.
 */
#include "modules/pagora/model/document_constructor.h"

#include "modules/pagora/model/dd_style.h"
#include "rtl/tools/errors/Bugs.h"

namespace pagora {

namespace {

// The picture keeps a copy: the caller's graphic stays the caller's.
void LoadGraphic(TDocumentPictureItem& picture, const kiv::TGraphic& graphic) {
    const kiv::TByteDynArray bytes = graphic.SaveToBytes();
    picture.LoadFromBytes(bytes);
}

// The empty line a new document or cell starts with.
bool IsStartingEmptyLine(const rt::TCustomRVData& data) {
    // Exactly one item, of a text style (numbers from 0 up), with no text and starting its own
    // paragraph. A lone picture or table, or a line with text, does not match and is kept by
    // AddText.
    if (data.ItemCount() != 1) return false;
    const rt::TCustomRVItemInfo& item = data.Item(0);
    return item.StyleNo >= 0 && item.Text().empty() && !item.SameAsPrev;
}

}  // namespace

// Codes 1, 2 and 3 are centre, right and justify; 0 and unknown codes fall back to left, so no
// input is rejected.
int32_t AlignmentOfCode(int32_t code) {
    switch (code) {
        case 1: return rt::rvaCenter;
        case 2: return rt::rvaRight;
        case 3: return rt::rvaJustify;
        default: return rt::rvaLeft;
    }
}

// --- TDocumentConstructor

TDocumentConstructor::TDocumentConstructor(kiv::IKivoraKernel* kernel) : f_Kernel(kernel) {}

// The initializer tests root because it runs before the assertion in the body. The style sheet is
// the document's, not the cell's, so style numbers mean the same in a cell as in the main text.
TDocumentConstructor::TDocumentConstructor(TDocumentConstructorRoot* root, rt::TCustomRVData& data)
    : f_Kernel(root ? root->f_Kernel : nullptr), f_Data(&data), f_Root(root) {
    KIV_ASSERT(root);
    f_Style = &root->Document().Style();
}

// An empty f_Root marks the root itself, which makes the static cast valid; a constructor made for
// a cell has f_Root set and takes the first branch.
TDocumentConstructorRoot* TDocumentConstructor::Root() {
    return f_Root ? f_Root.Get() : static_cast<TDocumentConstructorRoot*>(this);
}

void TDocumentConstructor::SetStyleNo(int32_t number) {
    KIV_ASSERT(number >= 0);
    f_TextStyle = number;
}

// This constructor is the handler: the number chosen by SetFont on the returned object becomes the
// current style for later AddText calls, while texts already added keep theirs.
void TDocumentConstructor::NewTextStyle(kiv::ComPtr<kiv::IDocumentTextStyle>& style) {
    style = kiv::ComPtr<kiv::IDocumentTextStyle>(new TDocumentTextStyleConstructor(Root(), this, *f_Style));
}

// A new entry is appended even when an equal one exists, because Append tells paragraphs apart by
// their style number. With 3 styles in the sheet the new one is number 3, and the next item,
// following one with another number, starts a new paragraph.
void TDocumentConstructor::NewParaStyle(kiv::ComPtr<kiv::IDocumentParaStyle>& style) {
    f_Style->ParaStyles.emplace_back();
    f_ParaStyle = static_cast<int32_t>(f_Style->ParaStyles.size()) - 1;
    style = kiv::ComPtr<kiv::IDocumentParaStyle>(new TDocumentParaStyleConstructor(Root(), *f_Style, f_ParaStyle));
}

rt::TCustomRVItemInfo& TDocumentConstructor::Append(std::unique_ptr<rt::TCustomRVItemInfo> item) {
    item->ParaNo = f_ParaStyle;
    const size_t count = f_Data->ItemCount();
    // An item continues the paragraph when the item before it has the same paragraph style number.
    // With f_ParaStyle at 2, an item after one of number 2 joins its line, and an item after one
    // of number 1 starts a paragraph. The first item in a list starts one too, so the test must
    // come before the item is added.
    item->SameAsPrev = count > 0 && f_Data->Item(count - 1).ParaNo == f_ParaStyle;
    rt::TCustomRVItemInfo& added = f_Data->AddItem(std::move(item));
    // A pending page break is used up by the first item added after it, whatever its kind.
    if (f_PageBreak) {
        added.PageBreakBefore = true;
        f_PageBreak = false;
    }
    return added;
}

void TDocumentConstructor::AddText(const std::string& text, kiv::ComPtr<kiv::IDocumentTextItem>& item) {
    // The placeholder line goes first; otherwise the document would open with an empty paragraph
    // above the text. Clearing before Append also makes the new text the first item, with
    // SameAsPrev false.
    if (IsStartingEmptyLine(*f_Data)) f_Data->Clear();
    auto textItem = std::make_unique<TDocumentTextItem>(f_Data);
    textItem->SetText(text);
    textItem->StyleNo = f_TextStyle;
    Append(std::move(textItem));
    item = kiv::ComPtr<kiv::IDocumentTextItem>(
        new TDocumentTextItemConstructor(Root(), *f_Data, *f_Style, f_Data->ItemCount() - 1));
}

void TDocumentConstructor::AddPicture(const kiv::TGraphic* graphic, kiv::ComPtr<kiv::IDocumentPictureItem>& item) {
    KIV_ASSERT(graphic);
    auto picture = std::make_unique<TDocumentPictureItem>(*f_Data);
    picture->Init(f_Kernel.Get(), &Root()->Document());
    LoadGraphic(*picture, *graphic);
    // Append takes over the pointer, so the handed-out object is built on the reference it
    // returns. The picture is initialised and loaded before it joins the list.
    auto& added = static_cast<TDocumentPictureItem&>(Append(std::move(picture)));
    item = kiv::ComPtr<kiv::IDocumentPictureItem>(new TDocumentPictureItemConstructor(Root(), &added));
}

void TDocumentConstructor::AddTable(int32_t rows, int32_t cols, kiv::ComPtr<kiv::IDocumentTableItem>& table) {
    // The signs are checked before the casts below, since a negative count would turn into a huge
    // size_t.
    KIV_ASSERT(rows > 0 && cols > 0);
    KIV_ASSERT(static_cast<size_t>(rows) <= kMaxTableRows && static_cast<size_t>(cols) <= kMaxTableCols);
    auto made = std::make_unique<TDocumentTable>(f_Data);
    made->InitCustomTable(f_Kernel.Get(), &Root()->Document(), false);
    made->SetRowCount(static_cast<size_t>(rows));
    made->SetColCount(static_cast<size_t>(cols));
    auto& added = static_cast<TDocumentTable&>(Append(std::move(made)));
    table = kiv::ComPtr<kiv::IDocumentTableItem>(new TDocumentTableItemConstructor(Root(), f_Kernel.Get(), &added));
}

// For a cell's constructor this writes that cell's items together with the style sheet of the
// whole document.
void TDocumentConstructor::SaveToWriter(kiv::TTaggedWriter& writer) { SaveDocumentData(writer, *f_Style, *f_Data); }

TDocumentConstructorRoot::TDocumentConstructorRoot(kiv::IKivoraKernel* kernel)
    : TDocumentConstructor(kernel), f_Core(std::make_unique<TDocumentText>(kernel)) {
    KIV_ASSERT(kernel);
    // The base class is constructed before f_Core exists, so its list and style sheet can be set
    // only here.
    Bind(f_Core->Items(), f_Core->Style());
}

kiv::ComPtr<kiv::IDocumentConstructor> CreateDocumentConstructor(kiv::IKivoraKernel* kernel) {
    return kiv::ComPtr<kiv::IDocumentConstructor>(new TDocumentConstructorRoot(kernel));
}

// --- the objects handed out

TDocumentTextStyleConstructor::TDocumentTextStyleConstructor(TDocumentConstructorRoot* root,
                                                             IDocumentStyleHandler* handler, rt::TRVStyle& style)
    : f_Root(root), f_Handler(handler), f_Style(style) {
    KIV_ASSERT(root && handler);
}

// Starts from a copy of the handler's current style, so whatever the font, back colour and script
// don't cover is carried over; a number outside the sheet starts from a default style. An equal
// style is reused, else one is added: with 4 styles and no match the new one gets number 4.
// Without a font nothing changes.
void TDocumentTextStyleConstructor::SetFont(const kiv::TFont* font, uint32_t backColor, kiv::TSuberScript script) {
    if (!font) return;
    const int32_t current = f_Handler->GetStyleNo();
    rt::TFontInfo wanted = current >= 0 && static_cast<size_t>(current) < f_Style.TextStyles.size()
                               ? f_Style.TextStyles[static_cast<size_t>(current)]
                               : rt::TFontInfo{};
    wanted.SetFont(*font);
    wanted.BackColor = backColor;
    wanted.SubSuperScriptType = static_cast<int32_t>(script);
    int32_t found = f_Style.FindSuchStyle(0, wanted);
    if (found < 0) {
        f_Style.TextStyles.push_back(wanted);
        found = static_cast<int32_t>(f_Style.TextStyles.size()) - 1;
    }
    f_Handler->SetStyleNo(found);
}

TDocumentParaStyleConstructor::TDocumentParaStyleConstructor(TDocumentConstructorRoot* root, rt::TRVStyle& style,
                                                             int32_t paraNo)
    : f_Root(root), f_Style(style), f_ParaNo(paraNo) {
    KIV_ASSERT(root && paraNo >= 0 && static_cast<size_t>(paraNo) < style.ParaStyles.size());
}

void TDocumentParaStyleConstructor::SetAlignment(int32_t code) { Para().Alignment = AlignmentOfCode(code); }

void TDocumentParaStyleConstructor::SetBackgroundColor(uint32_t color) { Para().BackgroundColor = color; }

// The item is held as a list and an index, so the object names the right item only while nothing
// before it in the list is inserted or removed.
TDocumentTextItemConstructor::TDocumentTextItemConstructor(TDocumentConstructorRoot* root, rt::TCustomRVData& data,
                                                           rt::TRVStyle& style, size_t itemNo)
    : f_Root(root), f_Data(data), f_Style(style), f_ItemNo(itemNo) {
    KIV_ASSERT(root && itemNo < data.ItemCount());
}

void TDocumentTextItemConstructor::SetStyleNo(int32_t number) {
    KIV_ASSERT(number >= 0);
    Item().StyleNo = number;
}

// Here the text item is the handler, so a font set through the returned object restyles this item
// alone and leaves the constructor's current style as it was.
void TDocumentTextItemConstructor::GetTextStyle(kiv::ComPtr<kiv::IDocumentTextStyle>& style) {
    style = kiv::ComPtr<kiv::IDocumentTextStyle>(new TDocumentTextStyleConstructor(f_Root.Get(), this, f_Style));
}

TDocumentPictureItemConstructor::TDocumentPictureItemConstructor(TDocumentConstructorRoot* root,
                                                                 TDocumentPictureItem* picture)
    : f_Root(root), f_Picture(picture) {
    KIV_ASSERT(root && picture);
}

void TDocumentPictureItemConstructor::SetGraphic(const kiv::TGraphic* graphic) {
    KIV_ASSERT(graphic);
    LoadGraphic(*f_Picture, *graphic);
}

// Both sides as given: a caller that gives both keeps no proportions.
void TDocumentPictureItemConstructor::SetSize(double width, double height) {
    f_Picture->SetSaveProp(false);
    // Sizes arrive in millimetres and are stored in pixels.
    f_Picture->SetExtraIntProperty(rt::rvepImageWidth, MillimetresToPixels(width));
    f_Picture->SetExtraIntProperty(rt::rvepImageHeight, MillimetresToPixels(height));
}

TDocumentTableItemConstructor::TDocumentTableItemConstructor(TDocumentConstructorRoot* root,
                                                             kiv::IKivoraKernel* kernel, TDocumentTable* table)
    : f_Root(root), f_Kernel(kernel), f_Table(table) {
    KIV_ASSERT(root && kernel && table);
}

// The result is cleared first, so a position outside the table, or one without a cell of its own,
// gives null. Negative numbers are ruled out before the casts to size_t.
void TDocumentTableItemConstructor::GetCell(int32_t row, int32_t col, kiv::ComPtr<kiv::IDocumentTableCell>& cell) {
    cell = nullptr;
    if (row < 0 || col < 0 || static_cast<size_t>(row) >= f_Table->RowCount() ||
        static_cast<size_t>(col) >= f_Table->ColCount() || !f_Table->Cell(static_cast<size_t>(row), static_cast<size_t>(col)))
        return;
    cell = kiv::ComPtr<kiv::IDocumentTableCell>(new TDocumentTableCellConstructor(
        f_Root.Get(), f_Kernel.Get(), f_Table, static_cast<size_t>(row), static_cast<size_t>(col)));
}

// Rows are inserted after the last one: with 3 rows and a count of 2 the call is made at index 3
// with 2 as the last row's index. A count of 0 or less, or one that would pass kMaxTableRows,
// changes nothing. The row count is returned either way, so a caller learns of a refusal by
// comparing it.
int32_t TDocumentTableItemConstructor::AddRows(int32_t count) {
    if (count > 0 && f_Table->RowCount() + static_cast<size_t>(count) <= kMaxTableRows) {
        const int rows = static_cast<int>(f_Table->RowCount());
        f_Table->InsertRows(rows, count, rows - 1, false);
    }
    return RowCount();
}

// Follows the same rules as AddRows, with kMaxTableCols as the limit.
int32_t TDocumentTableItemConstructor::AddCols(int32_t count) {
    if (count > 0 && f_Table->ColCount() + static_cast<size_t>(count) <= kMaxTableCols) {
        const int cols = static_cast<int>(f_Table->ColCount());
        f_Table->InsertCols(cols, count, cols - 1, false);
    }
    return ColCount();
}

void TDocumentTableItemConstructor::SetVisibleBorders(bool left, bool top, bool right, bool bottom) {
    f_Table->VisibleBorders = {left, top, right, bottom};
}

void TDocumentTableItemConstructor::SetAlignment(int32_t code) {
    rt::TRVStyle* style = f_Table->RVData()->Style();
    if (style && !style->ParaStyles.empty()) style->ParaStyles[0].Alignment = AlignmentOfCode(code);
}

TDocumentTableCellConstructor::TDocumentTableCellConstructor(TDocumentConstructorRoot* root,
                                                             kiv::IKivoraKernel* kernel, TDocumentTable* table,
                                                             size_t row, size_t col)
    : f_Root(root), f_Kernel(kernel), f_Table(table), f_Row(row), f_Col(col) {
    KIV_ASSERT(root && kernel && table && table->Cell(row, col));
}

// Each call makes a new constructor over the same cell, so content adds up in the cell, but the
// current styles and a pending page break are not carried from one call's object to the next.
void TDocumentTableCellConstructor::GetContent(kiv::ComPtr<kiv::IDocumentConstructor>& content) {
    content = nullptr;
    if (rt::TRVTableCellData* cell = Cell())
        content = kiv::ComPtr<kiv::IDocumentConstructor>(new TDocumentConstructor(f_Root.Get(), *cell));
}

// An earlier span is undone before the new one is merged, so a second call replaces the first
// instead of building on it. The unmerge works on the table's selection, which is why the cell is
// selected first and the selection dropped afterwards.
void TDocumentTableCellConstructor::SetSpan(int32_t colSpan, int32_t rowSpan) {
    if (!Cell()) return;
    const int row = static_cast<int>(f_Row), col = static_cast<int>(f_Col);
    f_Table->Select(row, col, 0, 0);
    f_Table->UnmergeSelectedCells(true, true);
    f_Table->Deselect();
    f_Table->MergeCells(row, col, colSpan, rowSpan, true);
}

void TDocumentTableCellConstructor::SetVisibleBorders(bool left, bool top, bool right, bool bottom) {
    if (rt::TRVTableCellData* cell = Cell()) cell->VisibleBorders = {left, top, right, bottom};
}

void TDocumentTableCellConstructor::SetBorderColor(uint32_t color) {
    if (rt::TRVTableCellData* cell = Cell()) cell->BorderColor = color;
}

// The cell is looked up again on use, here and in the other setters, because one that was there
// when this object was made can be missing later; the call then does nothing.
void TDocumentTableCellConstructor::SetSize(double width, double height) {
    if (rt::TRVTableCellData* cell = Cell()) {
        cell->BestWidth = MillimetresToPixels(width);
        cell->BestHeight = MillimetresToPixels(height);
    }
}

void TDocumentTableCellConstructor::SetColor(uint32_t color) {
    if (rt::TRVTableCellData* cell = Cell()) cell->Color = color;
}

}  // namespace pagora
