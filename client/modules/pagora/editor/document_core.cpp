/*
 * Implements the document editor on top of a rich-text control: formatting, typing aids,
 * clipboard, inserts, links, spell checking and mail. The wrapper turns a formatting change into a
 * search for, or the addition of, a style in the sheet. Free functions hold logic that needs no
 * editor, and the core class calls them with its own state. The core owns the document and lends
 * its items to the view, so the view is detached before the document is replaced or destroyed.
 * Init swaps in a document made with the kernel, and a paste runs in two stages, the second from
 * the event loop.
 */
#include "modules/pagora/editor/document_core.h"

#include <algorithm>
#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFont>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>

#include "modules/pagora/model/dd_items.h"
#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/model/dd_utils.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "modules/pagora/model/dd_types.h"
#include "modules/pagora/rt/RVItemClasses.h"
#include "rtl/core/objects/CoreObjects.h"
#include "rtl/gui/files/ExtDef.h"
#include "rtl/gui/images/Images.h"
#include "rtl/gui/text/GlobalSpellCheck.h"
#include "rtl/gui/trees/CommonClasses.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/errors/Bugs.h"
#include "platform/text/CodePages.h"

namespace pagora {

namespace {

// The index checked against 0 and count-1 as the style getters check it.
void CheckStyleIndex(int32_t index, size_t count) {
    // The text is built first so that the assertion shows both the index and the limit. An empty
    // list gives high = -1, so even index 0 fails there.
    char text[64];
    if (index < 0) {
        std::snprintf(text, sizeof text, "index=%d < low=%d", index, 0);
        KIV_ASSERT_MSG(false, text);
    }
    const int32_t high = static_cast<int32_t>(count) - 1;
    if (index > high) {
        std::snprintf(text, sizeof text, "index=%d > high=%d", index, high);
        KIV_ASSERT_MSG(false, text);
    }
}

// The keys of both layouts, key by key, unshifted then shifted.
constexpr std::u16string_view kUsKeys = u"qQwWeErRtTyYuUiIoOpP[{]}aAsSdDfFgGhHjJkKlL;:'\"zZxXcCvVbBnNmM,<.>/?";
// Paired with kUsKeys by position: q at 0 stands for й and the shifted Q at 1 for Й. A key added
// to one string needs its partner at the same place in the other.
constexpr std::u16string_view kRussianKeys =
    u"йЙцЦуУкКеЕнНгГшШщЩзЗхХъЪфФыЫвВаАпПрРоОлЛдДжЖэЭяЯчЧсСмМиИтТьЬбБюЮ.,";
// MapKeys uses a position found in one string as an index into the other, so unequal lengths could
// read past the end.
static_assert(kUsKeys.size() == kRussianKeys.size());

// Characters without a partner, such as digits, stay as they are. Each one is looked up once, so a
// mapped character is not mapped again.
std::u16string MapKeys(std::u16string_view word, std::u16string_view from, std::u16string_view to) {
    std::u16string result(word);
    for (char16_t& c : result)
        if (const size_t at = from.find(c); at != std::u16string_view::npos) c = to[at];
    return result;
}

// Saved settings are told apart by these numbers alone, so changing one would make settings stored
// earlier read as another option. 0 cannot be used, since it ends the list in LoadEditorConfig.
constexpr kiv::TBinTag kConfigShowSpecSym = 1, kConfigReplaceQuotes = 2, kConfigHelpBrackets = 3,
                       kConfigAutoLocale = 4;
constexpr int32_t kOpenCommand = 1;

}  // namespace

// ---- The editing control's properties.

TRVEditWrapper::TRVEditWrapper(QWidget* parent) : rt::RtEditView(parent) {}

// Needs an editor, so the style getters and converters below, which all come through here, need
// one as well.
rt::TRVStyle& TRVEditWrapper::Style() const {
    KIV_ASSERT_MSG(Editor(), "the control shows no document");
    return Editor()->Style();
}

// The index is checked while it is still signed; cast first, -1 would turn into a huge unsigned
// position.
const rt::TFontInfo& TRVEditWrapper::GetTextStyle(int32_t index) const {
    CheckStyleIndex(index, Style().TextStyles.size());
    return Style().TextStyles[static_cast<size_t>(index)];
}

const rt::TParaInfo& TRVEditWrapper::GetParaStyle(int32_t index) const {
    CheckStyleIndex(index, Style().ParaStyles.size());
    return Style().ParaStyles[static_cast<size_t>(index)];
}

const rt::TRVListInfo& TRVEditWrapper::GetListStyle(int32_t index) const {
    CheckStyleIndex(index, Style().ListStyles.size());
    return Style().ListStyles[static_cast<size_t>(index)];
}

// Asking for the size already in force starts no conversion.
void TRVEditWrapper::SetFontSize(int32_t size) {
    if (size != FontSize()) ConvertText(tcFontSize, {size, {}});
}

void TRVEditWrapper::SetParaAlign(int32_t alignment) {
    // DoParaStyleConversion receives only a style and a code, so the new alignment has to lie in
    // tag_ before the conversion starts.
    tag_ = {alignment, {}};
    ApplyParaStyleConversion(kParaAlignment);
}

// A marker is looked for only at the start of the caret's run of items: the loop walks back while
// SameAsPrev is set. With a marker followed by two texts and the caret in the last, i goes 2, 1,
// 0. No editor, no current item or no marker there gives the default info.
TListMarkerInfo TRVEditWrapper::ListMarker() const {
    TListMarkerInfo info;
    if (!Editor()) return info;
    const rt::TCustomRVData& list = Editor()->InplaceData();
    size_t i = Editor()->CurItemNo();
    if (i >= list.ItemCount()) return info;
    while (i > 0 && list.Item(i).SameAsPrev) --i;
    if (auto* marker = dynamic_cast<const rt::TRVMarkerItemInfo*>(&list.Item(i))) {
        info.ListNo = marker->ListNo;
        info.Level = marker->Level;
        info.StartFrom = marker->StartFrom;
        info.UseStart = marker->Reset;
    }
    return info;
}

// The value waits in tag_ because DoStyleConversion is given only the old style and the code; it
// has to be stored before the conversion begins.
void TRVEditWrapper::ConvertText(int32_t code, TConversionValue value) {
    tag_ = std::move(value);
    ApplyStyleConversion(code);
}

int32_t TRVEditWrapper::DoStyleConversion(int32_t style, int32_t code) { return ConvertTextStyle(style, code, tag_); }

int32_t TRVEditWrapper::DoParaStyleConversion(int32_t style, int32_t code) {
    return ConvertParaStyle(style, code, tag_);
}

// The style passed in is left alone, since other text may use it: a copy takes the one change, the
// sheet is searched for an equal style, and only a miss adds a new one. The result is the index to
// use in place of the old one. An unknown code leaves the copy equal to the old style.
int32_t TRVEditWrapper::ConvertTextStyle(int32_t oldIndex, int32_t code, const TConversionValue& value) {
    rt::TFontInfo temp = GetTextStyle(oldIndex);
    const bool on = value.number != 0;
    switch (code) {
        // This replaces the whole set of flags, while the next three cases switch one flag and
        // keep the others.
        case tcFontStyle: temp.Style = kiv::TFontStyles(static_cast<unsigned long long>(value.number)); break;
        case tcBold: temp.Style.set(kiv::fsBold, on); break;
        case tcItalic: temp.Style.set(kiv::fsItalic, on); break;
        case tcUnderline: temp.Style.set(kiv::fsUnderline, on); break;
        case tcFontName: temp.FontName = value.name; break;
        case tcFontSize: temp.Size = static_cast<int32_t>(value.number); break;
        case tcFgColor: temp.Color = static_cast<rt::TColor>(value.number); break;
        case tcBgColor: temp.BackColor = static_cast<rt::TColor>(value.number); break;
        case tcSubSuperScript: temp.SubSuperScriptType = static_cast<int32_t>(value.number); break;
        case tcJump: temp.Jump = on; break;
        default: break;
    }
    // An equal style from the old index on, else anywhere in the sheet.
    for (int32_t start : {oldIndex, 0})
        if (const int32_t found = Style().FindSuchStyle(start, temp); found >= 0) return found;
    // The number in the name is the count before the addition: a sheet of 12 text styles gets a
    // name with 12 in it.
    temp.StyleName = "<новый стиль " + std::to_string(Style().TextStyles.size()) + ">";
    temp.Standard = false;
    return Editor()->AddTextStyle(temp);
}

// The paragraph counterpart of ConvertTextStyle, with the alignment as its one possible change;
// for another code the value is ignored.
int32_t TRVEditWrapper::ConvertParaStyle(int32_t oldIndex, int32_t code, const TConversionValue& value) {
    rt::TParaInfo temp = GetParaStyle(oldIndex);
    if (code == kParaAlignment) temp.Alignment = static_cast<int32_t>(value.number);
    for (int32_t start : {oldIndex, 0})
        if (const int32_t found = Style().FindSuchStyle(start, temp); found >= 0) return found;
    temp.StyleName = "<новый стиль " + std::to_string(Style().ParaStyles.size()) + ">";
    temp.Standard = false;
    return Editor()->AddParaStyle(temp);
}

// The two strings are read in parallel: « at position 3 of the first gives » at position 3 of the
// second. Straight quotes close with themselves, and a closing bracket is not found, so it has no
// partner.
std::optional<char16_t> ClosingBracket(char16_t opening) {
    constexpr std::u16string_view open = u"([{\u00AB<\"'", close = u")]}\u00BB>\"'";
    const size_t at = open.find(opening);
    if (at == std::u16string_view::npos) return std::nullopt;
    return close[at];
}

// Works out what a key press is to type without touching the document; HandleKeyPress applies the
// result. A straight quote becomes « or » only with the option on and the Russian layout active.
TTypedKey TypeKey(char16_t key, std::optional<char16_t> previous, const TTypingAids& aids,
                  std::u16string_view delimiters) {
    TTypedKey typed{key, std::nullopt};
    if (aids.replaceQuotes && aids.russianLayout && key == u'"') {
        // With nothing before the caret the quote opens, and right after « it closes, which gives
        // the empty pair «». Otherwise the character before decides: one of the delimiters makes
        // it open, anything else, such as the last letter of a word, makes it close.
        if (!previous || *previous == u'\u00AB')
            typed.key = previous ? u'\u00BB' : u'\u00AB';
        else
            typed.key = delimiters.find(*previous) != std::u16string_view::npos ? u'\u00AB' : u'\u00BB';
    }
    // Looked up for the key after replacement: a straight quote that became « is paired with »,
    // and one that became » gets no partner.
    if (aids.helpBrackets) typed.closing = ClosingBracket(typed.key);
    return typed;
}

// Only the plain space separates words: "раз два" gives "два", and text that ends in a space gives
// an empty word. The result points into the argument, so it must not outlive that text.
std::u16string_view LastTypedWord(std::u16string_view textBeforeCaret) {
    const size_t space = textBeforeCaret.rfind(u' ');
    return space == std::u16string_view::npos ? textBeforeCaret : textBeforeCaret.substr(space + 1);
}

// Reads each Latin character as the key it sits on, so "ghbdtn" becomes "привет".
std::u16string UsToRussianLayout(std::u16string_view word) { return MapKeys(word, kUsKeys, kRussianKeys); }

std::u16string RussianToUsLayout(std::u16string_view word) { return MapKeys(word, kRussianKeys, kUsKeys); }

// The word comes back unchanged unless the checker rejects it and accepts its other-layout form,
// so a word unknown in both layouts is not touched. Russian is tried first: "ghbdtn" gives
// "привет" if the checker knows that word. Without a checker nothing is converted.
std::string ConvertLayout(kiv::ISpellChecker* checker, const std::string& word) {
    if (!checker || checker->CheckWord(word)) return word;
    const std::u16string typed = kiv::platform::Utf8ToUtf16(word);
    for (const std::u16string& other : {UsToRussianLayout(typed), RussianToUsLayout(typed)}) {
        const std::string candidate = kiv::platform::Utf16ToUtf8(other);
        // A form equal to the word has already been rejected above, so it is not checked twice.
        if (candidate != word && checker->CheckWord(candidate)) return candidate;
    }
    return word;
}

// The presence of a tag is the whole message: it switches its option on. An option whose tag is
// absent keeps the default of TEditorConfig, and other tags are passed over.
TEditorConfig LoadEditorConfig(kiv::TTaggedReader& reader) {
    TEditorConfig config;
    for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag == kConfigShowSpecSym) config.showSpecSym = true;
        if (tag == kConfigReplaceQuotes) config.replaceQuotes = true;
        if (tag == kConfigHelpBrackets) config.helpBrackets = true;
        if (tag == kConfigAutoLocale) config.autoLocale = true;
    }
    return config;
}

// Has to use the same tags as LoadEditorConfig; a new option needs a line in both.
void SaveEditorConfig(const TEditorConfig& config, kiv::TTaggedWriter& writer) {
    writer.PutEmptyIf(kConfigShowSpecSym, config.showSpecSym);
    writer.PutEmptyIf(kConfigReplaceQuotes, config.replaceQuotes);
    writer.PutEmptyIf(kConfigHelpBrackets, config.helpBrackets);
    writer.PutEmptyIf(kConfigAutoLocale, config.autoLocale);
}

int32_t NextAnchorIdOf(rt::TCustomRVData& items) {
    // Starting at -1 makes the first anchor of a document without any get number 0; anchors 3 and
    // 7 give 8. Gaps are not filled.
    int32_t largest = -1;
    items.EnumItems([&](rt::TCustomRVItemInfo& item, rt::TCustomRVData&, size_t) {
        if (item.Checkpoint) largest = std::max(largest, AnchorNumber(item.Checkpoint->Tag));
    });
    return largest + 1;
}

// The sign of the node picks the kind of link: 0 is an anchor in this document, a negative node is
// an outside address, and a positive one is a node of the tree. An optional target that is not set
// makes its case do nothing. Failures are thrown, for the caller to report.
void FollowHyperLink(IDocumentHyperLinkItem& link, const TJumpTargets& targets) {
    const kiv::TKivNodeAction action = link.GetNodeAction();
    const double node = link.GetHelpNode();
    // A browser follows every link without a node into its page; the editor only command 1.
    if (node == 0 && (action.Command == kOpenCommand || targets.showNode)) {
        if (targets.gotoAnchor) targets.gotoAnchor(link.GetAnchor());
        return;
    }
    // Tested after the anchor case, so a browser still follows a link with node 0 even when its
    // command is negative.
    if (action.Command < 0) return;
    if (action.Command == kOpenCommand && node < 0) {
        // For an outside link the Module field holds the address itself.
        if (targets.openAddress) targets.openAddress(action.Module);
        return;
    }
    // The address an outside link keeps is no module's name.
    if (node < 0) return;
    kiv::TKivNodeInfo info;
    bool known = false;
    // Reads the node at most once per link: a browser needs its type early, while the editor needs
    // it only when a module is to be called. The known flag keeps the later call from repeating
    // the work.
    const auto readNode = [&] {
        auto tree = kiv::GetKernelModule<kiv::ITreeManipulator>(targets.kernel, "metabase");
        if (!tree) throw kiv::Exception("Модуль \"metabase\" недоступен");
        if (!tree->GetNodeInfo(node, info, 0)) throw kiv::Exception("Узел не найден");
        known = true;
    };
    if (targets.showNode) {
        readNode();
        // Only a document opened by command 1 is shown in the browser's own page; other node types
        // and commands go on to the module or to runNode.
        if (info.NodeTypeID == kDocumentNodeType && action.Command == kOpenCommand) {
            targets.showNode(link.GetAnchor(), node);
            return;
        }
    }
    // With no module named, the node is handed over whole and its command is not passed on.
    if (action.Module.empty()) {
        if (targets.runNode) targets.runNode(node);
        return;
    }
    auto module = kiv::GetKernelModule<kiv::INodeAction>(targets.kernel, action.Module);
    if (!module) throw kiv::Exception("Модуль \"" + action.Module + "\" недоступен");
    if (!known) readNode();
    kiv::TNodeDescriptor descriptor;
    descriptor.NodeID = info.NodeID;
    descriptor.NodeType = info.NodeTypeID;
    descriptor.Name = info.Text;
    descriptor.Path = info.NodePath;
    descriptor.AccessMask = info.accessMask;
    // The module reports failure by returning an error object, which is turned into an exception
    // here so that it travels the same way as the other failures.
    if (kiv::ComPtr<kiv::IError> error = module->Invoke(action.Command, descriptor, {}, 0))
        throw kiv::Exception(error->GetMessage());
}

uint32_t DocumentTableFormat() {
    // The static makes the registration happen at the first call; later calls return the same
    // number.
    static const uint32_t format = kiv::RegisterClipboardFormat("kiv:DocumentTable");
    return format;
}

uint32_t AdvancedInfoFormat() {
    static const uint32_t format = kiv::RegisterClipboardFormat("kiv:Document:Item:AdvancedInfo");
    return format;
}

// Goes through first to last inclusive and also stops at the end of the list, so an empty list
// with the range 0 to 0 writes nothing. Text items without an attached item are skipped, and if
// there are no others the result is empty.
std::vector<uint8_t> CopyAdvancedInfo(rt::TCustomRVData& items, size_t first, size_t last) {
    kiv::TMemoryTaggedWriter writer;
    for (size_t i = first; i <= last && i < items.ItemCount(); ++i) {
        auto* text = dynamic_cast<TDocumentTextItem*>(&items.Item(i));
        if (!text || !text->AttachedItem()) continue;
        const auto number = static_cast<int32_t>(i + 1);
        // The same number goes into the item's Tag and in front of its data, so that the two can
        // be matched later. It is the position plus one: the item at index 4 gets 5. Note that
        // this changes the items of the open document, not copies of them.
        text->Tag = std::to_string(number);
        writer.PutInt(1, number);
        text->AttachedItem()->Store(*text, writer);
    }
    return writer.ToByteArray();
}

// A null item or one that is no document table fails the cast and counts as 0. The selection is a
// rectangle, so 3 columns by 2 rows give 6.
int SelectedCellCount(rt::TCustomRVItemInfo* item) {
    auto* table = dynamic_cast<TDocumentTable*>(item);
    return table ? table->SelectedColsCount() * table->SelectedRowsCount() : 0;
}

std::vector<uint8_t> CopySelectedCells(rt::TCustomRVItemInfo* item) {
    // One selected cell is left to the ordinary copy. A count of 2 or more also proves that the
    // item is a TDocumentTable, which the static_cast below relies on.
    if (SelectedCellCount(item) < 2) return {};
    kiv::TMemoryTaggedWriter writer;
    static_cast<TDocumentTable*>(item)->CopySelected(writer);
    return writer.ToByteArray();
}

bool PasteSelectedCells(rt::TCustomRVItemInfo* item, std::span<const uint8_t> block) {
    // A single selected cell is enough here, unlike in CopySelectedCells.
    if (SelectedCellCount(item) < 1) return false;
    kiv::TMemoryTaggedReader reader(block.data(), block.size());
    return static_cast<TDocumentTable*>(item)->PasteSelected(reader);
}

// HandleKeyDown asks this to decide whether the text typed next must go back to the plain style.
bool EndsLinkOrPicture(rt::TCustomRVItemInfo& current) {
    if (dynamic_cast<TDocumentGraphicItem*>(&current)) return true;
    auto* text = dynamic_cast<TDocumentTextItem*>(&current);
    return text && text->IsItemImplements(IHyperLinkItem::IID);
}

std::vector<TRemarkObj> RemarksOf(const rt::TCustomRVData& items) {
    std::vector<TRemarkObj> remarks;
    for (const auto& item : items.Items()) {
        auto* text = dynamic_cast<const TDocumentTextItem*>(item.get());
        kiv::ComPtr<ISchemeHyperLinkItem> link;
        // The interface is asked for only on text items, and the extra test of link covers a
        // success that hands out no object.
        if (text && text->GetItemInterface(ISchemeHyperLinkItem::IID, reinterpret_cast<void**>(link.Put())) && link)
            remarks.push_back(link->GetRemark());
    }
    return remarks;
}

// Rebuilds the menu from nothing: suggestions and the dictionary submenu only for a misspelled
// word, then whatever the customizer adds. The popup structure is needed only during this call.
void FillEditorPopup(QMenu& menu, const TEditorPopup& popup) {
    menu.clear();
    if (popup.checker && !popup.word.empty()) {
        for (const std::string& suggestion : popup.checker->GetSuggestions(popup.word)) {
            QAction* action = menu.addAction(QString::fromStdString(suggestion));
            QFont font = action->font();
            font.setBold(true);
            action->setFont(font);
            // A read-only document still lists the suggestions but does not let them be chosen;
            // adding to the dictionary stays possible, as it does not alter the document.
            action->setEnabled(!popup.readOnly);
            // Everything is captured by value, because the click comes while the menu runs, when
            // the popup structure in DoPopup is already gone.
            QObject::connect(action, &QAction::triggered, &menu, [replace = popup.replace, suggestion] {
                if (replace) replace(suggestion);
            });
        }
        const kiv::ComPtr<kiv::ISpellUserDictionary> user = popup.checker->GetUserDictionary();
        // The submenu is shown even without a user dictionary, only disabled.
        QMenu* add = menu.addMenu(QStringLiteral("Добавить в словарь"));
        add->setEnabled(user != nullptr);
        QAction* userWords = add->addAction(QStringLiteral("Словарь пользователя"));
        userWords->setEnabled(user != nullptr);
        // The captured ComPtr keeps the dictionary alive for as long as the menu can call this.
        QObject::connect(userWords, &QAction::triggered, &menu, [user, word = popup.word, added = popup.added] {
            if (!user) return;
            user->AddWord(word);
            if (added) added(word);
        });
        menu.addSeparator();
    }
    if (popup.customizer) {
        kiv::ComPtr<kiv::TMenuModifier> modifier(new kiv::TMenuModifier(&menu));
        popup.customizer->ModifyDesignerMenu(modifier.Get());
        menu.addSeparator();
    }
}

// The editor and the browser each have their own remark type, so the fields are carried over one
// by one. A field added to them has to be copied here and in FromBrowserRemark, or it is lost on
// the way.
kiv::TRemarkObj ToBrowserRemark(const TRemarkObj& remark) {
    kiv::TRemarkObj result;
    result.SchemeID = remark.schemeId;
    for (const TDPoint& p : remark.points) result.Points.push_back({p.x, p.y});
    result.ViewPoint.Org = {remark.viewPoint.origin.x, remark.viewPoint.origin.y};
    result.ViewPoint.Scale = remark.viewPoint.scale;
    return result;
}

TRemarkObj FromBrowserRemark(const kiv::TRemarkObj& remark) {
    TRemarkObj result;
    result.schemeId = remark.SchemeID;
    for (const kiv::TDPoint& p : remark.Points) result.points.push_back({p.X, p.Y});
    result.viewPoint.origin = {remark.ViewPoint.Org.X, remark.ViewPoint.Org.Y};
    result.viewPoint.scale = remark.ViewPoint.Scale;
    return result;
}

}  // namespace pagora

// ---- The document editor.

namespace pagora {

// Gives a picture as GIF, JPEG or PNG bytes with a matching extension, or nothing when that cannot
// be done. Document pictures and signs are asked for their stored bytes; another graphic item
// gives its Image.
std::optional<rt::TRtWebPicture> WebPicture(const rt::TRVGraphicItemInfo& picture) {
    std::vector<uint8_t> bytes;
    if (const auto* item = dynamic_cast<const TDocumentPictureItem*>(&picture)) {
        bytes = item->StoredBytes();
    } else if (const auto* sign = dynamic_cast<const TDocumentSignItem*>(&picture)) {
        if (const kiv::TGraphic* graphic = sign->Graphic()) bytes = kiv::GraphicToStoredBytes(*graphic);
    } else {
        bytes = picture.Image;
    }
    // The format is judged by the bytes themselves, so nothing depends on a name or a stored type.
    kiv::TImageFormat format = kiv::DetermineImageFormat(bytes.data(), bytes.size());
    if (format == kiv::ifUnknown) return std::nullopt;
    // These three formats pass through unchanged; anything else known is redrawn as PNG.
    if (format != kiv::ifGif && format != kiv::ifJpeg && format != kiv::ifPNG) {
        try {
            bytes = kiv::GraphicToPNG(bytes);
        } catch (const kiv::EInvalidGraphic&) {
            return std::nullopt;  // bytes that claim a format and do not decode
        }
        if (bytes.empty()) return std::nullopt;  // a format we do not draw (a metafile)
        // The bytes are PNG from here on, so the format must follow or the extension below would
        // name the old one.
        format = kiv::ifPNG;
    }
    std::string extension = kiv::ImageFormatDescriptorByFormat(format).extension;
    // The dot is dropped because FillMailMessage puts its own before the extension and also builds
    // the content type from it.
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    if (extension.empty()) return std::nullopt;
    return rt::TRtWebPicture{std::move(bytes), std::move(extension)};
}

namespace {

// The default for russianLayout_, which HandleKeyPress calls at each key, so a switch of layout
// takes effect at once.
bool InputMethodIsRussian() {
    const QInputMethod* method = QGuiApplication::inputMethod();
    return method && method->locale().language() == QLocale::Russian;
}

constexpr int32_t kSchemeLinkStyle = 4;
constexpr const char* kSchemeLinkText = "Схема";
constexpr const char* kSchemeLinkTag = "#SchemeLink#";
constexpr const char* kParamText = "<Параметр>";

}  // namespace

// Starts with a document that has no kernel, so there is something to show before Init is called.
TDocumentCore::TDocumentCore(QWidget* parent)
    : TRVEditWrapper(parent),
      document_(std::make_unique<script::TDocRVData>(nullptr)),
      russianLayout_(InputMethodIsRussian),
      openAddress_(kiv::OpenLinkAddress) {
    RegisterDocumentItemClasses();
    document_->SetHasEditor(true);
    SetTableAutoAddRow(true);
    ShowDocument();
    // The codec is given a bare pointer to the document, so it has to be told again whenever
    // document_ is replaced, as Init does.
    DocumentClipCodec().SetOwner(document_.get(), nullptr);
    connect(this, &RtView::jump, this, [this](int, rt::TCustomRVItemInfo* item) { DoJump(item); });
    kiv::GlobalSpellCheck::RegisterSpellCheckable(
        kiv::TSetSpellCheckerProc::Of<&TDocumentCore::SpellCheckerSubscriber>(this));
}

// The order matters. Unregistering first keeps the spell checker from calling back into a dying
// object, and live spelling is stopped while the document is still shown. The view is detached
// last, because document_ is destroyed before the base class that would still point at its items.
TDocumentCore::~TDocumentCore() {
    kiv::GlobalSpellCheck::UnregisterSpellCheckable(
        kiv::TSetSpellCheckerProc::Of<&TDocumentCore::SpellCheckerSubscriber>(this));
    SetSpellCheck(false);
    SetDocument(nullptr);
}

void TDocumentCore::Init(kiv::IKivoraKernel* kernel) {
    KIV_ASSERT(kernel);
    kernel_ = kiv::ComPtr<kiv::IKivoraKernel>(kernel);
    // The document keeps the kernel it was made with: a new one takes its place.
    SetDocument(nullptr);
    // The constructor object refers to the old document and its items, so it is dropped before
    // that document is destroyed; GetConstructor makes a new one when needed.
    constructor_ = nullptr;
    document_ = std::make_unique<script::TDocRVData>(kernel);
    document_->SetHasEditor(true);
    // The sheet gets its kernel before the view shows the document.
    document_->Style().Init(kernel);
    ShowDocument();
    DocumentClipCodec().SetOwner(document_.get(), kernel);
}

void TDocumentCore::SetAutoLocale(bool value) {
    autoLocale_ = value;
    // Switching off leaves the checker in place, since spell checking may be using it.
    if (value) checker_ = FetchChecker();
}

// All four options are set, so one that the reader does not mention goes to its default rather
// than keeping its present state.
void TDocumentCore::LoadConfig(kiv::TTaggedReader& reader) {
    const TEditorConfig config = LoadEditorConfig(reader);
    SetShowSpecSym(config.showSpecSym);
    SetReplaceQuotes(config.replaceQuotes);
    SetHelpBrackets(config.helpBrackets);
    SetAutoLocale(config.autoLocale);
}

void TDocumentCore::SaveConfig(kiv::TTaggedWriter& writer) const {
    // The values are matched to the fields of TEditorConfig by position, so their order must
    // follow it.
    SaveEditorConfig({ShowSpecSym(), replaceQuotes_, helpBrackets_, autoLocale_}, writer);
}

// Made at first use and kept, bound to the document of that moment. This is why Init has to clear
// it.
script::TDocConstructor& TDocumentCore::GetConstructor() {
    if (!constructor_)
        constructor_ = kiv::ComPtr<script::TDocConstructor>(
            new script::TDocConstructor(kernel_.Get(), *document_, document_->Items()));
    return *constructor_;
}

// The view is detached while the content is replaced and attached again on both paths: after an
// error the editor shows the document as loading left it, and the exception goes on to the caller.
void TDocumentCore::LoadRawData(std::span<const uint8_t> data, TDocumentCodePage codePage, bool isRawData,
                                kiv::IDesignDatamodel* datamodel) {
    SetDocument(nullptr);
    try {
        GetConstructor().LoadRawData(data, codePage, isRawData);
    } catch (...) {
        ShowDocument();
        throw;
    }
    ShowDocument();
    if (datamodel) PrepareDatamodelForData(datamodel);
    RawDataChanged();
    if (spellCheck_) LiveSpelling().Start();
    // Cleared after the steps above, so that a change they may report does not leave a freshly
    // loaded document marked as modified.
    SetModified(false);
    // Counting goes on from the loaded anchors, so new ones do not repeat their numbers.
    nextAnchorId_ = NextAnchorIdOf(document_->Items());
}

void TDocumentCore::PrepareDatamodelForData(kiv::IDesignDatamodel* datamodel) {
    if (datamodel) GetConstructor().LoadDatamodel(datamodel);
}

void TDocumentCore::SaveDocument(kiv::TTaggedWriter& writer, bool clearModified) {
    document_->SaveDocument(writer);
    // Reached only if the writing did not throw, so after a failed save the document still counts
    // as modified.
    if (clearModified) SetModified(false);
}

void TDocumentCore::SetReadOnly(bool value) {
    TRVEditWrapper::SetReadOnly(value);
    // ShowDocument applies the same rule when a document is attached; this covers a change while
    // one is already shown.
    SetShowCheckpoints(!value);
}

void TDocumentCore::ShowDocument() {
    SetDocument(&document_->Items());
    // A read-only editor hides the anchors, an editable one shows them.
    SetShowCheckpoints(!ReadOnly());
}

// Finds the item that table operations work on: first the table with selected cells, then the last
// table of the in-place chain, then the item at the caret. Null without an editor.
rt::TCustomRVItemInfo* TDocumentCore::OuterItem() const {
    if (!Editor()) return nullptr;
    if (rt::TRVTableItemInfo* cells = Editor()->CellSelectionTable()) return cells;
    if (!InplaceChain().empty()) return InplaceChain().back().table;
    return CurItem();
}

// ---- The clipboard.

void TDocumentCore::DoCopy(QMimeData& data) {
    rt::TRtEditor& ed = *Editor();
    rt::TCustomRVData& list = ed.InplaceData();
    // Without a selection the range is the whole list. An empty list gives 0 to 0, which
    // CopyAdvancedInfo takes care of.
    size_t first = 0, last = list.ItemCount() ? list.ItemCount() - 1 : 0;
    if (ed.SelectionExists()) {
        rt::TRtPos start, end;
        ed.GetSelectionBounds(start, end);
        first = start.item;
        last = end.item;
    }
    const std::vector<uint8_t> info = CopyAdvancedInfo(list, first, last);
    if (!info.empty())
        data.setData(kiv::ClipboardMimeType(AdvancedInfoFormat()),
                     QByteArray(reinterpret_cast<const char*>(info.data()), static_cast<qsizetype>(info.size())));
    // Written beside the attached data, not instead of it: each format is added only if there is
    // something in it.
    const std::vector<uint8_t> cells = CopySelectedCells(OuterItem());
    if (!cells.empty())
        data.setData(kiv::ClipboardMimeType(DocumentTableFormat()),
                     QByteArray(reinterpret_cast<const char*>(cells.data()), static_cast<qsizetype>(cells.size())));
}

// With two or more cells selected the ordinary paste is held back, so that the block of cells is
// pasted by PasteDeferred instead.
bool TDocumentCore::DoBeforePaste() { return SelectedCellCount(OuterItem()) < 2; }

// The first of two stages: the ordinary content goes in now, and pasted_ tells the second stage
// whether it did. The second is queued in any case, since a block of cells may be pasted even when
// the first stage did nothing.
void TDocumentCore::Paste() {
    if (ReadOnly() || !Editor()) return;
    pasted_ = false;
    if (DoBeforePaste())
        if (const QMimeData* data = QApplication::clipboard()->mimeData()) pasted_ = PasteMime(*data);
    QMetaObject::invokeMethod(this, &TDocumentCore::PasteDeferred, Qt::QueuedConnection);
}

// The second stage pastes a block of cells, then adapts the inserted content to this document. It
// reads the clipboard afresh, and missing data or an absent format gives empty bytes. The caret is
// saved at the start because the steps in between may move it.
void TDocumentCore::PasteDeferred() {
    if (!Editor()) return;
    const int32_t caret = CaretPos();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    auto bytesOf = [&](uint32_t format) {
        const QByteArray bytes = data ? data->data(kiv::ClipboardMimeType(format)) : QByteArray();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    // The undo steps this paste made, to be taken back if it cannot be made the document's own.
    int steps = pasted_ ? 1 : 0;
    try {
        const std::vector<uint8_t> cells = bytesOf(DocumentTableFormat());
        if (auto* table = dynamic_cast<rt::TRVTableItemInfo*>(OuterItem());
            table && !cells.empty() && SelectedCellCount(table) >= 1) {
            // On the table's copy in the history, so that undo brings the cells back.
            if (ModifyTable(*table, [&cells](rt::TRVTableItemInfo& copy) { return PasteSelectedCells(&copy, cells); })) {
                // Counted only when the table really changed. If the first stage also pasted,
                // steps is 2 and a failure undoes both.
                ++steps;
                Format();
            }
        }
        Deselect();
        TInsertedContent content;
        content.advancedInfo = ReadAdvancedInfo(bytesOf(AdvancedInfoFormat()));
        // Content counts as foreign when the clipboard lacks the editor's own format, and also
        // when there is no clipboard data left.
        content.foreign = !data || !data->hasFormat(QString::fromLatin1(rt::kRtClipMime));
        // Pasted anchors can take fresh numbers from the same counter as SetCheckpoint, so they
        // need not clash with those already there.
        content.nextAnchorId = [this] { return GetNextCheckpointId(); };
        NormalizeInsertedContent(document_.get(), document_->Items(), kernel_.Get(), content);
        Format();
    } catch (const std::exception& e) {
        // A paste that cannot be made the document's own is taken back whole.
        kiv::PutException(e);
        for (; steps > 0; --steps) Undo();
        Format();
    }
    pasted_ = false;
    SetCaretPos(caret);
    // steps is 0 both when nothing was pasted and when a failure has just been undone, so either
    // way the user gets the refusal.
    if (steps == 0) Refuse();
}

// ---- Inserts.

bool TDocumentCore::InsertAndReformat(std::unique_ptr<rt::TCustomRVItemInfo> item, bool plainAfter) {
    const bool inserted = InsertItem(std::move(item));
    // Text typed after the new item then starts in style 0 instead of going on in the item's own
    // style.
    if (inserted && plainAfter) SetCurTextStyleNo(0);
    if (inserted) Reformat();
    return inserted;
}

// The picture is loaded before it is inserted, so an exception from loading leaves the document as
// it was.
bool TDocumentCore::InsertPicture(double node) {
    auto picture = std::make_unique<TDocumentPictureItem>(Editor()->InplaceData());
    picture->Init(kernel_.Get(), document_.get());
    picture->LoadFromNode(node);
    return InsertAndReformat(std::move(picture), false);
}

bool TDocumentCore::InsertSign(int32_t imgID, kiv::TImageSize imgSize) {
    auto sign = std::make_unique<TDocumentSignItem>(Editor()->InplaceData());
    sign->Init(kernel_.Get(), document_.get());
    sign->SetImageID(imgID);
    sign->SetImageSize(imgSize);
    return InsertAndReformat(std::move(sign), false);
}

bool TDocumentCore::InsertTable(int32_t rows, int32_t cols) {
    // Both counts must be at least 1, which also keeps the casts to size_t below from turning a
    // negative number into a huge one. The sizes from TTableSizeForm::Ask meet this.
    KIV_ASSERT(rows > 0 && cols > 0);
    auto table = std::make_unique<TDocumentTable>(&Editor()->InplaceData());
    table->InitCustomTable(kernel_.Get(), document_.get(), true);
    table->SetRowCount(static_cast<size_t>(rows));
    table->SetColCount(static_cast<size_t>(cols));
    return InsertAndReformat(std::move(table), false);
}

bool TDocumentCore::InsertTextParam() {
    auto param = std::make_unique<TDocumentTextParamItem>(&Editor()->InplaceData());
    param->InitConstructor(&GetConstructor().Document());
    // The parameter takes the paragraph and text styles at the caret, so it looks like the text
    // around it.
    param->ParaNo = CurParaStyleNo();
    param->SetTextStyleNo(CurTextStyleNo());
    param->SetText(kParamText);
    return InsertAndReformat(std::move(param), false);
}

bool TDocumentCore::InsertHyperLink(const std::string& text, const std::string& extLink, double node) {
    // While the flag is set, DoChange does not pick a style of its own. The earlier value is kept
    // and put back, so a call made with the flag already set does not clear it.
    const bool wasInProgress = std::exchange(changeInProgress_, true);
    rt::TRtEditor& ed = *Editor();
    // The new styles and the insertion form one group for undo; on an exception the group is
    // cancelled, the flag is put back and the error goes on.
    ed.BeginGroup();
    bool inserted = false;
    try {
        kiv::ComPtr<TDocumentHyperLinkItem> link(
            new TDocumentHyperLinkItem(kernel_.Get(), &GetConstructor().Document(), node));
        if (!extLink.empty()) link->SetExtLink(extLink);
        auto item = std::make_unique<TDocumentTextItem>(&ed.InplaceData(), kernel_.Get(), link.Get());
        // A link without a text of its own shows the document's title.
        item->SetText(text.empty() ? title_ : text);
        if (const TDocumentStyle& sheet = document_->Style(); sheet.LibraryID() != 0) {
            // The bound library decides what a link looks like in the current paragraph.
            item->StyleNo = sheet.GetHyperStyleIdx(CurParaStyleNo());
        } else {
            // The hyperlink style of the current one: a jump, underlined, green.
            int32_t style = ConvertTextStyle(CurTextStyleNo(), tcJump, {1, {}});
            style = ConvertTextStyle(style, tcUnderline, {1, {}});
            item->StyleNo = ConvertTextStyle(style, tcFgColor, {rt::clGreen, {}});
        }
        inserted = InsertAndReformat(std::move(item), true);
    } catch (...) {
        ed.CancelGroup();
        changeInProgress_ = wasInProgress;
        throw;
    }
    ed.EndGroup();
    changeInProgress_ = wasInProgress;
    return inserted;
}

// Puts the link where the caret stood when BeginRemark was called, not where it is now.
// BeginRemark must therefore have run first.
bool TDocumentCore::InsertSchemeHyperLink(const TRemarkObj& remark) {
    rt::TRtEditor& ed = *Editor();
    kiv::ComPtr<TDocumentSchemeHyperLinkItem> link(new TDocumentSchemeHyperLinkItem(kernel_.Get(), remark));
    auto item = std::make_unique<TDocumentTextItem>(&ed.InplaceData(), kernel_.Get(), link.Get());
    // Style 4, or the last one if the sheet has fewer: with 3 styles this gives min(4, 2) = 2.
    item->StyleNo = std::min(kSchemeLinkStyle, TextStylesCount() - 1);
    item->SetText(kSchemeLinkText);
    // The item is moved into the document below, so its address is kept here; it is used only if
    // the insertion succeeded.
    rt::TCustomRVItemInfo* inserted = item.get();
    ed.BeginGroup();
    // The document has become shorter since BeginRemark, so a new line is opened at its end for
    // the link.
    if (GetTextLength() < schemeLinkTextLen_) {
        ed.MoveDocEnd(false);
        ed.InsertLineBreak();
        Reformat();
    }
    // Held to the present length, as the remembered position may now lie beyond the end.
    SetCaretPos(std::min(schemeLinkPos_, GetTextLength()));
    const bool done = InsertItem(std::move(item));
    if (done) inserted->Tag = kSchemeLinkTag;
    ed.EndGroup();
    // 5 is the length of the link's text "Схема", so the caret ends up right behind it; another
    // text would need another number.
    SetCaretPos(std::min(schemeLinkPos_ + 5, GetTextLength()));
    SetCurTextStyleNo(0);
    Reformat();
    setFocus();
    QGuiApplication::restoreOverrideCursor();
    return done;
}

// ---- Anchors, lists and pictures.

int32_t TDocumentCore::SetCheckpoint(const std::string& name) {
    // An anchor needs a selection to mark; -1 tells the caller that none was set.
    if (!Editor() || !Editor()->SelectionExists()) return -1;
    rt::TRtPos start, end;
    Editor()->GetSelectionBounds(start, end);
    const int32_t id = GetNextCheckpointId();
    // The anchor goes to the start of the selection, and the caret is put back there afterwards.
    Editor()->SetCaret(start);
    Editor()->SetCheckpoint({name, std::to_string(id), false});
    Editor()->SetCaret(start);
    Reformat();
    return id;
}

void TDocumentCore::Optimize() {
    document_->Items().EnumItems([](rt::TCustomRVItemInfo& item, rt::TCustomRVData&, size_t) {
        if (auto* picture = dynamic_cast<TDocumentPictureItem*>(&item); picture && picture->CanRescale())
            picture->Rescale();
    });
    // One layout pass after all pictures are rescaled, rather than one for each.
    Format();
}

bool TDocumentCore::ApplyList(int32_t style) {
    // A negative style is the request for no list at all.
    if (style < 0) return RemoveLists(true);
    return ApplyListStyle(style, 0, 1, true, false);
}

// Without an editor, or if measuring fails, the answer is 1 rather than an exception, so callers
// can use it as a limit for caret positions.
int32_t TDocumentCore::GetTextLength() const {
    try {
        return Editor() ? Editor()->TextLength() : 1;
    } catch (const std::exception&) {
        return 1;
    }
}

void TDocumentCore::SetStyleLibraryID(double id) {
    document_->Style().SetLibraryID(id);
    // The new library may have fewer styles than the old one: with current style 9 and 6 styles
    // left, 5 is chosen. The paragraph style below is held in the same way.
    SetCurTextStyleNo(std::clamp(CurTextStyleNo(), 0, TextStylesCount() - 1));
    if (CurParaStyleNo() >= ParaStylesCount()) ApplyParaStyle(ParaStylesCount() - 1);
    SetModified(true);
    Format();
}

// ---- Typing.

bool TDocumentCore::HandleKeyPress(QChar& key) {
    // Only the current item is looked at, so at its very start there is no previous character and
    // a quote typed there opens.
    std::optional<char16_t> previous;
    if (const rt::TCustomRVItemInfo* item = CurItem(); item && item->IsTextLike() && OffsetInCurItem() > 0) {
        const std::u16string text = rt::TRtEditor::ItemText(*item);
        if (static_cast<size_t>(OffsetInCurItem()) <= text.size()) previous = text[static_cast<size_t>(OffsetInCurItem()) - 1];
    }
    // The layout is asked for only when quotes are to be replaced.
    const TTypedKey typed =
        TypeKey(key.unicode(), previous, {replaceQuotes_, helpBrackets_, replaceQuotes_ && russianLayout_ && russianLayout_()});
    key = QChar(typed.key);
    if (typed.closing) {
        InsertText(QString(QChar(*typed.closing)));
        // The closing bracket is inserted first and the caret stepped back over it, so the key
        // itself lands in front: typing ( leads to () with the caret between the two.
        SetCaretPos(CaretPos() - 1);
    }
    return OnKeyPress && OnKeyPress(key);
}

// Called before the key takes effect, so the word just finished can still be corrected. A result
// of true means the key has been dealt with.
bool TDocumentCore::HandleKeyDown(QKeyEvent& event) {
    const int key = event.key();
    // Exactly Ctrl: with Shift or Alt held as well, these shortcuts do not apply.
    if (event.modifiers() == Qt::ControlModifier) {
        switch (key) {
            case Qt::Key_A: SelectAll(); return true;
            case Qt::Key_B: SetFontBold(!FontBold()); return true;
            case Qt::Key_I: SetFontItalic(!FontItalic()); return true;
            case Qt::Key_U: SetFontUnderline(!FontUnderline()); return true;
            // Swallowed without doing anything.
            case Qt::Key_Tab: return true;
            default: break;
        }
    }
    const bool ends = key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (autoLocale_ && (ends || key == Qt::Key_Space)) {
        if (const rt::TCustomRVItemInfo* item = CurItem(); item && item->IsTextLike()) {
            const std::u16string text = rt::TRtEditor::ItemText(*item);
            // Cut at the caret, so that text behind it in the same item does not count as part of
            // the word.
            const std::u16string before = text.substr(0, std::min<size_t>(text.size(), static_cast<size_t>(OffsetInCurItem())));
            const std::u16string word(LastTypedWord(before));
            if (!checker_) checker_ = FetchChecker();
            const std::string typed = kiv::platform::Utf16ToUtf8(word);
            const std::string result = word.empty() ? typed : ConvertLayout(checker_.Get(), typed);
            // The search is what selects the word, and InsertText then replaces that selection; if
            // the word is not found, the text stays as typed.
            if (result != typed && SearchText(QString::fromStdU16String(word), {false, false, false}) && SelectionExists())
                InsertText(QString::fromStdString(result));
        }
    }
    // After a link or a picture these keys end it, so what is typed next is plain text.
    if (ends || key == Qt::Key_Semicolon)
        if (rt::TCustomRVItemInfo* item = CurItem(); item && EndsLinkOrPicture(*item)) SetCurTextStyleNo(0);
    return OnKeyDown && OnKeyDown(event);
}

void TDocumentCore::HandleCaretMove() {
    if (const rt::TCustomRVItemInfo* item = CurItem(); item && item->IsTextLike() && Editor() &&
                                                          item->StyleNo >= 0 && item->StyleNo < TextStylesCount()) {
        const int32_t offset = OffsetInCurItem();
        // At either edge of a link typing must not extend it, so the style goes back to 0. In a
        // link of 5 characters this happens at offsets 0 and 5, while at 1 to 4 the link's style
        // stays.
        if (GetTextStyle(item->StyleNo).Jump && (offset == 0 || offset == rt::TRtEditor::ItemLength(*item)))
            SetCurTextStyleNo(0);
    }
    TRVEditWrapper::DoCaretMove();
    if (OnCaretMove) OnCaretMove();
}

// When the current text item has become empty, its style is replaced by that of the nearest plain
// text before it; without such a text the style stays. The base class is told of the change in
// either case.
void TDocumentCore::DoChange() {
    if (!changeInProgress_ && Editor()) {
        const rt::TCustomRVData& list = Editor()->InplaceData();
        const size_t at = Editor()->CurItemNo();
        // Labels and texts with an attached item, such as links, do not lend their style, or new
        // text would look like one of them.
        auto plain = [](const rt::TCustomRVItemInfo& item) {
            auto* text = dynamic_cast<const TDocumentTextItem*>(&item);
            return item.IsTextLike() && !dynamic_cast<const rt::TRVLabelItemInfo*>(&item) && !(text && text->AttachedItem());
        };
        if (at < list.ItemCount() && list.Item(at).IsTextLike() && list.Item(at).Text().empty()) {
            for (size_t i = at; i-- > 0;)
                if (plain(list.Item(i))) {
                    // The flag keeps a change reported by the style setting from entering this
                    // search again.
                    const bool wasInProgress = std::exchange(changeInProgress_, true);
                    SetCurTextStyleNo(list.Item(i).StyleNo);
                    changeInProgress_ = wasInProgress;
                    break;
                }
        }
    }
    TRVEditWrapper::DoChange();
}

// ---- Spell checking.

kiv::ComPtr<kiv::ISpellChecker> TDocumentCore::FetchChecker() const {
    // A source set on the editor takes precedence over the kernel's own component.
    if (checkerSource_) return checkerSource_();
    return kiv::GetKernelComponent<kiv::ISpellChecker>(kernel_.Get(), "spell_checker");
}

void TDocumentCore::SetSpellCheck(bool value) {
    if (value == spellCheck_) return;
    if (!value) {
        spellCheck_ = false;
        LiveSpelling().Stop();
        // Automatic layout correction fetches the checker again when it needs it, so dropping it
        // here does not switch that off.
        checker_ = nullptr;
        return;
    }
    if (!checker_) checker_ = FetchChecker();
    // Without a checker that is ready, spell checking simply stays off; the caller is not told.
    if (!checker_ || !checker_->IsReady(true)) return;
    // A trial call whose answer is ignored. It comes before the flag is set, so if it throws,
    // spell checking is still off.
    checker_->CheckWord("тест");
    spellCheck_ = true;
    LiveSpelling().Start();
}

// The new checker is stored first, so that SetSpellCheck finds it and does not fetch one itself.
void TDocumentCore::SpellCheckerSubscriber(kiv::ISpellChecker* checker) {
    checker_ = kiv::ComPtr<kiv::ISpellChecker>(checker);
    SetSpellCheck(kiv::GlobalSpellCheck::IsSpellCheckActive());
}

// True means that the word is misspelled; while spell checking is off no word is.
bool TDocumentCore::DoSpellingCheck(const std::string& word) {
    if (!spellCheck_) return false;
    if (!checker_) return true;
    try {
        return !checker_->CheckWord(word);
    } catch (...) {
        // Live spelling logs the error and switches itself off; spell checking is off with it.
        spellCheck_ = false;
        throw;
    }
}

void TDocumentCore::DoPopup(QMenu& menu) {
    TEditorPopup popup;
    // The misspelled word under the caret is selected, as a suggestion replaces it.
    if (std::string word; spellCheck_ && SelectCurrentMisspelling(word)) {
        popup.checker = checker_.Get();
        popup.word = word;
    }
    popup.readOnly = ReadOnly();
    // These handlers are copied into the menu's actions and use this editor, so the menu must not
    // outlive it.
    popup.replace = [this](const std::string& suggestion) {
        InsertText(QString::fromStdString(suggestion));
        Reformat();
    };
    popup.added = [this](const std::string& word) {
        LiveSpelling().ValidateWord(word);
        viewport()->update();
    };
    // Holds the reference while FillEditorPopup uses the bare pointer taken from it.
    kiv::ComPtr<kiv::IMenuCustomizer> customizer;
    if (rt::TCustomRVItemInfo* item = CurItem())
        item->QueryInterface(kiv::IMenuCustomizer::IID, reinterpret_cast<void**>(customizer.Put()));
    popup.customizer = customizer.Get();
    FillEditorPopup(menu, popup);
    ExtendPopupMenu(menu);
}

void TDocumentCore::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    DoPopup(menu);
    // With no misspelled word and nothing added by others there is no menu to show.
    if (!menu.isEmpty()) menu.exec(event->globalPos());
}

// ---- Links.

TJumpTargets TDocumentCore::JumpTargets() {
    // showNode and runNode stay unset, which makes FollowHyperLink take the editor's way rather
    // than the browser's.
    return {[this](int32_t anchor) { return GotoAnchor(anchor); }, openAddress_, kernel_.Get()};
}

void TDocumentCore::DoJump(rt::TCustomRVItemInfo* item) {
    auto* text = dynamic_cast<TDocumentTextItem*>(item);
    if (!text) return;
    kiv::ComPtr<ISchemeHyperLinkItem> scheme;
    // A scheme link is tried first and ends the jump; only other texts are asked for a document
    // link.
    if (text->GetItemInterface(ISchemeHyperLinkItem::IID, reinterpret_cast<void**>(scheme.Put())) && scheme) {
        ShowSchemeHyperLink(scheme->GetRemark());
        return;
    }
    kiv::ComPtr<IDocumentHyperLinkItem> link;
    if (!text->GetItemInterface(IDocumentHyperLinkItem::IID, reinterpret_cast<void**>(link.Put())) || !link) return;
    try {
        FollowHyperLink(*link, JumpTargets());
    } catch (const std::exception& e) {
        // The error is reported here and goes no further, since the call comes from a signal.
        kiv::PutException(e);
        Refuse();
    }
}

// ---- Scheme remarks.

kiv::ISchemeRemarksBrowser* TDocumentCore::Browser() const {
    // Callers get a bare pointer, null when no scheme control is set, and must not release it.
    return FCommentSchemeCtrl ? kiv::QueryObject<kiv::ISchemeRemarksBrowser>(FCommentSchemeCtrl).Get() : nullptr;
}

bool TDocumentCore::SchemeBrowserVisible() const {
    kiv::ISchemeRemarksBrowser* browser = Browser();
    return browser && browser->GetVisible();
}

void TDocumentCore::AttachBrowser() {
    // The result of Browser is used without a test, so callers check it first.
    Browser()->Attach(TopParentControl(), nullptr, [this](QObject* sender) { SchemeRemarkSelRect(sender); },
                      [this](QObject* sender) { SchemeRemarkClick(sender); });
}

void TDocumentCore::ViewScheme() {
    kiv::ISchemeRemarksBrowser* browser = Browser();
    if (!browser) return;
    AttachBrowser();
    // An empty list clears the remarks shown before, so the scheme appears bare.
    browser->ShowRemarks({}, false);
    if (!browser->GetVisible()) browser->SetVisible(true);
}

void TDocumentCore::SetRemarksViewFocused() {
    if (kiv::ISchemeRemarksBrowser* browser = Browser()) browser->FocusView();
}

// Remembers the caret and the text length before the user turns to the scheme;
// InsertSchemeHyperLink needs both once the place has been picked.
void TDocumentCore::BeginRemark() {
    schemeLinkPos_ = CaretPos();
    schemeLinkTextLen_ = GetTextLength();
    FRemarkEditing = true;
}

void TDocumentCore::PickRemark(bool rectangle) {
    kiv::ISchemeRemarksBrowser* browser = Browser();
    if (browser && FRemarkEditing) {
        kiv::TRemarkObj remark;
        if (browser->GetMarkedRemark(remark.Points, remark.ViewPoint)) {
            remark.SchemeID = browser->GetSchemeID();
            // A rectangle is kept as two points and a single place as one; further marked points
            // are cut off.
            remark.Points.resize(rectangle ? 2 : 1);
            browser->ShowRemarks({remark}, true);
            InsertSchemeHyperLink(FromBrowserRemark(remark));
        }
    }
    // Cleared whether or not a link was inserted, so another pick does nothing until BeginRemark
    // is called again.
    FRemarkEditing = false;
    QGuiApplication::restoreOverrideCursor();
}

void TDocumentCore::ShowSchemeHyperLink(const TRemarkObj& remark) { ShowAllSchemeHyperLinks({remark}); }

void TDocumentCore::ShowAllSchemeHyperLinks(const std::vector<TRemarkObj>& remarks) {
    kiv::ISchemeRemarksBrowser* browser = Browser();
    if (!browser) return;
    AttachBrowser();
    if (!browser->GetVisible()) browser->SetVisible(true);
    std::vector<kiv::TRemarkObj> shown;
    for (const TRemarkObj& remark : remarks) shown.push_back(ToBrowserRemark(remark));
    browser->ShowRemarks(shown, true);
}

void TDocumentCore::HideAllSchemeHyperLinks() {
    kiv::ISchemeRemarksBrowser* browser = Browser();
    // A browser that is inactive or hidden is left as it is.
    if (browser && browser->IsActive() && browser->GetVisible()) browser->ShowRemarks({}, false);
}

kiv::HRESULT TDocumentCore::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (!out) return kiv::E_POINTER;
    // IUnknown is answered with the same pointer as IMailProvider, so both requests lead to one
    // identity. For another interface the output is set to null.
    if (iid == kiv::IMailProvider::IID || iid == kiv::IUnknown::IID) {
        *out = static_cast<kiv::IMailProvider*>(this);
        return kiv::S_OK;
    }
    *out = nullptr;
    return kiv::E_NOINTERFACE;
}

void TDocumentCore::FillMailMessage(kiv::IMailMessageSmtp* message) {
    KIV_ASSERT(message != nullptr);
    rt::TRtHtmlOptions options;
    options.Title = title_;
    // Called for the pictures of the document while the HTML is written. Picture 3 as a PNG is
    // attached as img3.png with the id 3, and the page refers to it as cid:3. A picture that
    // WebPicture cannot deliver gives false and attaches nothing.
    options.SaveImage = [message](const rt::TRVGraphicItemInfo& picture, int32_t imageNo, std::string& location) {
        std::optional<rt::TRtWebPicture> web = WebPicture(picture);
        if (!web) return false;
        const std::string id = std::to_string(imageNo);
        message->AddRelatedAttachment(web->Bytes, "img" + id + "." + web->Extension, id, "image/" + web->Extension);
        location = "cid:" + id;
        return true;
    };
    // The HTML is complete before SetBody is called, so the attachments have been added by then.
    message->SetBody(rt::WriteHtml(document_->Items(), options), true);
}

}  // namespace pagora
