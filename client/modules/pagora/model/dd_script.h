// The document objects that client scripts see: a document (or the content of one table cell), a
// table and a cell. A stand-alone script document owns its document; a table, a cell and a
// cell's content keep the object they came from, so a script object never outlives its document.
// An object whose table left the document (the document was cleared or reloaded) raises
// "Таблица больше не принадлежит документу" instead of touching it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/model/dd_text.h"
#include "rtl/intf/design/reflection_intf.h"
#include "rtl/intf/documents/document_intf.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/script/velmora_intf.h"

namespace pagora::script {

class TDocConstructor;

// What a script object tells the module of itself: the document object behind it.
class IDocConstructor : public kiv::IUnknown {
public:
    static constexpr kiv::GUID IID = kiv::MakeGuid("{3C5E9A07-6B21-4D8F-A1E4-92D7C0B5F316}");
    virtual TDocConstructor* GetDocConstructor() noexcept = 0;

protected:
    ~IDocConstructor() = default;
};

// A script object of the module: it keeps the kernel.
class TSuperClass : public kiv::TJsGcObject {
public:
    // The kernel is required.
    explicit TSuperClass(kiv::IKivoraKernel* kernel);
    kiv::IKivoraKernel* Kernel() const { return FKernel.Get(); }

protected:
    ~TSuperClass() override = default;

private:
    kiv::ComPtr<kiv::IKivoraKernel> FKernel;
};

// The script document's own data: a document without a window, whose parameter items ask it for
// the parameters of its datamodel.
class TDocRVData final : public TDocumentText {
public:
    using TDocumentText::TDocumentText;

    bool IsScriptDocument() const override { return true; }
    // The parameter of that id as the datamodel's parameter list stores it; empty without one.
    std::vector<uint8_t> StoreDatamodelParam(int32_t fieldId) override;
    // Merges the parameters of a stored description into the datamodel's list: those without an
    // equal are added (a name already used is cleared, a taken id renumbered); afterwards every
    // parameter whose id is 0 or repeats an earlier one gets a new id, the caption "Параметр " and
    // that id and no name. The id the item with oldFieldId is to use; 0 without a datamodel or list.
    int32_t LoadDatamodelTextParam(int32_t oldFieldId, std::span<const uint8_t> description) override;
};

class TDocConstructor : public kiv::TImplements<TSuperClass, kiv::IReflectionProvider, IDocConstructor> {
public:
    // Over a document's items or over a cell of one of its tables; owner (may be nil) is kept alive
    // as long as this object, and table (nil for a document's items) is the table whose cell this is.
    TDocConstructor(kiv::IKivoraKernel* kernel, TDocumentText& document, rt::TCustomRVData& data,
                    kiv::IUnknown* owner = nullptr, const rt::TCustomRVItemInfo* table = nullptr);

    TDocConstructor* GetDocConstructor() noexcept override { return this; }
    // IReflectionProvider: "DocumentConstructor" and its members for completion.
    void GetName(std::string& name) override { name = "DocumentConstructor"; }
    void GetFields(kiv::IReflectionConsumer* consumer) override;

    TDocumentText& Document() const { return FDocument; }
    rt::TCustomRVData& Data() const { return FData; }
    bool BlobContainsText() const { return FDocument.BlobContainsText(); }
    int32_t StyleNo() const { return FStyleNo; }
    // The current text style, taken as it is; a number outside the sheet raises.
    void SetStyleNo(int32_t style);
    int32_t ParaNo() const { return FParaNo; }
    bool Modified() const { return FModified; }
    void SetModified() { FModified = true; }

    // The stored bytes of the content; an empty content gives none.
    std::vector<uint8_t> SaveDocument();
    // Replaces the content with a stored document or text in that code page.
    void LoadRawData(std::span<const uint8_t> data, TDocumentCodePage codePage, bool isRawData);
    // Replaces the content with imported text; the RTF reader's error code, 0 for plain text.
    int LoadTextData(std::string_view text);
    void LoadDatamodel(kiv::IDesignDatamodel* datamodel) { FDocument.LoadDatamodel(datamodel); }
    void SaveDatamodel() { FDocument.SaveDatamodel(); }
    int32_t LoadDatamodelTextParam(int32_t oldFieldId, std::span<const uint8_t> description) {
        return FDocument.LoadDatamodelTextParam(oldFieldId, description);
    }
    std::vector<uint8_t> StoreDatamodelParam(int32_t fieldId) { return FDocument.StoreDatamodelParam(fieldId); }
    // Each checkpoint in order with its tag as id and its name, or the first text from its item on;
    // the visitor answers false to stop.
    void EnumAnchors(const std::function<bool(const kiv::TAnchor&)>& visitor) const;
    // The content as plain text: paragraphs on lines of their own, tabs as tabs.
    std::string PlainText() const;

    // The rules scripts build by.
    void AddTextRule(std::string_view text);
    void NewParagraphRule(int32_t align, bool affectCurrentItem, int32_t lineSpacing);
    // The source's items copied after this content's, their styles found or added in this sheet
    // (with suppressStyles the current ones).
    void AppendRule(const rt::TRVStyle& sourceStyle, rt::TCustomRVData& source, bool suppressStyles);
    void SetTextProperty(const std::function<void(rt::TFontInfo&)>& change);
    void SetParagraphAlign(int32_t align);
    const rt::TFontInfo& CurrentFont() const;

    // Adds an item as every script addition does: in the current styles, continuing the last
    // paragraph when that is in the current paragraph style.
    rt::TCustomRVItemInfo& AddItemRule(std::unique_ptr<rt::TCustomRVItemInfo> item);
    // Raises when the table this content belongs to left the document.
    void CheckAlive() const;

protected:
    ~TDocConstructor() override = default;
    const std::vector<kiv::TPublishedMethod>& PublishedMethods() const override;
    void ResolveOwnProp(const std::string& name, kiv::TResovleInfo& info) override;
    void GetOwnPropValue(int32_t index, kiv::TJavaScriptVar& value) override;
    void SetOwnPropValue(int32_t index, const kiv::TJavaScriptVar& value) override;

private:
    void Sync();
    bool WholeDocument() const { return &FData == &FDocument.Items(); }

    TDocumentText& FDocument;
    rt::TCustomRVData& FData;
    int32_t FStyleNo = 0;
    int32_t FParaNo = 0;
    bool FModified = false;
    kiv::ComPtr<kiv::IUnknown> FOwner;
    std::weak_ptr<const void> FTableAlive;
    bool FInTable;
};

// A stand-alone script document: its own style sheet and windowless data.
class TDocumentConstructor final : public TDocConstructor {
public:
    explicit TDocumentConstructor(kiv::IKivoraKernel* kernel);

private:
    // The data is made before the base, which only keeps references to it.
    TDocumentConstructor(kiv::IKivoraKernel* kernel, std::unique_ptr<TDocRVData> data);
    std::unique_ptr<TDocRVData> FOwnData;
};

class TTableCell;

class TTableConstructor final : public TSuperClass {
public:
    // owner: the document object the table is in (kept).
    TTableConstructor(kiv::IKivoraKernel* kernel, TDocConstructor* owner, TDocumentTable* table);
    TDocumentTable& Table() const;
    TDocConstructor& Owner() const { return *FOwner; }

protected:
    const std::vector<kiv::TPublishedMethod>& PublishedMethods() const override;
    void ResolveOwnProp(const std::string& name, kiv::TResovleInfo& info) override;
    void GetOwnPropValue(int32_t index, kiv::TJavaScriptVar& value) override;
    void SetOwnPropValue(int32_t index, const kiv::TJavaScriptVar& value) override;

private:
    friend class TTableCell;
    kiv::ComPtr<TDocConstructor> FOwner;
    TDocumentTable* FTable;
    std::weak_ptr<const void> FAlive;
    size_t FCols;
    std::vector<kiv::ComPtr<TTableCell>> FCells;
};

class TTableCell final : public TSuperClass {
public:
    TTableCell(kiv::IKivoraKernel* kernel, TTableConstructor* table, size_t row, size_t col);
    // The constructor over the cell's content, made on first use.
    TDocConstructor& Constructor();
    rt::TRVTableCellData& Cell() const;

protected:
    const std::vector<kiv::TPublishedMethod>& PublishedMethods() const override;
    void ResolveOwnProp(const std::string& name, kiv::TResovleInfo& info) override;
    void GetOwnPropValue(int32_t index, kiv::TJavaScriptVar& value) override;
    void SetOwnPropValue(int32_t index, const kiv::TJavaScriptVar& value) override;

private:
    kiv::ComPtr<TTableConstructor> FTable;
    size_t FRow;
    size_t FCol;
    kiv::ComPtr<TDocConstructor> FConstructor;
};

// A host object as a script value.
kiv::TJavaScriptVar ScriptObjectVar(kiv::TJsGcObject* object);

// "50%" for a negative (percent) size, the number itself otherwise; and back: an empty text
// changes nothing (false), "N%" is -N.
std::string CellSizeText(int32_t size);
bool CellSizeOfText(const std::string& text, int32_t& size);

}  // namespace pagora::script
