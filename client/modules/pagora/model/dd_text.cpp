/*
 * Loads a document from bytes, saves it back, and defines the items that can stand in its text:
 * plain text, hyperlinks, scheme links and data parameters. LoadRawData picks the path: a
 * signature leads to the tagged sections, other bytes are decoded to UTF-8 and read as RTF or
 * plain text. All paths fill the same item list and style sheet, and finish by bringing the
 * current paragraph and text style in line with the items. The link objects hang on a
 * TDocumentTextItem, which holds their text and style and passes interface requests on to them,
 * while a parameter is an item of its own.
 */
#include "modules/pagora/model/dd_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include "modules/pagora/model/dd_utils.h"
#include "modules/pagora/rt/RVItemClasses.h"
#include "modules/pagora/rt/RtRtfReader.h"
#include "platform/text/CodePages.h"
#include "rtl/gui/files/ExtDef.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/text/Base64.h"

namespace pagora {

namespace {

// The document's outer sections.
constexpr kiv::TBinTag kBodySection = 1;
constexpr kiv::TBinTag kStyleSection = 2;
constexpr kiv::TBinTag kDatamodelSection = 3;

// Bytes that begin with a signature item (short or long header) are a stored document.
bool BeginsWithSignature(std::span<const uint8_t> data) {
    // Reads the first byte unchecked, so the data must not be empty; LoadRawData returns on empty
    // data before it asks.
    return data[0] == kiv::TagKivoraMTDSignature ||
           (data.size() >= 2 && data[0] == kiv::TagLong && data[1] == kiv::TagKivoraMTDSignature);
}

// "{\rtf1", longer than 7, and its seventh character one that may follow the keyword.
bool LooksLikeRtf(std::string_view text) {
    // The keyword takes indexes 0 to 5, so index 6 shows whether it really ended there:
    // "{\rtf1\ansi" passes, "{\rtf12 x" does not.
    if (text.size() <= 7 || !text.starts_with("{\\rtf1")) return false;
    const char c = text[6];
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '\\';
}

std::string FromCodePage1251(std::span<const uint8_t> data) {
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    // A single-byte code page gives at most one UTF-16 unit per byte, so a buffer as long as the
    // input is enough. A failed conversion, with n at 0 or below, ends as empty text.
    std::u16string wide(bytes.size(), u'\0');
    const int n = kiv::platform::MultiByteToWide(1251, bytes, wide.data(), static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return kiv::platform::Utf16ToUtf8(wide);
}

// No byte above 0x7F, looked for eight bytes at a time.
bool IsAscii(std::string_view text) {
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        // The mask tests the top bit of eight bytes at once, and memcpy lets the word be read from
        // an unaligned address. For 11 bytes one word covers 0 to 7 and the loop below takes 8 to
        // 10.
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080u) return false;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

// The text as Windows-1251 bytes, '?' for a character the code page lacks.
std::string ToCodePage1251(std::string_view text) {
    const std::u16string wide = kiv::platform::Utf8ToUtf16(text);
    // Sized by UTF-16 units, not by UTF-8 bytes: each unit becomes at most one byte in this code
    // page.
    std::string bytes(wide.size(), '\0');
    const int n = kiv::platform::WideToMultiByte(1251, wide, bytes.data(), static_cast<int>(bytes.size()));
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

// UTF-8 as it is, with every invalid sequence as U+FFFD.
std::string FromUtf8(std::span<const uint8_t> data) {
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    // The way through UTF-16 is what does the repair, so the code after this can rely on
    // well-formed UTF-8.
    return kiv::platform::Utf16ToUtf8(kiv::platform::Utf8ToUtf16(bytes));
}

}  // namespace

std::string LoadErrorDetails(int code) {
    // The longest result fits: 12 bytes for the six Cyrillic letters, 2 for the blank and the
    // sign, 11 for the lowest int and the final zero make 26.
    char details[32];
    std::snprintf(details, sizeof details, "ошибка #%d", code);
    return details;
}

std::vector<uint8_t> TDocumentText::StoreDatamodelParam(int32_t /*fieldId*/) { return {}; }

int32_t TDocumentText::LoadDatamodelTextParam(int32_t /*oldFieldId*/, std::span<const uint8_t> /*description*/) {
    // Zero means no new field: LoadPropertyFromRVF then keeps the field number it has already
    // read.
    return 0;
}

bool SaveDocumentData(kiv::TTaggedWriter& writer, const TDocumentStyle& style, rt::TCustomRVData& items) {
    // The signature has to come first, since LoadRawData looks at the opening bytes to tell a
    // stored document from text.
    writer.PutKivoraMTDSignature();
    // Built from the items before the sheet is written, so that the sheet can be stored according
    // to the styles the items use.
    const TUsedStyleFinder finder(items);
    style.Store(writer, &finder);
    if (StoreDocumentBody(kBodySection, writer, items)) return true;
    // A body that could not be stored leaves no half-written document behind: the writer is reset
    // and the caller must add nothing more.
    writer.Reset();
    return false;
}

// The sheet and the item list point at each other, so whichever is constructed first receives the
// address of an object that does not exist yet. Neither constructor may use that pointer; Init
// runs once both are there.
TDocumentText::TDocumentText(kiv::IKivoraKernel* kernel) : kernel_(kernel), style_(&items_), items_(&style_) {
    style_.Init(kernel);
}

void TDocumentText::SaveDocument(kiv::TTaggedWriter& writer) {
    // What is written from here on is a tagged document, not raw text, so the mark left by a text
    // load no longer holds.
    blobContainsText_ = false;
    if (!SaveDocumentData(writer, style_, items_)) return;
    // Kept bytes go back as they came even when no datamodel was attached to take them (a window
    // without a parameters designer): a save must not drop the document's parameters.
    if (hasEditor_ && (TUsedStyleFinder(items_).UsedLabels() || wasDatamodelLoaded_ || !datamodelData_.empty())) {
        // Refreshes the kept bytes from the attached datamodel. With none attached it leaves them
        // as they are, and the lines below write them back unchanged.
        SaveDatamodel();
        writer.PutEmpty(kDatamodelSection);
        writer.PutStream(datamodelData_);
    }
}

void TDocumentText::Clear() {
    items_.Clear();
    style_.ResetToDefaults();
    ClearDatamodelDependences();
    // Has to follow the clearing of the items: with none left both current styles become 0, a
    // number that fits the default sheet.
    SyncCurrentStyles();
}

void TDocumentText::LoadRawData(std::span<const uint8_t> data, TDocumentCodePage codePage, bool isRawData) {
    blobContainsText_ = false;
    // Done before the empty check, so empty data gives an empty document and not the previous one.
    Clear();
    if (data.empty()) return;
    // The signature is tested before the code page matters: a stored document is read the same way
    // whatever codePage says.
    if (BeginsWithSignature(data)) {
        kiv::TMemoryTaggedReader reader(data.data(), data.size());
        LoadDocument(reader);
        return;
    }
    const int error = LoadTextData(codePage == TDocumentCodePage::CP1251 ? FromCodePage1251(data) : FromUtf8(data));
    // Set after the text has been read, and also when the reader reported an error; in that case
    // the items it did produce stay and the user gets the error number.
    blobContainsText_ = isRawData;
    if (error != 0) kiv::AppUi::AlertError(kDocumentLoadFailed, LoadErrorDetails(error));
}

void TDocumentText::LoadDocument(kiv::TTaggedReader& reader) {
    // ReadSections keeps this up to date through its reference parameter, so that a reader error
    // caught below can name the section it happened in.
    std::string_view section = kSectionDocument;
    try {
        ReadSections(reader, section);
    } catch (const EDocumentFormat&) {
        // A document that breaks off halfway is emptied before the error goes on, so the caller
        // does not keep half of it.
        Clear();
        throw;
    } catch (const kiv::TaggedReaderException&) {
        Clear();
        // Callers see one kind of error for a damaged document: the reader's own exception is
        // replaced by EDocumentFormat with the section's name.
        throw EDocumentFormat(section);
    }
    // Waits until the sections have been read, because the items' style numbers can be checked
    // only against the finished sheet. The markers are recounted after that, with the repaired
    // numbers and the applied library.
    const int errors = RepairStyleNumbers(items_);
    if (errors > 0)
        kiv::PutFmt(kiv::TLogLevel::INFO,
                    "При загрузке документа было обнаружено %d ошибок в его структуре. Ошибки автоматически исправлены",
                    errors);
    // The sheet binds its library while it is read and applies it once the items are there.
    if (hasEditor_ && style_.LibraryID() != 0) style_.ApplyStyleLibrary();
    items_.Markers().Recount(style_);
    SyncCurrentStyles();
}

void TDocumentText::ReadSections(kiv::TTaggedReader& reader, std::string_view& section) {
    for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        std::unique_ptr<kiv::TMemoryTaggedReader> record;
        switch (tag) {
            case kBodySection:
                section = kSectionBody;
                // A section is an empty tag followed by a stream. This steps on to the stream,
                // which is then read through a reader of its own.
                reader.NextTag();
                reader.GetStream(kiv::TagStream, record);
                LoadDocumentBody(this, *record, items_, true, kernel_);
                break;
            case kStyleSection:
                section = kSectionStyles;
                reader.NextTag();
                reader.GetStream(kiv::TagStream, record);
                style_.Load(*record);
                break;
            case kDatamodelSection:
                // Without an editor the parameters are not kept. The section's stream then turns
                // up as the next tag and falls to the default case, as the stream of an unknown
                // section does.
                if (!hasEditor_) break;
                section = kSectionDatamodel;
                reader.NextTag();
                reader.CheckTag(kiv::TagStream);
                // Kept as plain bytes for now; LoadDatamodel hands them over when a datamodel is
                // attached.
                datamodelData_ = reader.GetBytes();
                break;
            default: break;
        }
        // Back to the whole document, so that an error between two sections is not blamed on the
        // one just finished.
        section = kSectionDocument;
    }
}

void TDocumentText::SyncCurrentStyles() {
    // New content continues the last item's paragraph, whatever kind of item that is. The text
    // style needs a text item, so the loop goes back past items with a negative StyleNo: for style
    // numbers 2, 5, -3 it picks 5.
    curParaStyle_ = items_.ItemCount() ? items_.Item(items_.ItemCount() - 1).ParaNo : 0;
    curTextStyle_ = 0;
    // The index is tested before it is lowered, so an unsigned counter reaches item 0 and an empty
    // list skips the loop.
    for (size_t i = items_.ItemCount(); i-- > 0;) {
        const rt::TCustomRVItemInfo& item = items_.Item(i);
        if (item.StyleNo >= 0) {
            curTextStyle_ = item.StyleNo;
            break;
        }
    }
}

int TDocumentText::LoadTextData(std::string_view text) {
    // The paragraph and text style must be synced after this, since AddItem and NewParagraph below
    // work from the current ones. The style sheet itself is not reset here.
    items_.Clear();
    ClearDatamodelDependences();
    SyncCurrentStyles();
    if (LooksLikeRtf(text)) {
        // RTF is mostly written 7-bit, which UTF-8 and the code page spell alike.
        const bool ascii = IsAscii(text);
        const std::string converted = ascii ? std::string() : ToCodePage1251(text);
        // The RTF reader gets single-byte text, and the converted string is a named variable so
        // that the view into it stays valid during the call.
        const int error = rt::ReadRtf(ascii ? text : std::string_view(converted), items_, style_);
        // Runs even when the reader returned an error, so that items read before the failure are
        // normalised, counted and synced like the others.
        NormalizeInsertedContent(this, items_, kernel_, TInsertedContent{});
        items_.Markers().Recount(style_);
        SyncCurrentStyles();
        return error;
    }
    ImportPlainText(text);
    return 0;
}

void TDocumentText::AddItem(std::unique_ptr<rt::TCustomRVItemInfo> item) {
    // Text items take the current text style. A negative StyleNo tells the kind of item, as with
    // tabs, and must not be overwritten.
    if (item->StyleNo >= 0) item->StyleNo = curTextStyle_;
    item->ParaNo = curParaStyle_;
    // Paragraphs are told apart by their style number alone: an item joins the previous one when
    // the numbers are equal. It must be worked out before the item is added, while the last item
    // in the list is still the previous one.
    item->SameAsPrev = items_.ItemCount() > 0 && items_.Item(items_.ItemCount() - 1).ParaNo == curParaStyle_;
    items_.AddItem(std::move(item));
}

void TDocumentText::NewParagraph() {
    // A style of its own for every paragraph, in the current alignment, spaced 100 %.
    rt::TParaInfo para;
    // curParaStyle_ must be a valid index into the sheet here. Only the alignment is carried over
    // from that style.
    para.Alignment = style_.ParaStyles[static_cast<size_t>(curParaStyle_)].Alignment;
    // The fresh number is what makes AddItem start a paragraph; reusing the old one would join the
    // new line to the previous. With 5 styles in the sheet the new paragraph gets number 5 and the
    // next one 6.
    style_.ParaStyles.push_back(para);
    curParaStyle_ = static_cast<int32_t>(style_.ParaStyles.size()) - 1;
    // An empty text item opens the paragraph, so a blank line has an item too.
    AddItem(rt::CreateTextItem(items_));
}

std::vector<std::string_view> SplitTextLines(std::string_view text) {
    // The lines are views into the text, which must outlive them. CR LF, a lone CR and a lone LF
    // each end one line, and a break at the end adds an empty line: "a\r\nb\rc\n" gives "a", "b",
    // "c" and "". Empty text gives one empty line.
    std::vector<std::string_view> lines;
    size_t pos = 0;
    size_t nextCr = text.find('\r');
    size_t nextLf = text.find('\n');
    for (;;) {
        // The next CR and the next LF, each searched again only once passed: one pass over the text.
        if (nextCr != std::string_view::npos && nextCr < pos) nextCr = text.find('\r', pos);
        if (nextLf != std::string_view::npos && nextLf < pos) nextLf = text.find('\n', pos);
        // npos is the largest size_t, so the minimum is the break that was found, or npos when
        // neither is left.
        const size_t end = std::min(nextCr, nextLf);
        lines.push_back(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
        if (end == std::string_view::npos) break;
        // Steps over CR LF as one break. The result is at most the text's length, where substr
        // still gives an empty view.
        pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

void TDocumentText::ImportPlainText(std::string_view text) {
    bool first = true;
    for (const std::string_view line : SplitTextLines(text)) {
        // The first line goes into the paragraph that is already current; the later ones open
        // their own.
        if (!first) NewParagraph();
        first = false;
        size_t piece = 0;
        // A tab becomes an item of its own between text items, so "a\tb" gives text "a", a tab and
        // text "b". A line that is just a tab gives an empty text on both sides.
        for (size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', piece)) {
            auto item = rt::CreateTextItem(items_);
            item->SetText(std::string(line.substr(piece, tab - piece)));
            AddItem(std::move(item));
            AddItem(std::make_unique<rt::TRVTabItemInfo>());
            piece = tab + 1;
        }
        // Added even when nothing follows the last tab or the line is blank, so the line ends in a
        // text item.
        auto rest = rt::CreateTextItem(items_);
        rest->SetText(std::string(line.substr(piece)));
        AddItem(std::move(rest));
    }
}

void TDocumentText::LoadDatamodel(kiv::IDesignDatamodel* datamodel) {
    // Passing null detaches the current datamodel but leaves the kept bytes alone, so a later save
    // can still write them.
    datamodel_ = kiv::ComPtr<kiv::IDesignDatamodel>(datamodel);
    if (datamodel_ && !datamodelData_.empty()) {
        kiv::TMemoryTaggedReader reader(datamodelData_.data(), datamodelData_.size());
        datamodel_->Load(reader);
    }
    // True also when there were no bytes to load: an attached datamodel is reason enough for
    // SaveDocument to write the section.
    wasDatamodelLoaded_ = datamodel_ != nullptr;
}

void TDocumentText::SaveDatamodel() {
    // Without a datamodel the bytes read from the document must stay, because SaveDocument writes
    // them back.
    if (!datamodel_) return;
    kiv::TMemoryTaggedWriter writer;
    datamodel_->Store(writer);
    datamodelData_ = writer.ToByteArray();
}

void TDocumentText::ClearDatamodelDependences() {
    datamodel_.Reset();
    // The bytes go together with the datamodel; otherwise the next save would write the previous
    // document's parameters into this one.
    datamodelData_.clear();
    wasDatamodelLoaded_ = false;
}

}  // namespace pagora

// ---------------------------------------------------------------------------------------------
// The items.

namespace pagora {

namespace {

// The command that opens a node.
constexpr int32_t kOpenCommand = 1;

// The hyperlink record's fields.
constexpr kiv::TBinTag kLinkAction = 5, kLinkText = 4, kLinkStyle = 8, kLinkNewParagraph = 7, kLinkPara = 6,
                       kLinkAnchor = 9, kLinkAddress = 10;
// The scheme link record's.
constexpr kiv::TBinTag kSchemeText = 1, kSchemeNewParagraph = 3, kSchemePara = 2, kSchemeId = 8, kSchemeOrigin = 6,
                       kSchemeScale = 7, kSchemePoint = 5;
// Scheme links always draw in the default sheet's hyperlink style.
constexpr int32_t kSchemeLinkTextStyle = 4;
// The parameter record's.
constexpr kiv::TBinTag kParamText = 1, kParamStyle = 2, kParamPara = 3, kParamNewParagraph = 4, kParamNewLine = 5,
                       kParamSource = 6, kParamField = 7;

void PutPoint(kiv::TTaggedWriter& writer, kiv::TBinTag tag, const TDPoint& point) {
    const double xy[2] = {point.x, point.y};
    // Two doubles in memory layout, 16 bytes. GetPoint asks for the same size and order, so the
    // two must be changed together.
    writer.PutRaw(tag, xy, sizeof xy);
}

TDPoint GetPoint(kiv::TTaggedReader& reader) {
    double xy[2] = {0, 0};
    reader.GetRaw(xy, sizeof xy);
    return {xy[0], xy[1]};
}

// A text style read for an item that must stay a text item: a negative one is no text style.
int32_t ItemTextStyle(kiv::TTaggedReader& reader) {
    const int32_t style = reader.GetInt();
    if (style < 0) throw EDocumentFormat(kSectionBody);
    return style;
}

// Without the blanks and control characters around it.
std::string Trimmed(const std::string& text) {
    // The bytes are compared as unsigned, so UTF-8 bytes from 0x80 up do not pass for control
    // characters. Text made of blanks alone becomes empty.
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

// Whether the editor's current item is a table (the editor says so).
bool currentItemIsTable = false;

}  // namespace

// --- TDocumentHyperLinkItem

TDocumentHyperLinkItem::TDocumentHyperLinkItem(kiv::IKivoraKernel* kernel, TDocumentText* document, double nodeId,
                                               const std::string& text)
    : f_Doc(document),
      f_Kernel(kernel),
      f_TreeManI(kiv::GetKernelComponent<kiv::ITreeManipulator>(kernel, "metabase")) {
    // Comes before the text because it resets the node's text and may fill in the tree's title; a
    // text given by the caller then replaces that title.
    SetHelpNode(nodeId);
    if (!text.empty()) f_NodeInfo.Text = text;
}

kiv::HRESULT TDocumentHyperLinkItem::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    // Handled here, with the path of the cast spelled out through IDocumentHyperLinkItem; other
    // interfaces go to the base. The pointer handed out carries a reference the caller has to
    // release.
    if (iid != IHyperLinkItem::IID) return TImplements::QueryInterface(iid, out);
    *out = static_cast<IHyperLinkItem*>(static_cast<IDocumentHyperLinkItem*>(this));
    AddRef();
    return kiv::S_OK;
}

void TDocumentHyperLinkItem::SetHelpNode(double id) {
    // Choosing a node drops what belonged to the old target: anchor, address and command. Whoever
    // sets these together with a node must set the node first.
    f_Anchor = -1;
    f_ExtLink.clear();
    f_ComandId = kOpenCommand;
    // Put aside before the node info is reset, and given back only when the tree cannot read the
    // node. For an id of 0 or below the old text is dropped.
    std::string text = std::move(f_NodeInfo.Text);
    f_NodeInfo = {};
    if (id == 0) {
        f_NodeInfo.NodeTypeID = kDocumentNodeType;
        return;
    }
    f_NodeInfo.NodeID = id;
    // A negative id stands for a target outside the tree, so the tree is not asked and the type is
    // -1.
    if (id < 0) {
        f_NodeInfo.NodeTypeID = -1;
        return;
    }
    kiv::TKivNodeInfo info;
    bool read = false;
    try {
        read = f_TreeManI && f_TreeManI->GetNodeInfo(id, info, 0);
    } catch (const std::exception&) {
        // A node the tree cannot read (gone, or hidden from the user): the tree has said so; the
        // link keeps its node and its text.
        read = false;
    }
    if (read) {
        f_NodeInfo.NodeTypeID = info.NodeTypeID;
        f_NodeInfo.Text = info.Text;
    } else {
        f_NodeInfo.Text = std::move(text);
    }
}

void TDocumentHyperLinkItem::SetAnchor(int32_t anchor) {
    f_Anchor = anchor;
    // A link has either an anchor or an address, so a real anchor removes the address. SetExtLink
    // does the reverse by putting the anchor back to -1.
    if (anchor != -1) f_ExtLink.clear();
}

void TDocumentHyperLinkItem::SetExtLink(const std::string& address) {
    f_ExtLink = address;
    // Unlike SetHelpNode, this keeps the link's text. An address makes both node numbers -1; an
    // empty one leaves node 0 with the document type, a link without a target.
    f_NodeInfo = {0, 0, std::move(f_NodeInfo.Text)};
    f_Anchor = -1;
    f_ComandId = kOpenCommand;
    if (!address.empty()) {
        f_NodeInfo.NodeID = -1;
        f_NodeInfo.NodeTypeID = -1;
    } else {
        f_NodeInfo.NodeTypeID = kDocumentNodeType;
    }
}

kiv::TKivNodeAction TDocumentHyperLinkItem::GetNodeAction() noexcept {
    // Starts as a bare action with just the command, and this is what the caller gets when the
    // tree is absent, fails or does not offer that command. An outside link puts its address in
    // Module, or its text when the address is empty.
    kiv::TKivNodeAction action;
    action.Command = f_ComandId;
    if (f_ComandId < 0) return action;
    if (f_NodeInfo.NodeID < 0) {
        action.Module = f_ExtLink.empty() ? f_NodeInfo.Text : f_ExtLink;
        return action;
    }
    if (!f_TreeManI) return action;
    try {
        for (const kiv::TKivNodeAction& offered : f_TreeManI->GetNodeActions(f_NodeInfo.NodeID))
            if (offered.Command == f_ComandId) return offered;
    } catch (const std::exception&) {
        kiv::PutException();
    }
    return action;
}

bool TDocumentHyperLinkItem::CanFollow() const {
    // Makes the same choice as Follow: an outside link needs an address or a text to open, a link
    // to a node needs the tree browser.
    if (f_NodeInfo.NodeID < 0) return !(f_ExtLink.empty() && f_NodeInfo.Text.empty());
    return kiv::GetKernelComponent<kiv::ITreeBrowser>(f_Kernel.Get(), "metabase") != nullptr;
}

void TDocumentHyperLinkItem::Follow() {
    if (f_NodeInfo.NodeID < 0) {
        kiv::OpenLinkAddress(f_ExtLink.empty() ? f_NodeInfo.Text : f_ExtLink);
        return;
    }
    if (auto browser = kiv::GetKernelComponent<kiv::ITreeBrowser>(f_Kernel.Get(), "metabase"))
        browser->ShowNode(f_NodeInfo.NodeID, false);
}

void TDocumentHyperLinkItem::ModifyDesignerMenu(kiv::IDesignMenuModifier* menu) {
    if (!menu) return;
    // A command that cannot act stays disabled (no handler).
    kiv::IDesignMenuModifier::TClickEvent follow;
    if (CanFollow()) {
        // The handler holds a reference of its own, so the link is still there if the menu entry
        // is clicked after the item has left the document.
        kiv::ComPtr<TDocumentHyperLinkItem> self(this);
        follow = [self](QObject*) { self->Follow(); };
    }
    menu->AddMenuItem("Перейти", std::move(follow), -1);
}

void TDocumentHyperLinkItem::GetTranslations(kiv::TTranslationArray& translations) {
    translations.push_back({"HelpNode", "Узел"});
    translations.push_back({"Anchor", "Якорь"});
    translations.push_back({"NodeAction", "Действие"});
    translations.push_back({"ExtLink", "Адрес"});
}

void TDocumentHyperLinkItem::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    bool hidden = false;
    if (propName == "_")
        hidden = true;
    else if (propName == "NodeAction")
        hidden = f_NodeInfo.NodeID <= 0;
    else if (propName == "Anchor")
        hidden = !(f_NodeInfo.NodeTypeID == kDocumentNodeType && f_ComandId == kOpenCommand && f_ExtLink.empty());
    else if (propName == "HelpNode")
        hidden = !f_ExtLink.empty();
    // Bit 1 hides the property. An outside link (node -1, with an address) hides NodeAction,
    // Anchor and HelpNode and leaves ExtLink; an anchor makes sense only for opening a document
    // node.
    if (hidden) options.flags |= 1;
}

void TDocumentHyperLinkItem::Store(const rt::TCustomRVItemInfo& owner, kiv::TTaggedWriter& writer) noexcept {
    kiv::TMemoryTaggedWriter record;
    if (f_NodeInfo.NodeID != 0) {
        // Must be the first field: on reading, it runs SetHelpNode, which clears the command,
        // anchor, text and address. Those fields follow it so that their values survive.
        record.PutNodeRef(f_NodeInfo.NodeID);
        record.PutIntIf(kLinkAction, f_ComandId, 0);
    }
    if (f_Anchor >= 0) record.PutInt(kLinkAnchor, f_Anchor);
    // The text, style and paragraph come from the item that carries the link, not from the link's
    // own node info.
    record.PutString(kLinkText, owner.Text());
    record.PutInt(kLinkStyle, owner.StyleNo);
    // An empty tag whose presence is the value: Load turns SameAsPrev off when it meets the tag
    // and otherwise leaves it as the item had it.
    record.PutEmptyIf(kLinkNewParagraph, !owner.SameAsPrev);
    record.PutInt(kLinkPara, owner.ParaNo);
    record.PutStringIf(kLinkAddress, f_ExtLink, "");
    writer.PutEmpty(dikHyperLink);
    writer.PutStream(record);
}

bool TDocumentHyperLinkItem::Load(rt::TCustomRVItemInfo& owner, kiv::TTaggedReader& reader) noexcept {
    // A damaged record gives false and no exception, but fields read before the failure stay set
    // in the link and its owner.
    try {
        for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
            switch (tag) {
                case kiv::TagNodeRef: SetHelpNode(reader.GetDouble()); break;
                // Goes to the node info and not to the owner, whose text this method does not set;
                // the caller has to carry it over.
                case kLinkText: f_NodeInfo.Text = reader.GetString(); break;
                case kLinkAction: f_ComandId = reader.GetInt(); break;
                case kLinkPara: owner.ParaNo = reader.GetInt(); break;
                case kLinkStyle: owner.StyleNo = ItemTextStyle(reader); break;
                case kLinkNewParagraph:
                    owner.SameAsPrev = false;
                    reader.Skip();
                    break;
                case kLinkAnchor: f_Anchor = reader.GetInt(); break;
                case kLinkAddress: f_ExtLink = reader.GetString(); break;
                default: break;
            }
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// --- TDocumentSchemeHyperLinkItem

TDocumentSchemeHyperLinkItem::TDocumentSchemeHyperLinkItem(kiv::IKivoraKernel* kernel, const TRemarkObj& remark)
    : f_Kernel(kernel), f_Remark(remark) {}

kiv::HRESULT TDocumentSchemeHyperLinkItem::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (iid != IHyperLinkItem::IID) return TImplements::QueryInterface(iid, out);
    *out = static_cast<IHyperLinkItem*>(static_cast<ISchemeHyperLinkItem*>(this));
    AddRef();
    return kiv::S_OK;
}

void TDocumentSchemeHyperLinkItem::GetTranslations(kiv::TTranslationArray& translations) {
    translations.push_back({"HelpNode", "Узел"});
    translations.push_back({"Anchor", "Якорь"});
    translations.push_back({"NodeAction", "Действие"});
    translations.push_back({"ExtLink", "Адрес"});
}

void TDocumentSchemeHyperLinkItem::Store(const rt::TCustomRVItemInfo& owner, kiv::TTaggedWriter& writer) noexcept {
    kiv::TMemoryTaggedWriter record;
    // No style number is written, because Load gives the item the fixed scheme link style.
    record.PutString(kSchemeText, owner.Text());
    record.PutEmptyIf(kSchemeNewParagraph, !owner.SameAsPrev);
    record.PutInt(kSchemePara, owner.ParaNo);
    record.PutDouble(kSchemeId, f_Remark.schemeId);
    PutPoint(record, kSchemeOrigin, f_Remark.viewPoint.origin);
    record.PutDouble(kSchemeScale, f_Remark.viewPoint.scale);
    // One tag per point, in drawing order; Load appends them as they come.
    for (const TDPoint& point : f_Remark.points) PutPoint(record, kSchemePoint, point);
    writer.PutEmpty(dikSchemeLink);
    writer.PutStream(record);
}

bool TDocumentSchemeHyperLinkItem::Load(rt::TCustomRVItemInfo& owner, kiv::TTaggedReader& reader) noexcept {
    // Set before reading starts, so the item has its link style even if the record turns out
    // damaged.
    owner.StyleNo = kSchemeLinkTextStyle;
    try {
        for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
            switch (tag) {
                case kSchemeText: f_Text = reader.GetString(); break;
                case kSchemePara: owner.ParaNo = reader.GetInt(); break;
                case kSchemeNewParagraph:
                    owner.SameAsPrev = false;
                    reader.Skip();
                    break;
                // Adds to the points already there, so the link must start without points or the
                // old ones stay in front.
                case kSchemePoint: f_Remark.points.push_back(GetPoint(reader)); break;
                case kSchemeOrigin: f_Remark.viewPoint.origin = GetPoint(reader); break;
                case kSchemeScale: f_Remark.viewPoint.scale = reader.GetDouble(); break;
                case kSchemeId: f_Remark.schemeId = reader.GetDouble(); break;
                default: break;
            }
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// --- TDocumentTextItem

TDocumentTextItem::TDocumentTextItem(rt::TCustomRVData* list) : f_RVData(list) {
    kiv::CheckBug(list == nullptr, "TDocumentTextItem: no item list");
    // The starting value the stored records count on: they mark the start of a paragraph and say
    // nothing for an item that continues one.
    SameAsPrev = true;
    Unicode = true;
}

TDocumentTextItem::TDocumentTextItem(rt::TCustomRVData* list, kiv::IKivoraKernel* kernel, IDocumentItem* item)
    : TDocumentTextItem(list) {
    kiv::CheckBug(kernel == nullptr, "TDocumentTextItem: no kernel");
    AttachItem(kernel, item);
}

void TDocumentTextItem::AttachItem(kiv::IKivoraKernel* kernel, IDocumentItem* item) {
    f_Kernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel);
    f_Item = kiv::ComPtr<IDocumentItem>(item);
}

// Keeps the pointer on the list the item now lives in; CellPropOptions asks that list whether it
// is a cell.
void TDocumentTextItem::Inserted(rt::TCustomRVData& list, size_t /*index*/) { f_RVData = &list; }

void TDocumentTextItem::Assign(const rt::TCustomRVItemInfo& source) {
    StyleNo = source.StyleNo;
    ParaNo = source.ParaNo;
    SameAsPrev = source.SameAsPrev;
    BR = source.BR;
    PageBreakBefore = source.PageBreakBefore;
    Unicode = source.Unicode;
    Tag = source.Tag;
    // f_RVData is left out of the copy on purpose of ownership: it names the list this item
    // belongs to, not the source's.
    SetItemOptions(source.ItemOptions());
    SetText(source.Text());
    if (auto* text = dynamic_cast<const TDocumentTextItem*>(&source)) {
        // The link object is shared and not cloned, so both items then refer to the same one and a
        // change to its target shows in both. A source of another class leaves the kernel and link
        // as they were.
        f_Kernel = text->f_Kernel;
        f_Item = text->f_Item;
    }
}

bool TDocumentTextItem::IsItemImplements(const kiv::GUID& iid) const {
    void* found = nullptr;
    if (!GetItemInterface(iid, &found)) return false;
    // The query handed out a reference that nobody here needs; without this call the link would
    // not be freed.
    static_cast<kiv::IUnknown*>(found)->Release();
    return true;
}

bool TDocumentTextItem::GetItemInterface(const kiv::GUID& iid, void** out) const {
    *out = nullptr;
    // On success the caller owns a reference and must release it or attach it to a ComPtr, as the
    // methods below do. Without an attached link the answer is false and the pointer null.
    return f_Item && f_Item->QueryInterface(iid, out) == kiv::S_OK;
}

kiv::HRESULT TDocumentTextItem::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    // The item's own interfaces win; the link is asked only for what the item does not have. A
    // caller can thus reach the link's interfaces through the text item.
    if (TCustomRVItemInfo::QueryInterface(iid, out) == kiv::S_OK) return kiv::S_OK;
    if (f_Item && f_Item->QueryInterface(iid, out) == kiv::S_OK) return kiv::S_OK;
    return kiv::E_NOINTERFACE;
}

uint32_t TDocumentTextItem::Release() noexcept {
    // A release with no reference outstanding is logged and stops here, so the base does not count
    // below zero.
    if (RefCount() == 0) {
        kiv::PutFmt(kiv::TLogLevel::ERROR, "%s", kiv::AssertNoRefsMessage(-1, "TDocumentTextItem").c_str());
        return 0;
    }
    return TCustomRVItemInfo::Release();
}

void* TDocumentTextItem::GetInterface(const kiv::GUID& iid) noexcept {
    // The cast must come before the conversion to void*, because each interface base has its own
    // address inside the object.
    if (iid == kiv::IMenuCustomizer::IID) return static_cast<kiv::IMenuCustomizer*>(this);
    if (iid == kiv::IInspectable::IID) return static_cast<kiv::IInspectable*>(this);
    return TRVTextItemInfo::GetInterface(iid);
}

void TDocumentTextItem::ModifyDesignerMenu(kiv::IDesignMenuModifier* menu) {
    void* found = nullptr;
    if (!GetItemInterface(kiv::IMenuCustomizer::IID, &found)) return;
    // Attach takes over the reference from GetItemInterface, so it is released on return. Text
    // without a link adds nothing to the menu.
    auto customizer = kiv::ComPtr<kiv::IMenuCustomizer>::Attach(static_cast<kiv::IMenuCustomizer*>(found));
    customizer->ModifyDesignerMenu(menu);
}

void TDocumentTextItem::GetTranslations(kiv::TTranslationArray& translations) {
    void* found = nullptr;
    if (GetItemInterface(kiv::IInspectable::IID, &found)) {
        auto link = kiv::ComPtr<kiv::IInspectable>::Attach(static_cast<kiv::IInspectable*>(found));
        // The row for the link appears only when one is attached that can be inspected, and
        // carries the link's own name.
        translations.push_back({"Item", link->GetObjectName()});
    }
    translations.push_back({"Cell", "Ячейка"});
    translations.push_back({"Document", "Документ"});
}

void CellPropOptions(const rt::TCustomRVData* list, kiv::TPropOptions& options) {
    // The cell property shows only when both hold: the editor's current item is a table and this
    // item's list is a cell. A null list hides it.
    if (!(TDocumentTextItem::CurrentItemIsTable() && list && list->IsCell())) options.flags |= 1;
}

void TDocumentTextItem::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (propName == "Cell") CellPropOptions(f_RVData, options);
}

// One flag for the whole process and not one per document, so it must be set again when the
// current item changes.
void TDocumentTextItem::SetCurrentItemIsTable(bool table) { currentItemIsTable = table; }
bool TDocumentTextItem::CurrentItemIsTable() { return currentItemIsTable; }

// --- TDocumentTextParamItem

TDocumentTextParamItem::TDocumentTextParamItem(rt::TCustomRVData* list) : f_RVData(list) {
    SameAsPrev = true;
    Unicode = true;
    // The label style number is also the key under which RegisterDocumentItemClasses registers
    // this class. The style of the visible text is held apart from it, in TextStyleNo.
    StyleNo = rt::rvsLabel;
}

void TDocumentTextParamItem::SetDataField(int32_t fieldId) {
    f_FieldID = fieldId;
    UpdateText();
}

void TDocumentTextParamItem::SetDataSource(kiv::IDesignDatasource* source) {
    // The shown text is not refreshed here; that happens in UpdateText, which SetDataField calls.
    // Set the source first, then the field.
    fDataSource = kiv::ComPtr<kiv::IDesignDatasource>(source);
}

void TDocumentTextParamItem::UpdateText() {
    std::string name;
    if (fDataSource && f_FieldID != 0) {
        // Taken over only when there is both a source and a field, so a parameter read from a
        // document keeps its stored source number until then.
        f_DatasourceID = fDataSource->GetID();
        kiv::TDesignDataSourceFieldInfo info;
        if (fDataSource->GetFieldInfo(f_FieldID, info)) name = Trimmed(info.field_name);
    }
    // A field named " Sum " shows as "<Sum>". No source, an unknown field or a blank name gives
    // the general placeholder.
    SetText(name.empty() ? "<Параметр>" : "<" + name + ">");
}

void TDocumentTextParamItem::Store(kiv::TTaggedWriter& writer) const {
    kiv::TMemoryTaggedWriter record;
    record.PutStringIf(kParamText, Text(), "");
    record.PutIntIf(kParamStyle, TextStyleNo(), 0);
    record.PutIntIf(kParamPara, ParaNo, 0);
    // At most one of these two tags is written: a line break inside a paragraph is stored as a new
    // line, not as a new paragraph. Load turns SameAsPrev off for both and sets BR for the second.
    record.PutEmptyIf(kParamNewParagraph, !SameAsPrev && !BR);
    record.PutEmptyIf(kParamNewLine, BR);
    // The minimum width, alignment and protection are not part of this record; they travel only in
    // the RVF lines.
    record.PutInt(kParamSource, f_DatasourceID);
    record.PutInt(kParamField, f_FieldID);
    writer.PutEmpty(dikParameter);
    writer.PutStream(record);
}

bool TDocumentTextParamItem::Load(kiv::TTaggedReader& reader) {
    try {
        for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
            switch (tag) {
                case kParamText: SetText(reader.GetString()); break;
                case kParamStyle: SetTextStyleNo(ItemTextStyle(reader)); break;
                case kParamPara: ParaNo = reader.GetInt(); break;
                case kParamNewParagraph:
                    SameAsPrev = false;
                    reader.Skip();
                    break;
                case kParamNewLine:
                    SameAsPrev = false;
                    BR = true;
                    reader.Skip();
                    break;
                case kParamSource: f_DatasourceID = reader.GetInt(); break;
                case kParamField: f_FieldID = reader.GetInt(); break;
                default: break;
            }
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The order of the six values is the format: LoadPropertyFromRVF finds each by its index, so a
// value moved here must move there too.
std::vector<std::string> TDocumentTextParamItem::PropertiesToRVF() const {
    std::string description;
    if (f_Doc && f_Doc->IsScriptDocument()) {
        const std::vector<uint8_t> param = f_Doc->StoreDatamodelParam(f_FieldID);
        // One line: the encoder's line breaks go.
        for (char c : kiv::EncodeBase64Bytes(param))
            if (c != '\r' && c != '\n') description += c;
    }
    return {std::to_string(TextStyleNo()), std::to_string(minWidth_), std::to_string(alignment_),
            protected_ ? "protect" : "no-protect", std::to_string(f_FieldID), description};
}

std::vector<std::string> TDocumentTextParamItem::SaveRVF(const std::string& name) const {
    char header[128];
    // The style number, the lines that follow, the paragraph, the item's options, 3 (the kind of
    // the text that follows), the tag's text and the extra header text (both empty here).
    std::snprintf(header, sizeof header, "%d %d %d %d %d %s %s", StyleNo, 8, ParaNo, ItemOptions() & rt::kItemOptionsMask,
                  3, Tag.empty() ? "0" : Tag.c_str(), "");
    // After the header come 8 lines, the number the header announces: the text, six properties and
    // the name. A property added to PropertiesToRVF changes that count and the line numbers in
    // ReadRVFLine.
    std::vector<std::string> lines{header, Text()};
    for (std::string& property : PropertiesToRVF()) lines.push_back(std::move(property));
    lines.push_back(name);
    return lines;
}

void TDocumentTextParamItem::LoadPropertyFromRVF(size_t index, const std::string& value) {
    const auto number = [&value] {
        // Stays 0 when the value does not begin with a number or does not fit, so a damaged line
        // gives 0 and no error.
        int32_t n = 0;
        std::from_chars(value.data(), value.data() + value.size(), n);
        return n;
    };
    switch (index) {
        // Raised to 0 at least, since a negative number is no text style.
        case 0: SetTextStyleNo(std::max(0, number())); break;
        case 1: minWidth_ = number(); break;
        case 2: alignment_ = number(); break;
        case 3: protected_ = value == "protect"; break;
        case 4: f_FieldID = number(); break;
        case 5:
            // Comes after index 4 because it needs the field number read there. An answer other
            // than 0 is the number the field has in this document and replaces the one read.
            if (f_Doc && f_Doc->IsScriptDocument() && !value.empty()) {
                const std::vector<uint8_t> description = kiv::DecodeBase64Bytes(value);
                if (const int32_t id = f_Doc->LoadDatamodelTextParam(f_FieldID, description); id != 0)
                    f_FieldID = id;
            }
            break;
        default: break;
    }
}

void TDocumentTextParamItem::ReadRVFLine(size_t lineNo, const std::string& line, rt::TCustomRVData& list) {
    if (lineNo == 0) {
        SetText(line);
    } else if (lineNo <= 6) {
        LoadPropertyFromRVF(lineNo - 1, line);
    } else if (lineNo == 7) {
        name_ = line;
        f_RVData = &list;
    }
}

kiv::HRESULT TDocumentTextParamItem::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    return TCustomRVItemInfo::QueryInterface(iid, out);
}

uint32_t TDocumentTextParamItem::Release() noexcept {
    // As in TDocumentTextItem, a release without a reference is logged and goes no further.
    if (RefCount() == 0) {
        kiv::PutFmt(kiv::TLogLevel::ERROR, "%s", kiv::AssertNoRefsMessage(-1, "TDocumentTextParamItem").c_str());
        return 0;
    }
    return TCustomRVItemInfo::Release();
}

void* TDocumentTextParamItem::GetInterface(const kiv::GUID& iid) noexcept {
    if (iid == kiv::IInspectable::IID) return static_cast<kiv::IInspectable*>(this);
    return TRVLabelItemInfo::GetInterface(iid);
}

void TDocumentTextParamItem::GetTranslations(kiv::TTranslationArray& translations) {
    translations.push_back({"DataField", "Поле данных"});
    translations.push_back({"Cell", "Ячейка"});
    translations.push_back({"Document", "Документ"});
}

void TDocumentTextParamItem::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (propName == "Cell") CellPropOptions(f_RVData, options);
    // The source is hidden regardless of the item's state; the field is what the user picks.
    if (propName == "DataSource") options.flags |= 1;
}

void RegisterDocumentItemClasses() {
    // Has to run before documents are read or created, since it decides which classes the item
    // factories build. Both items receive the list that asks for them.
    rt::SetTextItemClass([](rt::TCustomRVData& list) { return std::make_unique<TDocumentTextItem>(&list); });
    rt::RegisterItemClass(rt::rvsLabel,
                          [](rt::TCustomRVData& list) { return std::make_unique<TDocumentTextParamItem>(&list); });
}

}  // namespace pagora
