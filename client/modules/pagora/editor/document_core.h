// The document editor's core: the editing control's formatting of the caret position as simple
// properties (style conversions over the document's style sheet), the typing aids (typographic
// quotes, bracket pairs, the repair of words typed in the other keyboard layout), the editor's
// configuration record, anchors, following links and the scheme remarks of another module's
// scheme browser.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "modules/pagora/model/dd_intf.h"
#include "modules/pagora/model/dd_script.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/rt/RVData.h"
#include "modules/pagora/rt/RVStyle.h"
#include "modules/pagora/rt/RtHtmlWriter.h"
#include "modules/pagora/rtview/RtEditView.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/documents/document_intf.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

class QContextMenuEvent;
class QKeyEvent;
class QMenu;
class QMimeData;

namespace pagora {

// The codes of the text style conversions: the one property of the style a conversion changes.
enum TTextConversion : int32_t {
    tcFontStyle,
    tcBold,
    tcItalic,
    tcUnderline,
    tcFontName,
    tcFontSize,
    tcFgColor,
    tcBgColor,
    tcSubSuperScript,
    tcJump
};
// The paragraph conversion's one code.
inline constexpr int32_t kParaAlignment = 1;

// The value a conversion applies (the control's tag): a number, or the font name for tcFontName.
struct TConversionValue {
    int64_t number = 0;
    std::string name;
};

// The list marker of the caret's paragraph; ListNo -1 outside lists.
struct TListMarkerInfo {
    int32_t ListNo = -1;
    int32_t Level = 0;
    int32_t StartFrom = 1;
    bool UseStart = false;
};

// The editing control with the formatting of the caret position as simple properties over the
// document's style sheet. Reading asks the innermost editor (the caret's cell, tables inside cells
// included: the model's editor follows the chain); writing stores the value and converts every
// style of the selection by the property's code.
class TRVEditWrapper : public rt::RtEditView {
    Q_OBJECT

public:
    explicit TRVEditWrapper(QWidget* parent = nullptr);

    // The innermost in-place editor: the model's editor keeps the cell chain, so it is this control.
    TRVEditWrapper* InplaceEditor() { return this; }
    // The sheet of the document shown; a control without a document has none (assertion).
    rt::TRVStyle& Style() const;
    int32_t TextStylesCount() const { return static_cast<int32_t>(Style().TextStyles.size()); }
    int32_t ParaStylesCount() const { return static_cast<int32_t>(Style().ParaStyles.size()); }
    int32_t ListStylesCount() const { return static_cast<int32_t>(Style().ListStyles.size()); }
    int32_t TextStyleNo() const { return CurTextStyleNo(); }
    void SetTextStyleNo(int32_t style) { SetCurTextStyleNo(style); }
    int32_t ParaStyleNo() const { return CurParaStyleNo(); }
    void SetParaStyleNo(int32_t style) { ApplyParaStyle(style); }

    // The styles by index; an index outside 0 .. count-1 is an assertion failure ("index=%d <
    // low=%d", "index=%d > high=%d").
    const rt::TFontInfo& GetTextStyle(int32_t index) const;
    const rt::TParaInfo& GetParaStyle(int32_t index) const;
    const rt::TRVListInfo& GetListStyle(int32_t index) const;

    std::string FontName() const { return CurrentFont().FontName; }
    void SetFontName(const std::string& name) { ConvertText(tcFontName, {0, name}); }
    int32_t FontSize() const { return CurrentFont().Size; }
    void SetFontSize(int32_t size);
    kiv::TFontStyles FontStyle() const { return CurrentFont().Style; }
    void SetFontStyle(kiv::TFontStyles style) { ConvertText(tcFontStyle, {static_cast<int64_t>(style.to_ulong()), {}}); }
    bool FontBold() const { return CurrentFont().Style.test(kiv::fsBold); }
    void SetFontBold(bool on) { ConvertText(tcBold, {on, {}}); }
    bool FontItalic() const { return CurrentFont().Style.test(kiv::fsItalic); }
    void SetFontItalic(bool on) { ConvertText(tcItalic, {on, {}}); }
    bool FontUnderline() const { return CurrentFont().Style.test(kiv::fsUnderline); }
    void SetFontUnderline(bool on) { ConvertText(tcUnderline, {on, {}}); }
    rt::TColor FontFgColor() const { return CurrentFont().Color; }
    void SetFontFgColor(rt::TColor color) { ConvertText(tcFgColor, {color, {}}); }
    rt::TColor FontBgColor() const { return CurrentFont().BackColor; }
    void SetFontBgColor(rt::TColor color) { ConvertText(tcBgColor, {color, {}}); }
    bool FontSuper() const { return CurrentFont().SubSuperScriptType == rt::rvsssSuperScript; }
    void SetFontSuper(bool on) { ConvertText(tcSubSuperScript, {on ? rt::rvsssSuperScript : rt::rvsssNormal, {}}); }
    bool FontSuber() const { return CurrentFont().SubSuperScriptType == rt::rvsssSubscript; }
    void SetFontSuber(bool on) { ConvertText(tcSubSuperScript, {on ? rt::rvsssSubscript : rt::rvsssNormal, {}}); }
    int32_t ParaAlign() const { return GetParaStyle(ParaStyleNo()).Alignment; }
    void SetParaAlign(int32_t alignment);
    TListMarkerInfo ListMarker() const;

    // The conversion handlers: the style like the one at oldIndex with the one property of the
    // code changed to the value; an equal style of the sheet (searched from oldIndex) is reused,
    // else one is added as part of the open edit, named "<новый стиль N>" with its index N and not
    // Standard.
    int32_t ConvertTextStyle(int32_t oldIndex, int32_t code, const TConversionValue& value);
    int32_t ConvertParaStyle(int32_t oldIndex, int32_t code, const TConversionValue& value);

protected:
    int32_t DoStyleConversion(int32_t style, int32_t code) override;
    int32_t DoParaStyleConversion(int32_t style, int32_t code) override;

private:
    const rt::TFontInfo& CurrentFont() const { return GetTextStyle(TextStyleNo()); }
    // Stores the value and converts the selection's styles (the typing style without one).
    void ConvertText(int32_t code, TConversionValue value);

    TConversionValue tag_;
};

// The word delimiters of the editor: the engine's own, and the guillemets and the ellipsis.
inline constexpr std::u16string_view kEditorDelimiters =
    u" .;,:(){}\"/\\<>!?[]\u2013\u2014\u2018\u2019\u201C\u201D\u00AB\u00BB\u2026";

// The typing aids of one character key.
struct TTypedKey {
    char16_t key = 0;                   // the character typed
    std::optional<char16_t> closing;    // the closing character inserted after the caret first
};
struct TTypingAids {
    bool replaceQuotes = false;
    bool helpBrackets = false;
    bool russianLayout = false;
};
// The double quote becomes « at a paragraph's or item's start (no previous character), » after «,
// « after a delimiter and » after anything else, with replaceQuotes and the Russian layout only;
// with helpBrackets an opening character of ( ) [ ] { } « » < > " " ' ' brings its closing one.
TTypedKey TypeKey(char16_t key, std::optional<char16_t> previous, const TTypingAids& aids,
                  std::u16string_view delimiters = kEditorDelimiters);
// The closing character of a pair's opening one.
std::optional<char16_t> ClosingBracket(char16_t opening);

// The word typed last: the characters of the text before the caret after its last space.
std::u16string_view LastTypedWord(std::u16string_view textBeforeCaret);

// The word with every character moved key by key from the US layout to the Russian one, and back
// (a Russian character at its first key); characters of no key stay.
std::u16string UsToRussianLayout(std::u16string_view word);
std::u16string RussianToUsLayout(std::u16string_view word);
// The word (UTF-8) unchanged when the checker accepts it, else its Russian-layout form when that is
// correct, else its US-layout form when that is, else unchanged. Without a checker unchanged.
std::string ConvertLayout(kiv::ISpellChecker* checker, const std::string& word);

// The editor's configuration record: each flag an empty item whose presence means true.
struct TEditorConfig {
    bool showSpecSym = false;    // tag 1
    bool replaceQuotes = false;  // tag 2
    bool helpBrackets = false;   // tag 3
    bool autoLocale = false;     // tag 4
    bool operator==(const TEditorConfig&) const = default;
};
// Every flag false, then true for each tag present.
TEditorConfig LoadEditorConfig(kiv::TTaggedReader& reader);
void SaveEditorConfig(const TEditorConfig& config, kiv::TTaggedWriter& writer);

// One more than the largest numeric tag of the document's checkpoints, table cells included; 0
// when there is none.
int32_t NextAnchorIdOf(rt::TCustomRVData& items);

// What following a hyperlink reaches: the document's own anchors, the desktop for an outside
// address and the kernel's modules for a command on a node.
struct TJumpTargets {
    std::function<bool(int32_t anchor)> gotoAnchor;
    std::function<bool(const std::string& address)> openAddress;
    kiv::IKivoraKernel* kernel = nullptr;
    // A browser's own: it shows a document node opened by command 1 itself (the anchor, the
    // node), and runs a node whose link names no module. Without them the module runs the node,
    // and a link without a module does nothing.
    std::function<void(int32_t anchor, double node)> showNode = nullptr;
    std::function<void(double node)> runNode = nullptr;
};
// Command 1 with node 0 (for a browser any command) goes to the link's anchor; a negative command
// does nothing; command 1 with a negative
// node opens the address (the action's module); another command on a negative node does nothing;
// any other command runs on the node: the module the action names is asked for INodeAction and
// runs it with the node's record from the tree ("metabase"). The command's error is raised.
void FollowHyperLink(IDocumentHyperLinkItem& link, const TJumpTargets& targets);

// The clipboard formats of the editor, registered on first use: the selected cells of a table and
// the advanced data of the links of a copied range.
uint32_t DocumentTableFormat();
uint32_t AdvancedInfoFormat();

// The advanced data of a copied range of the list (items first to last): every text item carrying
// a link is tagged with its index + 1 and its entry written (tag 1 that number, then what the link
// stores). Empty when the range holds no link.
std::vector<uint8_t> CopyAdvancedInfo(rt::TCustomRVData& items, size_t first, size_t last);
// The number of selected cells of a document table (its selected columns by its selected rows); 0
// for any other item.
int SelectedCellCount(rt::TCustomRVItemInfo* item);
// The copied selected cells of a document table with at least two of them; empty otherwise.
std::vector<uint8_t> CopySelectedCells(rt::TCustomRVItemInfo* item);
// Pastes copied cells at the selection of a document table with a selected cell; false when the
// item is none or the block is malformed (what was read before the fault stays pasted).
bool PasteSelectedCells(rt::TCustomRVItemInfo* item, std::span<const uint8_t> block);

// After a picture, a signature or a link's text, what is typed next is plain text.
bool EndsLinkOrPicture(rt::TCustomRVItemInfo& current);

// The remarks of the top-level text items carrying a scheme link, in document order.
std::vector<TRemarkObj> RemarksOf(const rt::TCustomRVData& items);

// What the editor's popup menu offers before the commands of the editor's subclass: the checker's
// suggestions for the misspelled word under the caret (in bold, enabled unless read-only),
// "Добавить в словарь" with "Словарь пользователя" (enabled when the checker has a user
// dictionary) and a separator; then the current item's own entries and a separator.
struct TEditorPopup {
    kiv::ISpellChecker* checker = nullptr;  // nil while spell checking is off
    std::string word;                       // the misspelled word under the caret, empty for none
    bool readOnly = false;
    std::function<void(const std::string& suggestion)> replace;
    // Called after the word went into the user dictionary.
    std::function<void(const std::string& word)> added;
    kiv::IMenuCustomizer* customizer = nullptr;
};
// Clears the menu and fills it so.
void FillEditorPopup(QMenu& menu, const TEditorPopup& popup);

// The document's remarks in the shape the scheme browser takes, and back.
kiv::TRemarkObj ToBrowserRemark(const TRemarkObj& remark);
TRemarkObj FromBrowserRemark(const kiv::TRemarkObj& remark);

// The form a document's picture takes in HTML: GIF, JPEG and PNG as they are, any other image
// converted to PNG; nothing for bytes that are no image the client knows. A picture of the module
// gives its stored bytes, any other its own.
std::optional<rt::TRtWebPicture> WebPicture(const rt::TRVGraphicItemInfo& picture);

// The document editor: the editing control over a document of the module, with its own items,
// loading and saving through the document's script object, anchors, links, the typing aids, scheme
// remarks shown by another module's browser, live spelling through the module's checker and its
// popup menu. Tab in a table's last cell adds a row (the view's automatic row add is on). GUI
// thread only.
class TDocumentCore : public TRVEditWrapper, public kiv::IMailProvider {
    Q_OBJECT

public:
    explicit TDocumentCore(QWidget* parent = nullptr);
    ~TDocumentCore() override;

    // ---- The events the owner listens to; OnKeyPress and OnKeyDown answer true to swallow.
    std::function<void()> OnCaretMove;
    std::function<bool(QChar& key)> OnKeyPress;
    std::function<bool(QKeyEvent& event)> OnKeyDown;

    // The kernel (required: assertion); the style sheet is initialised with it.
    virtual void Init(kiv::IKivoraKernel* kernel);
    kiv::IKivoraKernel* Kernel() const { return kernel_.Get(); }
    TDocumentText& Document() const { return *document_; }

    const std::string& Title() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }
    int32_t ID() const { return id_; }
    void SetID(int32_t id) { id_ = id; }
    bool ShowSpecSym() const { return ShowSpecialCharacters(); }
    void SetShowSpecSym(bool value) { SetShowSpecialCharacters(value); }
    bool ReplaceQuotes() const { return replaceQuotes_; }
    void SetReplaceQuotes(bool value) { replaceQuotes_ = value; }
    bool HelpBrackets() const { return helpBrackets_; }
    void SetHelpBrackets(bool value) { helpBrackets_ = value; }
    bool AutoLocale() const { return autoLocale_; }
    // On fetches the spell checker anew.
    void SetAutoLocale(bool value);
    // The keyboard layout is Russian: the input method's locale by default.
    void SetRussianLayout(std::function<bool()> russian) { russianLayout_ = std::move(russian); }

    // The configuration record: every flag false, then true for each tag present; and written.
    void LoadConfig(kiv::TTaggedReader& reader);
    void SaveConfig(kiv::TTaggedWriter& writer) const;

    // The document's script object, made on first use.
    script::TDocConstructor& GetConstructor();
    // Replaces the document with the bytes (a stored document or text in that code page) and
    // attaches the datamodel when one is given; live spelling restarts, Modified becomes false and
    // the next anchor id follows the document's largest numeric anchor.
    void LoadRawData(std::span<const uint8_t> data, TDocumentCodePage codePage, bool isRawData,
                     kiv::IDesignDatamodel* datamodel = nullptr);
    void PrepareDatamodelForData(kiv::IDesignDatamodel* datamodel);
    void SaveDocument(kiv::TTaggedWriter& writer, bool clearModified);
    void ClearDatamodelDependences() { document_->ClearDatamodelDependences(); }

    // IUnknown: the control answers its interfaces for as long as it lives (its owner frees it,
    // a release does not). A subclass that answers more asks this one for the rest.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    // IMailProvider: the document as the mail's HTML body titled Title, each picture in its web
    // form as a related attachment "img" + N + "." + extension with the content id N, which the
    // page refers to as "cid:N"; N counts only the pictures attached.
    void FillMailMessage(kiv::IMailMessageSmtp* message) override;

    // The engine's paste, then the deferred step as a queued call (PasteDeferred).
    void Paste() override;
    void SetReadOnly(bool value) override;

    // ---- Inserts at the caret, in the innermost list; each one undo step, reformatted.
    bool InsertPicture(double node);
    bool InsertSign(int32_t imgID, kiv::TImageSize imgSize);
    bool InsertTable(int32_t rows, int32_t cols);
    bool InsertTextParam();
    // A link with that text (the title when empty), an outside address (empty for none) and the
    // node it leads to (0 the document itself, -1 an outside address).
    bool InsertHyperLink(const std::string& text, const std::string& extLink, double node);
    bool InsertSchemeHyperLink(const TRemarkObj& remark);

    // A new anchor on the selection's start: its id, or -1 without a selection.
    int32_t SetCheckpoint(const std::string& name);
    // The next anchor id, which is then taken.
    int32_t GetNextCheckpointId() { return nextAnchorId_++; }
    // Every picture rescaled, then the document laid out again.
    void Optimize();
    // A negative style removes the lists of the selected paragraphs; otherwise that list style at
    // level 0, numbered from 1.
    bool ApplyList(int32_t style);
    // The linear text length; 1 when the control cannot tell.
    int32_t GetTextLength() const;

    // The library the style sheet is bound to (0 none); binding clamps the current styles, sets
    // Modified and lays the document out again.
    double StyleLibraryID() const { return document_->Style().LibraryID(); }
    void SetStyleLibraryID(double id);

    // ---- Spell checking.
    bool SpellCheck() const { return spellCheck_; }
    void SetSpellCheck(bool value);
    // The global switch's listener: keeps the checker and follows the switch.
    void SpellCheckerSubscriber(kiv::ISpellChecker* checker);
    // Where the spell checker comes from (the kernel's component "spell_checker" by default).
    void SetCheckerSource(std::function<kiv::ComPtr<kiv::ISpellChecker>()> source) { checkerSource_ = std::move(source); }
    // The menu the popup shows, filled before it opens.
    void DoPopup(QMenu& menu);

    // ---- Following links.
    void SetOpenAddress(std::function<bool(const std::string&)> open) { openAddress_ = std::move(open); }
    // The jump of a link text: a scheme link shows its remark, a hyperlink goes where it leads.
    void DoJump(rt::TCustomRVItemInfo* item);

    // ---- Scheme remarks, through the browser of FCommentSchemeCtrl (nothing without one).
    QObject* FCommentSchemeCtrl = nullptr;
    bool FRemarkEditing = false;
    virtual bool IsDtSchemeBrowser() { return false; }
    bool SchemeBrowserExists() const { return Browser() != nullptr; }
    bool SchemeBrowserVisible() const;
    QWidget* TopParentControl() { return window(); }
    std::vector<TRemarkObj> GetAllRemarks() const { return RemarksOf(document_->Items()); }
    void ViewScheme();
    void SetRemarksViewFocused();
    // Starts picking a remark: the caret position and text length are recorded.
    void BeginRemark();
    void SchemeRemarkClick(QObject* /*sender*/) { PickRemark(false); }
    void SchemeRemarkSelRect(QObject* /*sender*/) { PickRemark(true); }
    void ShowSchemeHyperLink(const TRemarkObj& remark);
    void ShowAllSchemeHyperLinks(const std::vector<TRemarkObj>& remarks);
    void HideAllSchemeHyperLinks();

protected:
    virtual bool HandleKeyPress(QChar& key);
    virtual bool HandleKeyDown(QKeyEvent& event);
    virtual void HandleCaretMove();
    virtual void ExtendPopupMenu(QMenu& /*menu*/) {}
    virtual void RawDataChanged() {}
    // Where the links of the document lead: its own anchors, the desktop and the kernel's modules.
    virtual TJumpTargets JumpTargets();
    // The table whose cells are selected or edited, else the caret's item.
    rt::TCustomRVItemInfo* OuterItem() const;

    bool DoKeyDown(QKeyEvent& event) override { return HandleKeyDown(event); }
    bool DoKeyPress(QChar& ch) override { return HandleKeyPress(ch); }
    void DoCaretMove() override { HandleCaretMove(); }
    void DoChange() override;
    void DoCopy(QMimeData& data) override;
    bool DoBeforePaste() override;
    bool DoSpellingCheck(const std::string& word) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The finishing step of a paste: cells pasted into selected cells (one undo step of their
    // own), the pasted items made the document's own, the document laid out again and the caret
    // put back. A paste that brought nothing, or failed and was taken back, is refused aloud.
    void PasteDeferred();
    // Shows the document (a new one, or one loaded again) with its anchors while editable.
    void ShowDocument();
    kiv::ComPtr<kiv::ISpellChecker> FetchChecker() const;
    kiv::ISchemeRemarksBrowser* Browser() const;
    void AttachBrowser();
    void PickRemark(bool rectangle);
    // Inserts the item as one undo step and lays out again; the text style becomes 0 after it.
    bool InsertAndReformat(std::unique_ptr<rt::TCustomRVItemInfo> item, bool plainAfter);

    kiv::ComPtr<kiv::IKivoraKernel> kernel_;
    std::unique_ptr<TDocumentText> document_;
    kiv::ComPtr<script::TDocConstructor> constructor_;
    int32_t savedCaretPos_ = 0;
    int32_t schemeLinkPos_ = 0;
    int32_t schemeLinkTextLen_ = 0;
    std::string title_;
    int32_t id_ = 0;
    bool changeInProgress_ = false;
    int32_t nextAnchorId_ = 0;
    kiv::ComPtr<kiv::ISpellChecker> checker_;
    bool spellCheck_ = false;
    bool replaceQuotes_ = false;
    bool helpBrackets_ = false;
    bool autoLocale_ = false;
    bool pasted_ = false;
    std::function<bool()> russianLayout_;
    std::function<kiv::ComPtr<kiv::ISpellChecker>()> checkerSource_;
    std::function<bool(const std::string&)> openAddress_;
};

}  // namespace pagora
