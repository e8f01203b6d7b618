// Documents that other modules build in code: a root constructor over a hidden document of its
// own, constructors over table cells, and the text, paragraph, picture, table and cell objects they
// hand out. Every object handed out holds a reference on its root, so the document lives until the
// last of them is released, whatever order the caller releases them in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "modules/pagora/model/dd_items.h"
#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/model/dd_text.h"
#include "rtl/intf/documents/document_intf.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace pagora {

// What a text style object restyles: a constructor's current text style, or one text item's.
class IDocumentStyleHandler : public kiv::IUnknown {
public:
    static constexpr kiv::GUID IID = kiv::MakeGuid("{8D0C7A51-3E2B-4F6D-9B18-5A7C4E0D2F93}");
    // 1.
    virtual int32_t GetStyleNo() = 0;
    // 2. A negative number raises the assertion.
    virtual void SetStyleNo(int32_t number) = 0;

protected:
    ~IDocumentStyleHandler() = default;
};

// The interface's alignment codes (0 left, 1 centre, 2 right, 3 justify; any other left) as the
// model's alignments.
int32_t AlignmentOfCode(int32_t code);

class TDocumentConstructorRoot;

class TDocumentConstructor : public kiv::TImplements<kiv::TInterfacedObject, IDocumentStyleHandler,
                                                     kiv::IDocumentConstructor> {
public:
    // A constructor over a cell's content of the root's document (the root is kept).
    TDocumentConstructor(TDocumentConstructorRoot* root, rt::TCustomRVData& data);

    // IDocumentStyleHandler: the current text style.
    int32_t GetStyleNo() override { return f_TextStyle; }
    void SetStyleNo(int32_t number) override;

    // IDocumentConstructor.
    void NewTextStyle(kiv::ComPtr<kiv::IDocumentTextStyle>& style) override;
    void NewParaStyle(kiv::ComPtr<kiv::IDocumentParaStyle>& style) override;
    void AddText(const std::string& text, kiv::ComPtr<kiv::IDocumentTextItem>& item) override;
    void AddPicture(const kiv::TGraphic* graphic, kiv::ComPtr<kiv::IDocumentPictureItem>& item) override;
    void AddTable(int32_t rows, int32_t cols, kiv::ComPtr<kiv::IDocumentTableItem>& table) override;
    void AddPageBreak() override { f_PageBreak = true; }
    void SaveToWriter(kiv::TTaggedWriter& writer) override;

    rt::TCustomRVData& Data() const { return *f_Data; }
    int32_t ParaStyleNo() const { return f_ParaStyle; }

protected:
    // The root's own: its document comes after the base.
    explicit TDocumentConstructor(kiv::IKivoraKernel* kernel);
    void Bind(rt::TCustomRVData& data, TDocumentStyle& style) {
        f_Data = &data;
        f_Style = &style;
    }
    ~TDocumentConstructor() override = default;

private:
    // The root every object of this document keeps alive.
    TDocumentConstructorRoot* Root();
    // Appends the item in the current paragraph style, continuing the last paragraph when it is in
    // the same style, and applies a pending page break.
    rt::TCustomRVItemInfo& Append(std::unique_ptr<rt::TCustomRVItemInfo> item);

    // The hidden document is the root's.
    kiv::ComPtr<kiv::IKivoraKernel> f_Kernel;
    rt::TCustomRVData* f_Data = nullptr;
    TDocumentStyle* f_Style = nullptr;
    int32_t f_TextStyle = 0;
    int32_t f_ParaStyle = 0;
    bool f_PageBreak = false;
    // A cell's constructor keeps its root; the root keeps none (it would never be freed).
    kiv::ComPtr<TDocumentConstructorRoot> f_Root;
};

// A new document of its own, without a window; the kernel is required.
class TDocumentConstructorRoot final : public TDocumentConstructor {
public:
    explicit TDocumentConstructorRoot(kiv::IKivoraKernel* kernel);
    TDocumentText& Document() { return *f_Core; }

protected:
    ~TDocumentConstructorRoot() override = default;

private:
    std::unique_ptr<TDocumentText> f_Core;
};

// The objects handed out, each holding its root.
class TDocumentTextStyleConstructor final : public kiv::TImplements<kiv::TInterfacedObject, kiv::IDocumentTextStyle> {
public:
    TDocumentTextStyleConstructor(TDocumentConstructorRoot* root, IDocumentStyleHandler* handler, rt::TRVStyle& style);
    void SetFont(const kiv::TFont* font, uint32_t backColor, kiv::TSuberScript script) override;

private:
    kiv::ComPtr<TDocumentConstructorRoot> f_Root;
    kiv::ComPtr<IDocumentStyleHandler> f_Handler;
    rt::TRVStyle& f_Style;
};

// One paragraph style, by its number: the sheet's styles move when others are appended.
class TDocumentParaStyleConstructor final : public kiv::TImplements<kiv::TInterfacedObject, kiv::IDocumentParaStyle> {
public:
    TDocumentParaStyleConstructor(TDocumentConstructorRoot* root, rt::TRVStyle& style, int32_t paraNo);
    void SetAlignment(int32_t code) override;
    void SetBackgroundColor(uint32_t color) override;

private:
    rt::TParaInfo& Para() const { return f_Style.ParaStyles[static_cast<size_t>(f_ParaNo)]; }

    kiv::ComPtr<TDocumentConstructorRoot> f_Root;
    rt::TRVStyle& f_Style;
    int32_t f_ParaNo;
};

class TDocumentTextItemConstructor final
    : public kiv::TImplements<kiv::TInterfacedObject, IDocumentStyleHandler, kiv::IDocumentTextItem> {
public:
    TDocumentTextItemConstructor(TDocumentConstructorRoot* root, rt::TCustomRVData& data, rt::TRVStyle& style,
                                 size_t itemNo);
    // IDocumentStyleHandler: the item's text style.
    int32_t GetStyleNo() override { return Item().StyleNo; }
    void SetStyleNo(int32_t number) override;
    void SetText(const std::string& text) override { Item().SetText(text); }
    void GetTextStyle(kiv::ComPtr<kiv::IDocumentTextStyle>& style) override;

private:
    rt::TCustomRVItemInfo& Item() const { return f_Data.Item(f_ItemNo); }

    kiv::ComPtr<TDocumentConstructorRoot> f_Root;
    rt::TCustomRVData& f_Data;
    rt::TRVStyle& f_Style;
    size_t f_ItemNo;
};

class TDocumentPictureItemConstructor final
    : public kiv::TImplements<kiv::TInterfacedObject, kiv::IDocumentPictureItem> {
public:
    TDocumentPictureItemConstructor(TDocumentConstructorRoot* root, TDocumentPictureItem* picture);
    void SetGraphic(const kiv::TGraphic* graphic) override;
    void SetSize(double width, double height) override;

private:
    kiv::ComPtr<TDocumentConstructorRoot> f_Root;
    TDocumentPictureItem* f_Picture;
};

class TDocumentTableItemConstructor final : public kiv::TImplements<kiv::TInterfacedObject, kiv::IDocumentTableItem> {
public:
    TDocumentTableItemConstructor(TDocumentConstructorRoot* root, kiv::IKivoraKernel* kernel, TDocumentTable* table);
    int32_t RowCount() override { return static_cast<int32_t>(f_Table->RowCount()); }
    int32_t ColCount() override { return static_cast<int32_t>(f_Table->ColCount()); }
    void GetCell(int32_t row, int32_t col, kiv::ComPtr<kiv::IDocumentTableCell>& cell) override;
    int32_t AddRows(int32_t count) override;
    int32_t AddCols(int32_t count) override;
    void SetVisibleBorders(bool left, bool top, bool right, bool bottom) override;
    void SetBorderColor(uint32_t color) override { f_Table->CellBorderColor = color; }
    void SetBorderWidth(int32_t width) override { f_Table->BorderWidth = width; }
    void SetAlignment(int32_t code) override;

private:
    kiv::ComPtr<TDocumentConstructorRoot> f_Root;
    kiv::ComPtr<kiv::IKivoraKernel> f_Kernel;
    TDocumentTable* f_Table;
};

// A cell by its position: a later merge may free the cell that stood there, and the object then
// finds none and changes nothing.
class TDocumentTableCellConstructor final : public kiv::TImplements<kiv::TInterfacedObject, kiv::IDocumentTableCell> {
public:
    TDocumentTableCellConstructor(TDocumentConstructorRoot* root, kiv::IKivoraKernel* kernel, TDocumentTable* table,
                                  size_t row, size_t col);
    void GetContent(kiv::ComPtr<kiv::IDocumentConstructor>& content) override;
    void SetSpan(int32_t colSpan, int32_t rowSpan) override;
    void SetVisibleBorders(bool left, bool top, bool right, bool bottom) override;
    void SetBorderColor(uint32_t color) override;
    void SetSize(double width, double height) override;
    void SetColor(uint32_t color) override;

private:
    rt::TRVTableCellData* Cell() const { return f_Table->Cell(f_Row, f_Col); }

    kiv::ComPtr<TDocumentConstructorRoot> f_Root;
    kiv::ComPtr<kiv::IKivoraKernel> f_Kernel;
    TDocumentTable* f_Table;
    size_t f_Row;
    size_t f_Col;
};

// A new document for another module to build, the kernel's component "document_constructor";
// the kernel is required.
kiv::ComPtr<kiv::IDocumentConstructor> CreateDocumentConstructor(kiv::IKivoraKernel* kernel);

}  // namespace pagora
