// A document: its item list and style sheet, saved as and read from the stored document bytes,
// and text imported into it. The parameter datamodel it was saved with is kept as opaque bytes
// and handed to a datamodel once one is attached.
//
// The document's text items, and what they carry: a text item may carry a link (a hyperlink to a
// node, to an anchor or to an outside address, or a scheme link to a marked place on a scheme),
// which stores the item with it; a parameter item is a label standing for a parameter of the
// document's datamodel. Items count references without being freed by a release (their list owns
// them); a link object is shared by the text items that carry it and lives as long as they do.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "modules/pagora/model/dd_intf.h"
#include "modules/pagora/model/dd_style.h"
#include "modules/pagora/model/dd_types.h"
#include "modules/pagora/rt/RVData.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace pagora {

class TDocumentText;

// The lines of a text cut at CR, LF or CR LF; a break at the very end gives an empty last line.
std::vector<std::string_view> SplitTextLines(std::string_view text);

// Writes the stored document of an item list in that sheet: the signature, the styles the list
// uses and the body. A list with nothing to store leaves the writer reset (empty); false then.
bool SaveDocumentData(kiv::TTaggedWriter& writer, const TDocumentStyle& style, rt::TCustomRVData& items);

class TDocumentText {
public:
    explicit TDocumentText(kiv::IKivoraKernel* kernel = nullptr);
    TDocumentText(const TDocumentText&) = delete;
    TDocumentText& operator=(const TDocumentText&) = delete;

    kiv::IKivoraKernel* Kernel() const { return kernel_; }
    rt::TCustomRVData& Items() { return items_; }
    const rt::TCustomRVData& Items() const { return items_; }
    TDocumentStyle& Style() { return style_; }
    const TDocumentStyle& Style() const { return style_; }

    // Whether an editor shows the document: only then does it keep and write its datamodel
    // section. The editor sets it.
    bool HasEditor() const { return hasEditor_; }
    void SetHasEditor(bool hasEditor) { hasEditor_ = hasEditor; }

    // The last raw data loaded was text rather than a document.
    bool BlobContainsText() const { return blobContainsText_; }

    // Writes the stored document; an empty document writes nothing at all (the writer is reset).
    void SaveDocument(kiv::TTaggedWriter& writer);
    // Replaces the document with the bytes: a stored document, or text in that code page (UTF-8
    // read as it is, invalid sequences as U+FFFD). A malformed document raises EDocumentFormat
    // and leaves the document empty.
    void LoadRawData(std::span<const uint8_t> data, TDocumentCodePage codePage, bool isRawData);
    // Reads the sections of a stored document from the reader into the cleared document; as
    // LoadRawData on failure.
    void LoadDocument(kiv::TTaggedReader& reader);
    // Replaces the document with imported text (UTF-8): RTF when it looks like RTF, else plain
    // text. RTF is read as the bytes of a file (its characters in Windows-1251), its items made
    // the document's own; the RTF reader's error code (the document keeps what was read before
    // the fault), 0 for plain text.
    int LoadTextData(std::string_view text);

    // Attaches the datamodel, which loads itself from the kept bytes when there are any.
    void LoadDatamodel(kiv::IDesignDatamodel* datamodel);
    // Takes the attached datamodel's stored form as the kept bytes.
    void SaveDatamodel();
    // Forgets the datamodel and its bytes.
    void ClearDatamodelDependences();
    const std::vector<uint8_t>& DatamodelData() const { return datamodelData_; }
    kiv::IDesignDatamodel* Datamodel() const { return datamodel_.Get(); }

    // The styles text is added in: the paragraph of the last item, the style of the last text item.
    int32_t CurrentTextStyle() const { return curTextStyle_; }
    int32_t CurrentParaStyle() const { return curParaStyle_; }

    // A parameter of the document's datamodel as it travels with a copied parameter item: its
    // description as a tagged stream, empty when the document keeps no parameter of that id. A
    // plain document keeps none; a script document answers from its datamodel.
    virtual std::vector<uint8_t> StoreDatamodelParam(int32_t fieldId);
    // Merges a pasted parameter's description into the document's datamodel: the id the item that
    // had oldFieldId is to use there, 0 when the document took nothing (a plain document takes
    // nothing).
    virtual int32_t LoadDatamodelTextParam(int32_t oldFieldId, std::span<const uint8_t> description);
    // Whether the document is a script document (one with a parameter datamodel of its own).
    virtual bool IsScriptDocument() const { return false; }
    virtual ~TDocumentText() = default;

private:
    void Clear();
    void ReadSections(kiv::TTaggedReader& reader, std::string_view& section);
    void SyncCurrentStyles();
    void ImportPlainText(std::string_view text);
    void NewParagraph();
    void AddItem(std::unique_ptr<rt::TCustomRVItemInfo> item);

    kiv::IKivoraKernel* kernel_;
    TDocumentStyle style_;
    rt::TCustomRVData items_;
    bool hasEditor_ = false;
    bool blobContainsText_ = false;
    kiv::ComPtr<kiv::IDesignDatamodel> datamodel_;
    std::vector<uint8_t> datamodelData_;
    bool wasDatamodelLoaded_ = false;
    int32_t curTextStyle_ = 0;
    int32_t curParaStyle_ = 0;
};

// The record of a node the metadata tree gives, as a link keeps it: the node's id and type, and the
// link's text.
struct TLinkTarget {
    double NodeID = 0;
    int32_t NodeTypeID = 0;
    std::string Text;
};

// A hyperlink: to the document itself (node id 0), to an outside address (node id -1) or to a node
// of the metadata tree (a positive id), with the node command following it runs and the anchor it
// leads to.
class TDocumentHyperLinkItem : public kiv::TImplements<kiv::TInterfacedObject, kiv::IMenuCustomizer, kiv::IInspectable,
                                                      IDocumentHyperLinkItem, IDocumentItem> {
public:
    // The link to that node (0: the document itself) in the document; a text, when given, becomes
    // the link's text.
    TDocumentHyperLinkItem(kiv::IKivoraKernel* kernel, TDocumentText* document, double nodeId,
                           const std::string& text = {});

    // The target node: anchor -1, no outside address, command 1; 0 the document itself, a negative
    // id an outside address, a positive one a node whose record (and name, the link's text) is read
    // from the tree. A node the tree cannot read keeps its id and the text the link had.
    double HelpNode() const { return f_NodeInfo.NodeID; }
    void SetHelpNode(double id);
    int32_t NodeAction() const { return f_ComandId; }
    void SetNodeAction(int32_t command) { f_ComandId = command; }
    // Any anchor but -1 clears the outside address.
    int32_t Anchor() const { return f_Anchor; }
    void SetAnchor(int32_t anchor);
    // The target cleared but for its text; anchor -1, command 1; a non-empty address makes the
    // link an outside one, an empty one a link to the document itself.
    const std::string& ExtLink() const { return f_ExtLink; }
    void SetExtLink(const std::string& address);
    const TLinkTarget& Target() const { return f_NodeInfo; }
    TDocumentText* Document() const { return f_Doc; }

    // Follows the link: an outside address (or, without one, the link's text) through the desktop,
    // asking first for anything but a web or mail address; a node is shown in the metadata tree.
    void Follow();
    // Whether Follow can act: an outside link always, a node's only with a tree to show it in.
    bool CanFollow() const;

    // Also IHyperLinkItem, the base of the link's own interface.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;

    // IMenuCustomizer: the command "Перейти".
    void ModifyDesignerMenu(kiv::IDesignMenuModifier* menu) override;
    // IInspectable.
    std::string GetObjectName() override { return "Ссылка"; }
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;
    QObject* GetPropObject(const std::string&) override { return nullptr; }
    // IDocumentHyperLinkItem.
    double GetHelpNode() noexcept override { return f_NodeInfo.NodeID; }
    kiv::TKivNodeAction GetNodeAction() noexcept override;
    int32_t GetAnchor() noexcept override { return f_Anchor; }
    // IDocumentItem.
    rt::TCustomRVItemInfo* GetSelf() noexcept override { return nullptr; }
    std::string GetText() noexcept override { return f_NodeInfo.Text; }
    void Store(const rt::TCustomRVItemInfo& owner, kiv::TTaggedWriter& writer) noexcept override;
    bool Load(rt::TCustomRVItemInfo& owner, kiv::TTaggedReader& reader) noexcept override;

private:
    TDocumentText* f_Doc;
    kiv::ComPtr<kiv::IKivoraKernel> f_Kernel;
    kiv::ComPtr<kiv::ITreeManipulator> f_TreeManI;
    TLinkTarget f_NodeInfo;
    int32_t f_ComandId = 1;
    int32_t f_Anchor = -1;
    std::string f_ExtLink;
};

// A link to a marked place on a scheme node.
class TDocumentSchemeHyperLinkItem
    : public kiv::TImplements<kiv::TInterfacedObject, kiv::IInspectable, ISchemeHyperLinkItem, IDocumentItem> {
public:
    explicit TDocumentSchemeHyperLinkItem(kiv::IKivoraKernel* kernel, const TRemarkObj& remark = {});

    const TRemarkObj& Remark() const { return f_Remark; }
    void SetText(std::string text) { f_Text = std::move(text); }

    // Also IHyperLinkItem, the base of the link's own interface.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;

    // IInspectable.
    std::string GetObjectName() override { return "Ссылка на схему"; }
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string&, kiv::TPropOptions&) override {}
    QObject* GetPropObject(const std::string&) override { return nullptr; }
    // ISchemeHyperLinkItem.
    TRemarkObj GetRemark() noexcept override { return f_Remark; }
    // IDocumentItem.
    rt::TCustomRVItemInfo* GetSelf() noexcept override { return nullptr; }
    std::string GetText() noexcept override { return f_Text; }
    void Store(const rt::TCustomRVItemInfo& owner, kiv::TTaggedWriter& writer) noexcept override;
    bool Load(rt::TCustomRVItemInfo& owner, kiv::TTaggedReader& reader) noexcept override;

private:
    kiv::ComPtr<kiv::IKivoraKernel> f_Kernel;
    std::string f_Text;
    TRemarkObj f_Remark;
};

// A text item of the document; with an attached link it is that link's text and is stored as the
// link. Its own interfaces are asked first, then the attached link's.
class TDocumentTextItem : public rt::TRVTextItemInfo, public kiv::IMenuCustomizer, public kiv::IInspectable {
public:
    // A plain text item on that list (the list must be given: assertion); it continues the
    // paragraph.
    explicit TDocumentTextItem(rt::TCustomRVData* list);
    // A text item carrying the link (none for nil); the kernel must be given (assertion).
    TDocumentTextItem(rt::TCustomRVData* list, kiv::IKivoraKernel* kernel, IDocumentItem* item);

    // The object the inspector shows as Document and as Style (the designer window sets them).
    QObject* DDocument() const { return f_DDocument; }
    void SetDDocument(QObject* document) { f_DDocument = document; }
    QObject* Paragraph() const { return f_Paragraph; }
    void SetParagraph(QObject* paragraph) { f_Paragraph = paragraph; }
    // The attached link, nil for none.
    IDocumentItem* AttachedItem() const { return f_Item.Get(); }
    // The item carries the link from now, with the document's kernel (nil for a document without
    // one: a body read outside the program's kernel, whose links then read no tree).
    void AttachItem(kiv::IKivoraKernel* kernel, IDocumentItem* item);

    void Inserted(rt::TCustomRVData& list, size_t index) override;
    // The copy of another text item: its text and styles, and from a document text item also the
    // kernel and the link, which both items then share.
    void Assign(const rt::TCustomRVItemInfo& source);
    // Whether the attached link answers the interface; its answer.
    bool IsItemImplements(const kiv::GUID& iid) const;
    bool GetItemInterface(const kiv::GUID& iid, void** out) const;

    // Counted, never freed by a release; a release at zero is a programming error.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return TCustomRVItemInfo::AddRef(); }
    uint32_t Release() noexcept override;

    // IMenuCustomizer: the attached link's entries.
    void ModifyDesignerMenu(kiv::IDesignMenuModifier* menu) override;
    // IInspectable.
    std::string GetObjectName() override { return "Текст"; }
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;
    QObject* GetPropObject(const std::string&) override { return nullptr; }

    // Whether the editor's current item is a table: only then does an item in a cell show its Cell.
    // The editor tells the items (it has none before it shows a document).
    static void SetCurrentItemIsTable(bool table);
    static bool CurrentItemIsTable();

protected:
    void* GetInterface(const kiv::GUID& iid) noexcept override;

private:
    QObject* f_DDocument = nullptr;
    QObject* f_Paragraph = nullptr;
    kiv::ComPtr<kiv::IKivoraKernel> f_Kernel;
    rt::TCustomRVData* f_RVData;
    kiv::ComPtr<IDocumentItem> f_Item;
};

// The options of Cell, shown only for an item inside a table cell while the editor stands on a
// table; the one rule of every item kind (texts, parameters, pictures, signatures, tables).
void CellPropOptions(const rt::TCustomRVData* list, kiv::TPropOptions& options);

// A label standing for a parameter of the document's datamodel; it shows the parameter's field
// name between angle brackets.
class TDocumentTextParamItem : public rt::TRVLabelItemInfo, public kiv::IInspectable {
public:
    explicit TDocumentTextParamItem(rt::TCustomRVData* list);

    void InitConstructor(TDocumentText* document) { f_Doc = document; }
    TDocumentText* Document() const { return f_Doc; }
    // The object the inspector shows as Document (the designer window sets it).
    QObject* DDocument() const { return f_DDocument; }
    void SetDDocument(QObject* document) { f_DDocument = document; }
    int32_t DatasourceID() const { return f_DatasourceID; }
    int32_t DataField() const { return f_FieldID; }
    // Setting the field shows its name.
    void SetDataField(int32_t fieldId);
    void SetDataSource(kiv::IDesignDatasource* source);
    // "<" + the field's trimmed name + ">" with a data source and a field, "<Параметр>" otherwise
    // (or when the name is blank).
    void UpdateText();

    // The record of the body (kind tag, then the record).
    void Store(kiv::TTaggedWriter& writer) const;
    // False for a malformed record.
    bool Load(kiv::TTaggedReader& reader);

    // The item in the model's copy format (the engine's lines, as the engine copies and pastes
    // items): the header line, the text, the six properties, the name and the extra properties.
    std::vector<std::string> SaveRVF(const std::string& name) const;
    // Reads one line after the header: 0 the text, 1 to 6 the properties, 7 the name (the item
    // then joins the list); later lines are the engine's extra properties and are not ours.
    void ReadRVFLine(size_t lineNo, const std::string& line, rt::TCustomRVData& list);
    const std::string& Name() const { return name_; }
    bool Protected() const { return protected_; }

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return TCustomRVItemInfo::AddRef(); }
    uint32_t Release() noexcept override;

    // IInspectable.
    std::string GetObjectName() override { return "Параметр в документе"; }
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;
    QObject* GetPropObject(const std::string&) override { return nullptr; }

protected:
    void* GetInterface(const kiv::GUID& iid) noexcept override;

private:
    std::vector<std::string> PropertiesToRVF() const;
    void LoadPropertyFromRVF(size_t index, const std::string& value);

    TDocumentText* f_Doc = nullptr;
    int32_t f_DatasourceID = -1;
    int32_t f_FieldID = 0;
    rt::TCustomRVData* f_RVData;
    kiv::ComPtr<kiv::IDesignDatasource> fDataSource;
    QObject* f_DDocument = nullptr;
    int32_t minWidth_ = 0;
    int32_t alignment_ = 0;
    bool protected_ = false;
    std::string name_;
};

// Makes the rich-text engine's new text items TDocumentTextItem and its label items (style -300)
// TDocumentTextParamItem, as the loaded module has them from its start.
void RegisterDocumentItemClasses();

}  // namespace pagora
