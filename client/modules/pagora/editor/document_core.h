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
#include "modules/pagora/rt/RVData.h"
#include "modules/pagora/rt/RVStyle.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/documents/document_intf.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

class QMenu;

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

// The caret position's formatting over the document's style sheet: what the properties read and
// the style each conversion makes of a style index.
class TRVEditWrapper {
public:
    explicit TRVEditWrapper(rt::TRVStyle& style) : style_(&style) {}

    rt::TRVStyle& Style() const { return *style_; }
    int32_t TextStylesCount() const { return static_cast<int32_t>(style_->TextStyles.size()); }
    int32_t ParaStylesCount() const { return static_cast<int32_t>(style_->ParaStyles.size()); }
    int32_t ListStylesCount() const { return static_cast<int32_t>(style_->ListStyles.size()); }

    // The styles by index; an index outside 0 .. count-1 is an assertion failure ("index=%d <
    // low=%d", "index=%d > high=%d").
    const rt::TFontInfo& GetTextStyle(int32_t index) const;
    const rt::TParaInfo& GetParaStyle(int32_t index) const;
    const rt::TRVListInfo& GetListStyle(int32_t index) const;

    // The conversion handlers: the style like the one at oldIndex with the one property of the
    // code changed to the value; an equal style of the sheet (searched from oldIndex) is reused,
    // else one is added, named "<новый стиль N>" with its index N and not Standard.
    int32_t ConvertTextStyle(int32_t oldIndex, int32_t code, const TConversionValue& value);
    int32_t ConvertParaStyle(int32_t oldIndex, int32_t code, const TConversionValue& value);

private:
    rt::TRVStyle* style_;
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
};
// Command 1 with node 0 goes to the link's anchor, command 1 with a negative node opens the address
// (the action's module); another command on a negative node does nothing; any other command runs
// on the node: the module the action names is asked for INodeAction and runs it with the node's
// record from the tree ("metabase"). The command's error is raised.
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

}  // namespace pagora
