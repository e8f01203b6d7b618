#include "modules/pagora/editor/document_core.h"

#include <algorithm>
#include <cstdio>

#include <QAction>
#include <QFont>
#include <QMenu>

#include "modules/pagora/model/dd_items.h"
#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/model/dd_utils.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/gui/trees/CommonClasses.h"
#include "rtl/tools/errors/Bugs.h"
#include "platform/text/CodePages.h"

namespace pagora {

namespace {

// The index checked against 0 and count-1 as the style getters check it.
void CheckStyleIndex(int32_t index, size_t count) {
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

// The result of a conversion: an equal style of the sheet, else the temporary added as a new one.
template <class TInfo>
int32_t FindOrAdd(std::vector<TInfo>& styles, const rt::TRVStyle& sheet, int32_t start, TInfo temp) {
    const int32_t found = sheet.FindSuchStyle(start, temp);
    if (found >= 0) return found;
    // The search starts at the old index: an equal style before it is looked for too.
    if (const int32_t before = sheet.FindSuchStyle(0, temp); before >= 0) return before;
    const auto index = static_cast<int32_t>(styles.size());
    temp.StyleName = "<новый стиль " + std::to_string(index) + ">";
    temp.Standard = false;
    styles.push_back(std::move(temp));
    return index;
}

// The keys of both layouts, key by key, unshifted then shifted.
constexpr std::u16string_view kUsKeys = u"qQwWeErRtTyYuUiIoOpP[{]}aAsSdDfFgGhHjJkKlL;:'\"zZxXcCvVbBnNmM,<.>/?";
constexpr std::u16string_view kRussianKeys =
    u"йЙцЦуУкКеЕнНгГшШщЩзЗхХъЪфФыЫвВаАпПрРоОлЛдДжЖэЭяЯчЧсСмМиИтТьЬбБюЮ.,";
static_assert(kUsKeys.size() == kRussianKeys.size());

std::u16string MapKeys(std::u16string_view word, std::u16string_view from, std::u16string_view to) {
    std::u16string result(word);
    for (char16_t& c : result)
        if (const size_t at = from.find(c); at != std::u16string_view::npos) c = to[at];
    return result;
}

constexpr kiv::TBinTag kConfigShowSpecSym = 1, kConfigReplaceQuotes = 2, kConfigHelpBrackets = 3,
                       kConfigAutoLocale = 4;
constexpr int32_t kOpenCommand = 1;

}  // namespace

const rt::TFontInfo& TRVEditWrapper::GetTextStyle(int32_t index) const {
    CheckStyleIndex(index, style_->TextStyles.size());
    return style_->TextStyles[static_cast<size_t>(index)];
}

const rt::TParaInfo& TRVEditWrapper::GetParaStyle(int32_t index) const {
    CheckStyleIndex(index, style_->ParaStyles.size());
    return style_->ParaStyles[static_cast<size_t>(index)];
}

const rt::TRVListInfo& TRVEditWrapper::GetListStyle(int32_t index) const {
    CheckStyleIndex(index, style_->ListStyles.size());
    return style_->ListStyles[static_cast<size_t>(index)];
}

int32_t TRVEditWrapper::ConvertTextStyle(int32_t oldIndex, int32_t code, const TConversionValue& value) {
    rt::TFontInfo temp = GetTextStyle(oldIndex);
    const bool on = value.number != 0;
    switch (code) {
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
    return FindOrAdd(style_->TextStyles, *style_, oldIndex, std::move(temp));
}

int32_t TRVEditWrapper::ConvertParaStyle(int32_t oldIndex, int32_t code, const TConversionValue& value) {
    rt::TParaInfo temp = GetParaStyle(oldIndex);
    if (code == kParaAlignment) temp.Alignment = static_cast<int32_t>(value.number);
    return FindOrAdd(style_->ParaStyles, *style_, oldIndex, std::move(temp));
}

std::optional<char16_t> ClosingBracket(char16_t opening) {
    constexpr std::u16string_view open = u"([{\u00AB<\"'", close = u")]}\u00BB>\"'";
    const size_t at = open.find(opening);
    if (at == std::u16string_view::npos) return std::nullopt;
    return close[at];
}

TTypedKey TypeKey(char16_t key, std::optional<char16_t> previous, const TTypingAids& aids,
                  std::u16string_view delimiters) {
    TTypedKey typed{key, std::nullopt};
    if (aids.replaceQuotes && aids.russianLayout && key == u'"') {
        if (!previous || *previous == u'\u00AB')
            typed.key = previous ? u'\u00BB' : u'\u00AB';
        else
            typed.key = delimiters.find(*previous) != std::u16string_view::npos ? u'\u00AB' : u'\u00BB';
    }
    if (aids.helpBrackets) typed.closing = ClosingBracket(typed.key);
    return typed;
}

std::u16string_view LastTypedWord(std::u16string_view textBeforeCaret) {
    const size_t space = textBeforeCaret.rfind(u' ');
    return space == std::u16string_view::npos ? textBeforeCaret : textBeforeCaret.substr(space + 1);
}

std::u16string UsToRussianLayout(std::u16string_view word) { return MapKeys(word, kUsKeys, kRussianKeys); }

std::u16string RussianToUsLayout(std::u16string_view word) { return MapKeys(word, kRussianKeys, kUsKeys); }

std::string ConvertLayout(kiv::ISpellChecker* checker, const std::string& word) {
    if (!checker || checker->CheckWord(word)) return word;
    const std::u16string typed = kiv::platform::Utf8ToUtf16(word);
    for (const std::u16string& other : {UsToRussianLayout(typed), RussianToUsLayout(typed)}) {
        const std::string candidate = kiv::platform::Utf16ToUtf8(other);
        if (candidate != word && checker->CheckWord(candidate)) return candidate;
    }
    return word;
}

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

void SaveEditorConfig(const TEditorConfig& config, kiv::TTaggedWriter& writer) {
    writer.PutEmptyIf(kConfigShowSpecSym, config.showSpecSym);
    writer.PutEmptyIf(kConfigReplaceQuotes, config.replaceQuotes);
    writer.PutEmptyIf(kConfigHelpBrackets, config.helpBrackets);
    writer.PutEmptyIf(kConfigAutoLocale, config.autoLocale);
}

int32_t NextAnchorIdOf(rt::TCustomRVData& items) {
    int32_t largest = -1;
    items.EnumItems([&](rt::TCustomRVItemInfo& item, rt::TCustomRVData&, size_t) {
        if (item.Checkpoint) largest = std::max(largest, AnchorNumber(item.Checkpoint->Tag));
    });
    return largest + 1;
}

void FollowHyperLink(IDocumentHyperLinkItem& link, const TJumpTargets& targets) {
    const kiv::TKivNodeAction action = link.GetNodeAction();
    const double node = link.GetHelpNode();
    if (action.Command == kOpenCommand && node == 0) {
        if (targets.gotoAnchor) targets.gotoAnchor(link.GetAnchor());
        return;
    }
    if (action.Command == kOpenCommand && node < 0) {
        if (targets.openAddress) targets.openAddress(action.Module);
        return;
    }
    // The address an outside link keeps is no module's name.
    if (node < 0 || action.Module.empty()) return;
    auto module = kiv::GetKernelModule<kiv::INodeAction>(targets.kernel, action.Module);
    auto tree = kiv::GetKernelModule<kiv::ITreeManipulator>(targets.kernel, "metabase");
    if (!module || !tree) throw kiv::Exception("Модуль \"" + action.Module + "\" недоступен");
    kiv::TKivNodeInfo info;
    if (!tree->GetNodeInfo(node, info, 0)) throw kiv::Exception("Узел не найден");
    kiv::TNodeDescriptor descriptor;
    descriptor.NodeID = info.NodeID;
    descriptor.NodeType = info.NodeTypeID;
    descriptor.Name = info.Text;
    descriptor.Path = info.NodePath;
    descriptor.AccessMask = info.accessMask;
    if (kiv::ComPtr<kiv::IError> error = module->Invoke(action.Command, descriptor, {}, 0))
        throw kiv::Exception(error->GetMessage());
}

uint32_t DocumentTableFormat() {
    static const uint32_t format = kiv::RegisterClipboardFormat("kiv:DocumentTable");
    return format;
}

uint32_t AdvancedInfoFormat() {
    static const uint32_t format = kiv::RegisterClipboardFormat("kiv:Document:Item:AdvancedInfo");
    return format;
}

std::vector<uint8_t> CopyAdvancedInfo(rt::TCustomRVData& items, size_t first, size_t last) {
    kiv::TMemoryTaggedWriter writer;
    for (size_t i = first; i <= last && i < items.ItemCount(); ++i) {
        auto* text = dynamic_cast<TDocumentTextItem*>(&items.Item(i));
        if (!text || !text->AttachedItem()) continue;
        const auto number = static_cast<int32_t>(i + 1);
        text->Tag = std::to_string(number);
        writer.PutInt(1, number);
        text->AttachedItem()->Store(*text, writer);
    }
    return writer.ToByteArray();
}

int SelectedCellCount(rt::TCustomRVItemInfo* item) {
    auto* table = dynamic_cast<TDocumentTable*>(item);
    return table ? table->SelectedColsCount() * table->SelectedRowsCount() : 0;
}

std::vector<uint8_t> CopySelectedCells(rt::TCustomRVItemInfo* item) {
    if (SelectedCellCount(item) < 2) return {};
    kiv::TMemoryTaggedWriter writer;
    static_cast<TDocumentTable*>(item)->CopySelected(writer);
    return writer.ToByteArray();
}

bool PasteSelectedCells(rt::TCustomRVItemInfo* item, std::span<const uint8_t> block) {
    if (SelectedCellCount(item) < 1) return false;
    kiv::TMemoryTaggedReader reader(block.data(), block.size());
    return static_cast<TDocumentTable*>(item)->PasteSelected(reader);
}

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
        if (text && text->GetItemInterface(ISchemeHyperLinkItem::IID, reinterpret_cast<void**>(link.Put())) && link)
            remarks.push_back(link->GetRemark());
    }
    return remarks;
}

void FillEditorPopup(QMenu& menu, const TEditorPopup& popup) {
    menu.clear();
    if (popup.checker && !popup.word.empty()) {
        for (const std::string& suggestion : popup.checker->GetSuggestions(popup.word)) {
            QAction* action = menu.addAction(QString::fromStdString(suggestion));
            QFont font = action->font();
            font.setBold(true);
            action->setFont(font);
            action->setEnabled(!popup.readOnly);
            QObject::connect(action, &QAction::triggered, &menu, [replace = popup.replace, suggestion] {
                if (replace) replace(suggestion);
            });
        }
        const kiv::ComPtr<kiv::ISpellUserDictionary> user = popup.checker->GetUserDictionary();
        QMenu* add = menu.addMenu(QStringLiteral("Добавить в словарь"));
        add->setEnabled(user != nullptr);
        QAction* userWords = add->addAction(QStringLiteral("Словарь пользователя"));
        userWords->setEnabled(user != nullptr);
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
