/*
 * Keeps a document's style sheet: numbered text, paragraph and list styles that items refer to by
 * index, in memory and in tagged binary form. ResetToDefaults fills the lists, Load reads stored
 * sections over what they hold, and Store writes them back under their numbers, reduced to the
 * used ones when a finder is given. A style library is a tree of nodes; binding or unbinding one
 * builds new lists and passes them to Rebind, which replaces the sheet and renumbers the items in
 * step. Index 0 serves as the fallback number, so the text and paragraph lists must not become
 * empty.
 */
#include "modules/pagora/model/dd_style.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "modules/pagora/model/dd_types.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/errors/SysLog.h"

namespace pagora {

namespace {

constexpr const char* kDefaultFont = "Times New Roman";

// Sheet sections and their tags.
constexpr kiv::TBinTag kSectionTextStyles = 1;
// These numbers are part of the stored form, so changing one makes existing documents unreadable.
// This tag and kDocumentStyleSection are both 2 without a clash: this one stands inside the
// sheet's stream, the other outside it in the document.
constexpr kiv::TBinTag kSectionParaStyles = 2;
constexpr kiv::TBinTag kSectionListStyles = 3;
// Holds a double followed by a node reference; Load takes the library's id from the reference and
// discards the double.
constexpr kiv::TBinTag kSectionLibrary = 4;

// The document's section of the sheet.
constexpr kiv::TBinTag kDocumentStyleSection = 2;

// The charset passed to SetFont is the one the new style already has, so name, size, style and
// color are what changes.
rt::TFontInfo DefaultText(const char* name, int32_t size, kiv::TFontStyles style, rt::TColor color) {
    rt::TFontInfo f;
    f.StyleName = name;
    f.SetFont({kDefaultFont, size, f.Charset, style, color});
    return f;
}

kiv::TFontStyles Styles(std::initializer_list<kiv::TFontStyle> set) {
    kiv::TFontStyles s;
    for (kiv::TFontStyle f : set) s.set(f);
    return s;
}

// The list gets a single level. Standard is off, so Store with a finder drops a default list that
// no marker uses, while a Standard list is written in any case.
rt::TRVListInfo DefaultList(const char* name, const char* format, int32_t type) {
    rt::TRVListInfo list;
    list.StyleName = name;
    list.Standard = false;
    rt::TRVListLevel level;
    level.ListType = type;
    level.FormatString = format;
    level.Font.Name = kDefaultFont;
    level.Font.Size = 12;
    list.Levels.push_back(level);
    return list;
}

// A number that a sheet record selects may open a gap after the styles the sheet holds, but no
// wider than this beyond the bytes the record has left: a few bytes of outside input never make
// the sheet allocate millions of styles.
constexpr size_t kWidestGap = 65536;

// Selects style no of styles, adding plain (not Standard) styles up to it.
template <class Style>
Style& Select(std::vector<Style>& styles, int32_t no, size_t bytesLeft) {
    // Callers pass the size of the whole section as bytesLeft. With 5 styles and a section of 100
    // bytes the limit is 5 + 65536 + 100 = 65641, so 65640 is still accepted and 65641 raises. A
    // negative number raises before the cast could turn it into a huge index.
    if (no < 0 || static_cast<size_t>(no) >= styles.size() + kWidestGap + bytesLeft) throw EDocumentFormat(kSectionStyles);
    while (styles.size() <= static_cast<size_t>(no)) {
        styles.emplace_back();
        styles.back().Standard = false;
    }
    // The reference points into the vector and is good until the vector grows again, so callers
    // replace their pointer at each new style.
    return styles[static_cast<size_t>(no)];
}

template <class Style>
Style& Added(std::vector<Style>& styles) {
    styles.emplace_back();
    styles.back().Standard = false;
    return styles.back();
}

// The style that the fields read next belong to; a field before any raises.
template <class Style>
Style& Selected(Style* style) {
    // A null style means that a field came before the record that selects or starts a style.
    if (!style) throw EDocumentFormat(kSectionStyles);
    return *style;
}

// Takes the current tag's content out as a reader of its own, so the section's tags are walked
// apart from those of the outer reader and may reuse the same numbers.
std::unique_ptr<kiv::TMemoryTaggedReader> Nested(kiv::TTaggedReader& reader) {
    std::unique_ptr<kiv::TMemoryTaggedReader> nested;
    reader.GetStream(nested);
    return nested;
}

// Reads in two forms. In the numbered one, tag 4 selects the style that the following fields
// change; in the older one, tag 1 starts the next style. Once a number has been seen, the section
// stays in the numbered form. Fields that a record leaves out keep the value the selected style
// already had.
void LoadTextStyles(kiv::TTaggedReader& reader, std::vector<rt::TFontInfo>& styles) {
    // Taken while the reader still stands on the section's tag, before Nested reads it.
    const size_t bytes = reader.CurrentTagSize();
    auto section = Nested(reader);
    rt::TFontInfo* style = nullptr;
    bool numbered = false;
    for (kiv::TBinTag tag = section->NextTag(); tag != 0; tag = section->NextTag()) {
        switch (tag) {
            case 4:
                numbered = true;
                style = &Select(styles, section->GetInt(), bytes);
                break;
            case 1: {
                // Older forms without numbers: each font starts a style after the sixth.
                if (!numbered) {
                    while (styles.size() < 6) Added(styles);
                    // The default sheet has five text styles, so in the older form one plain style
                    // is added first and the first font read becomes index 6, the next index 7.
                    style = &Added(styles);
                }
                // Starts from the style's present font, so whatever GetFont does not set is kept
                // when the font is put back.
                kiv::TFont font = Selected(style).Font();
                section->GetFont(font);
                style->SetFont(font);
                break;
            }
            case 2: Selected(style).BackColor = section->GetColor(); break;
            case 5: Selected(style).SubSuperScriptType = section->GetInt(); break;
            case 6: Selected(style).BaseStyleNo = section->GetInt(); break;
            case 7:
                // The presence of the tag is the value; Store writes it without content and only
                // for a style with Jump set.
                Selected(style).Jump = true;
                section->Skip();
                break;
            case 21: Selected(style).VShift = section->GetInt(); break;
            default: break;
        }
    }
}

// Works as LoadTextStyles does, with tag 9 as the number. In the older form the alignment, tag 1,
// starts a style, so it must come before the style's other fields; no filling up to a fixed count
// is done here.
void LoadParaStyles(kiv::TTaggedReader& reader, std::vector<rt::TParaInfo>& styles) {
    const size_t bytes = reader.CurrentTagSize();
    auto section = Nested(reader);
    rt::TParaInfo* style = nullptr;
    bool numbered = false;
    for (kiv::TBinTag tag = section->NextTag(); tag != 0; tag = section->NextTag()) {
        switch (tag) {
            case 9:
                numbered = true;
                style = &Select(styles, section->GetInt(), bytes);
                break;
            case 1:
                if (!numbered) style = &Added(styles);
                Selected(style).Alignment = section->GetInt();
                break;
            case 2: Selected(style).LeftIndent = section->GetInt(); break;
            case 3: Selected(style).RightIndent = section->GetInt(); break;
            case 4: Selected(style).SpaceBefore = section->GetInt(); break;
            case 5: Selected(style).SpaceAfter = section->GetInt(); break;
            // A negative first line indent is read as 0: a stored -20 becomes 0, while 20 stays
            // 20.
            case 6: Selected(style).FirstIndent = std::max(section->GetInt(), 0); break;
            case 7: Selected(style).LineSpacing = section->GetInt(); break;
            case 8: Selected(style).LineSpacingType = section->GetInt(); break;
            case 10: Selected(style).BaseStyleNo = section->GetInt(); break;
            default: break;
        }
    }
}

rt::TRVListLevel LoadLevel(kiv::TTaggedReader& reader) {
    auto record = Nested(reader);
    rt::TRVListLevel level;
    // Written only when not 0: a record without it starts from 0.
    level.StartFrom = 0;
    for (kiv::TBinTag tag = record->NextTag(); tag != 0; tag = record->NextTag()) {
        switch (tag) {
            case 1: level.ListType = record->GetInt(); break;
            case 2: level.FormatString = record->GetString(); break;
            case 3: record->GetFont(level.Font); break;
            case 4: level.StartFrom = record->GetInt(); break;
            case 5: level.MarkerIndent = record->GetInt(); break;
            case 6: level.LeftIndent = record->GetInt(); break;
            default: break;
        }
    }
    return level;
}

void LoadListStyles(kiv::TTaggedReader& reader, std::vector<rt::TRVListInfo>& styles) {
    const size_t bytes = reader.CurrentTagSize();
    auto section = Nested(reader);
    rt::TRVListInfo* style = nullptr;
    for (kiv::TBinTag tag = section->NextTag(); tag != 0; tag = section->NextTag()) {
        switch (tag) {
            case 1:
                style = &Select(styles, section->GetInt(), bytes);
                // Levels are appended as they are read, so those already in the selected style,
                // such as a default list's single level, must go first or they would stay in
                // front.
                style->Levels.clear();
                break;
            case 2: Selected(style).StyleName = section->GetString(); break;
            case 4:
                Selected(style).Standard = true;
                section->Skip();
                break;
            case 3: Selected(style).Levels.push_back(LoadLevel(*section)); break;
            default: break;
        }
    }
}

constexpr const char* kLibraryLoadFailed = "Ошибка при загрузке библиотеки стилей";

// A paragraph style and a text style that items use together; both numbers whole.
struct TStylePair {
    int32_t para = 0;
    int32_t text = 0;
    bool operator==(const TStylePair&) const = default;
};
struct TStylePairHash {
    size_t operator()(const TStylePair& p) const noexcept {
        // Packs the pair into one 64-bit key: para 2 and text 5 give 0x0000000200000005. Going
        // through uint32_t keeps a negative text number from spreading its sign bits over the
        // paragraph's half.
        return std::hash<uint64_t>()((static_cast<uint64_t>(static_cast<uint32_t>(p.para)) << 32) |
                                     static_cast<uint32_t>(p.text));
    }
};

// The result depends on the order of the calls, so the same values in different fields, say left
// indent 10 and right 0 against left 0 and right 10, normally give different hashes.
void Combine(size_t& seed, size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// Hashes of a part of what IsSimpleEqual compares: equal styles hash alike.
size_t FormattingHash(const rt::TFontInfo& f) {
    // A field may be added here only if IsSimpleEqual compares it too. Otherwise equal styles
    // could land in different buckets and FirstEqual would miss them.
    size_t h = std::hash<std::string>()(f.FontName);
    for (size_t v : {size_t(f.Size), size_t(f.Style.to_ulong()), size_t(f.Color), size_t(f.BackColor), size_t(f.Jump)})
        Combine(h, v);
    return h;
}
size_t FormattingHash(const rt::TParaInfo& p) {
    size_t h = 0;
    for (int32_t v : {p.Alignment, p.LeftIndent, p.RightIndent, p.FirstIndent, p.SpaceBefore, p.SpaceAfter, p.LineSpacing})
        Combine(h, static_cast<size_t>(v));
    return h;
}

// The old style of that number; a plain one for a number the sheet does not hold.
template <class Style>
Style OldStyle(const std::vector<Style>& styles, int32_t no) {
    return no >= 0 && static_cast<size_t>(no) < styles.size() ? styles[static_cast<size_t>(no)] : Style{};
}

// The first style that came from the library node; -1 when none.
template <class Style>
int32_t StyleOfNode(const std::vector<Style>& styles, int32_t nodeId) {
    // An unbound style has -1 as its BaseStyleNo, so a nodeId of -1 would find one of those;
    // callers pass the ID of a node they have found.
    for (size_t i = 0; i < styles.size(); ++i)
        if (styles[i].BaseStyleNo == nodeId) return static_cast<int32_t>(i);
    return -1;
}

// A new style list with its indexes: by library node and by formatting.
template <class Style>
struct TStyleIndex {
    std::vector<Style> styles;
    std::unordered_map<int32_t, int32_t> byNode;
    std::unordered_map<size_t, std::vector<int32_t>> byFormatting;

    // Styles have to be added through here while matching goes on, or the indexes fall behind the
    // list. try_emplace keeps the first style of a node: if node 7 is added as number 3 and again
    // as number 5, byNode still gives 3, as StyleOfNode would.
    int32_t Add(const Style& style) {
        const auto no = static_cast<int32_t>(styles.size());
        styles.push_back(style);
        if (style.BaseStyleNo != -1) byNode.try_emplace(style.BaseStyleNo, no);
        byFormatting[FormattingHash(style)].push_back(no);
        return no;
    }
    // The first style equal in formatting; -1 when none.
    int32_t FirstEqual(const Style& style) const {
        const auto it = byFormatting.find(FormattingHash(style));
        if (it == byFormatting.end()) return -1;
        // Different styles can share a hash, so each candidate is compared in full. Numbers were
        // appended in rising order, so the first hit is the lowest.
        for (int32_t no : it->second)
            if (styles[static_cast<size_t>(no)].IsSimpleEqual(style)) return no;
        return -1;
    }
};

}  // namespace

// The lists that are to replace the sheet's own, filled before Rebind. The overloads choose the
// paragraph or the text list by the type of the style given.
struct TDocumentStyle::TStyleLists {
    TStyleIndex<rt::TParaInfo> paras;
    TStyleIndex<rt::TFontInfo> texts;

    void Add(const rt::TParaInfo& p) { paras.Add(p); }
    void Add(const rt::TFontInfo& f) { texts.Add(f); }

    // The new number of an old style: the new one of its library node (byNode), else the first
    // equal, else an appended copy (renamed by its library path when unbinding).
    template <class Style>
    static int32_t Match(TStyleIndex<Style>& index, Style old, bool byNode, const TDocumentStyle& sheet) {
        // By node, an old style follows its library node even when the node's formatting has
        // changed; this is how a document takes over an edited library.
        if (byNode && old.BaseStyleNo != -1)
            if (const auto it = index.byNode.find(old.BaseStyleNo); it != index.byNode.end()) return it->second;
        if (const int32_t equal = index.FirstEqual(old); equal >= 0) return equal;
        if (!byNode)
            if (std::string path = sheet.LibraryPath(old.BaseStyleNo); !path.empty()) old.StyleName = std::move(path);
        // The appended copy is indexed at once, so a later old style with equal formatting maps to
        // it instead of adding another: if old styles 5 and 8 look alike, both get the number made
        // for 5.
        return index.Add(old);
    }
    int32_t Match(const rt::TParaInfo& old, bool byNode, const TDocumentStyle& sheet) {
        return Match(paras, old, byNode, sheet);
    }
    int32_t Match(const rt::TFontInfo& old, bool byNode, const TDocumentStyle& sheet) {
        return Match(texts, old, byNode, sheet);
    }
};

TDocumentStyle::~TDocumentStyle() = default;

// Without owner items the sheet still works: Rebind then just replaces the lists.
// ApplyStyleLibrary and UnapplyStyleLibrary use such temporary sheets as the source of the default
// text styles.
TDocumentStyle::TDocumentStyle(rt::TCustomRVData* ownerItems) : ownerItems_(ownerItems) { ResetToDefaults(); }

// Must come before SetLibraryID when no loader_ is set, because the library's root node is then
// built with this kernel.
void TDocumentStyle::Init(kiv::IKivoraKernel* kernel) { f_Kernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel); }

void TDocumentStyle::ResetToDefaults() {
    using kiv::fsBold, kiv::fsItalic, kiv::fsUnderline;
    // A library that came with the previous content is dropped, while one fixed by
    // SetBaseLibraryID stays loaded and LibraryID goes on returning it.
    if (f_BaseLib == 0) f_Library.reset();
    TextStyles.clear();
    TextStyles.push_back(DefaultText("Текст", 13, {}, rt::clBlack));
    TextStyles.push_back(DefaultText("Заголовок", 14, Styles({fsBold}), rt::clBlack));
    TextStyles.push_back(DefaultText("Подзаголовок", 13, Styles({fsBold}), rt::clBlack));
    TextStyles.push_back(DefaultText("Ключевое слово", 12, Styles({fsItalic}), rt::clMaroon));
    TextStyles.push_back(DefaultText("Гиперссылка", 12, Styles({fsUnderline}), rt::clGreen));
    TextStyles.back().Jump = true;
    ParaStyles.assign(1, rt::TParaInfo{});
    ListStyles.clear();
    ListStyles.push_back(DefaultList("Маркеры", "- ", rt::rvlstBullet));
    ListStyles.push_back(DefaultList("Нумерация", "%s. ", rt::rvlstDecimal));
}

// Skipped styles leave holes in the numbering instead of shifting later ones, so the numbers in
// the items stay right. If just styles 0 and 7 are used, the records carry 0 and 7, and on loading
// Select fills the places between that the sheet lacks.
void TDocumentStyle::Store(kiv::TTaggedWriter& writer, const TUsedStyleFinder* finder) const {
    kiv::TMemoryTaggedWriter sheet;
    kiv::TMemoryTaggedWriter section;
    for (size_t i = 0; i < TextStyles.size(); ++i) {
        const int32_t no = static_cast<int32_t>(i);
        if (finder && !finder->IsTextStyleUsed(no)) continue;
        const rt::TFontInfo& f = TextStyles[i];
        // The number goes first because the loader selects the style by it, and the fields after
        // it apply to that style.
        section.PutInt(4, no);
        section.PutFont(1, f.Font());
        section.PutColorIf(2, f.BackColor, rt::clNone);
        section.PutIntIf(5, f.SubSuperScriptType, 0);
        section.PutIntIf(6, f.BaseStyleNo, -1);
        section.PutEmptyIf(7, f.Jump);
    }
    if (!section.IsEmpty()) sheet.PutStream(kSectionTextStyles, section);
    // One writer serves the three sections in turn; without the reset a section would repeat the
    // records of the one before.
    section.Reset();
    for (size_t i = 0; i < ParaStyles.size(); ++i) {
        const int32_t no = static_cast<int32_t>(i);
        if (finder && !finder->IsParaStyleUsed(no)) continue;
        const rt::TParaInfo& p = ParaStyles[i];
        section.PutInt(9, no);
        section.PutInt(1, p.Alignment);
        section.PutIntIf(2, p.LeftIndent, 0);
        section.PutIntIf(3, p.RightIndent, 0);
        section.PutIntIf(4, p.SpaceBefore, 0);
        section.PutIntIf(5, p.SpaceAfter, 0);
        section.PutIntIf(6, p.FirstIndent, 0);
        section.PutIntIf(8, p.LineSpacingType, 0);
        section.PutIntIf(7, p.LineSpacing, 100);
        section.PutIntIf(10, p.BaseStyleNo, -1);
    }
    if (!section.IsEmpty()) sheet.PutStream(kSectionParaStyles, section);
    section.Reset();
    for (size_t i = 0; i < ListStyles.size(); ++i) {
        const int32_t no = static_cast<int32_t>(i);
        const rt::TRVListInfo& list = ListStyles[i];
        if (finder && !finder->IsListStyleUsed(no) && !list.Standard) continue;
        section.PutInt(1, no);
        // Compact text: 1251 bytes whenever 1251 holds the name, so no character is lost.
        section.PutStringIf(2, list.StyleName, "");
        section.PutEmptyIf(4, list.Standard);
        for (const rt::TRVListLevel& level : list.Levels) {
            kiv::TMemoryTaggedWriter record;
            record.PutInt(1, level.ListType);
            record.PutString(2, level.FormatString);
            record.PutFont(3, level.Font);
            // Left out when 0, which is why LoadLevel sets StartFrom to 0 before reading.
            record.PutIntIf(4, level.StartFrom, 0);
            record.PutIntIf(5, level.MarkerIndent, 0);
            record.PutIntIf(6, level.LeftIndent, 0);
            section.PutStream(3, record);
        }
    }
    if (!section.IsEmpty()) sheet.PutStream(kSectionListStyles, section);
    // The two comparisons also keep out NaN, for which both are false; a test for not equal to 0
    // would let it through.
    if (const double library = LibraryID(); library < 0 || library > 0) {
        sheet.PutDouble(kSectionLibrary, library);
        sheet.PutNodeRef(library);
    }
    // A sheet with nothing to write leaves no trace in the document, not even the section's tag.
    if (!sheet.IsEmpty()) {
        writer.PutEmpty(kDocumentStyleSection);
        writer.PutStream(sheet);
    }
}

// Reads over the styles the sheet already holds and clears no list but the levels of a selected
// list style, so a caller wanting just the document's styles on top of the defaults resets first.
void TDocumentStyle::Load(kiv::TTaggedReader& reader) {
    struct TLoading {
        bool& flag;
        explicit TLoading(bool& f) : flag(f) { flag = true; }
        ~TLoading() { flag = false; }
    } loading(f_Loading);
    // While the flag is set, SetLibraryID loads the library but ApplyStyleLibrary returns at once,
    // so the stored styles and the items' numbers are kept as read. The guard object clears the
    // flag even when a section raises.
    for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        switch (tag) {
            case kSectionTextStyles: LoadTextStyles(reader, TextStyles); break;
            case kSectionParaStyles: LoadParaStyles(reader, ParaStyles); break;
            case kSectionListStyles: LoadListStyles(reader, ListStyles); break;
            case kSectionLibrary: {
                reader.GetDouble();
                const kiv::TBinTag next = reader.NextTag();
                if (next == kiv::TagNodeRef) {
                    const double id = reader.GetDouble();
                    // The owner's fixed library wins over the one the document names.
                    if (f_BaseLib == 0) SetLibraryID(id);
                } else if (next != 0) {
                    // Not a library after all: the item is read again as a section.
                    reader.TagBack();
                }
                break;
            }
            default: break;
        }
    }
}

double TDocumentStyle::LibraryID() const { return f_Library ? f_Library->NodeID() : 0; }

// With a fixed library any other id raises. Setting the id already in force does nothing, and 0
// unbinds.
void TDocumentStyle::SetLibraryID(double id) {
    if (f_BaseLib != 0 && f_BaseLib != id) throw kiv::Exception("Невозможно сменить библиотеку стилей");
    if (f_Library ? f_Library->NodeID() == id : id == 0) return;
    // Unbinding has to come before the reset, since Match names the copied styles by LibraryPath,
    // which needs the library still loaded.
    if (id == 0) UnapplyStyleLibrary();
    f_Library.reset();
    if (id == 0) return;
    try {
        f_Library = loader_ ? loader_(id) : std::make_unique<style::TRootNode>(f_Kernel.Get(), id);
    } catch (const std::exception& e) {
        // After a failed load the sheet has no library and LibraryID gives 0, but the styles and
        // the items' numbers are untouched. The user is told and nothing is thrown to the caller.
        kiv::Put(kiv::TLogLevel::INFO, std::string(kLibraryLoadFailed) + ": " + e.what());
        kiv::AppUi::AlertError(kLibraryLoadFailed, e.what());
        return;
    }
    ApplyStyleLibrary();
}

void TDocumentStyle::SetBaseLibraryID(double id) {
    if (id == f_BaseLib) return;
    // Set before the call, because SetLibraryID raises for an id other than the fixed one: going
    // from 5 to 7 would fail while f_BaseLib was still 5. An id of 0 lifts the restriction and
    // unbinds the library.
    f_BaseLib = id;
    SetLibraryID(id);
}

// Rebuilds the sheet from the library: each node that provides formatting becomes a Standard style
// bound to it by BaseStyleNo, and Rebind then moves the items over.
void TDocumentStyle::ApplyStyleLibrary() {
    if (f_Loading || !f_Library) return;
    TStyleLists lists;
    // Depth first below the root; three spaces for each level below the top-level nodes.
    std::function<void(style::TAbstractNode&)> collect = [&](style::TAbstractNode& node) {
        for (size_t i = 0; i < node.Count(); ++i) {
            style::TAbstractNode& child = node.Child(i);
            // A top-level node has level 1 and gets no spaces, a node at level 3 gets six. The
            // level must be at least 1, since the cast would turn a negative count into a huge
            // one.
            const std::string name = std::string(3 * static_cast<size_t>(child.Level() - 1), ' ') + child.Text();
            auto add = [&](auto style, auto fill) {
                // The provider fills the style first, so the name, node number and Standard flag
                // set afterwards hold whatever it wrote.
                fill(style);
                style.StyleName = name;
                style.BaseStyleNo = child.ID();
                style.Standard = true;
                lists.Add(style);
            };
            if (auto* para = dynamic_cast<style::IParaStyleProvider*>(&child))
                add(rt::TParaInfo{}, [para](rt::TParaInfo& p) { para->FillParaStyle(p); });
            if (auto* font = dynamic_cast<style::IFontStyleProvider*>(&child))
                add(rt::TFontInfo{}, [font](rt::TFontInfo& f) { font->FillFontStyle(f); });
            // A node is added before its children, so the lists keep the order of the tree. A node
            // providing both kinds of formatting has by now entered both lists under the same ID.
            collect(child);
        }
    };
    collect(*f_Library);
    // A library without text styles still gives the sheet its plain text style first.
    if (lists.texts.styles.empty()) lists.Add(TDocumentStyle().TextStyles.front());
    Rebind(lists, true);
}

void TDocumentStyle::UnapplyStyleLibrary() {
    if (f_Loading) return;
    TStyleLists lists;
    const TDocumentStyle defaults;
    // Only text styles are put in; paragraph styles come from those the items use, copied by
    // Match.
    for (const rt::TFontInfo& f : defaults.TextStyles) lists.Add(f);
    Rebind(lists, false);
}

// Works in two passes. The first collects the numbers in use and matches them while the old lists
// are still there; then the lists are replaced, and the second pass gives the items their new
// numbers. Used styles without a counterpart are appended, so text items keep a style.
void TDocumentStyle::Rebind(TStyleLists& lists, bool byNode) {
    // The pairs the items use, each once, in the order of the items.
    std::unordered_set<TStylePair, TStylePairHash> seen;
    std::vector<TStylePair> pairs;
    if (ownerItems_)
        ownerItems_->EnumItems([&](rt::TCustomRVItemInfo& item, rt::TCustomRVData&, size_t) {
            if (item.StyleNo >= 0 && seen.insert({item.ParaNo, item.StyleNo}).second)
                pairs.push_back({item.ParaNo, item.StyleNo});
        });
    // The new number of each old style the pairs name; a pair's two numbers are mapped apart.
    std::unordered_map<int32_t, int32_t> paraOf, textOf;
    // For the pairs (0,1), (0,2) and (1,1), paragraphs 0 and 1 and texts 1 and 2 are matched once
    // each: four matches, not six.
    for (const TStylePair& pair : pairs) {
        if (!paraOf.contains(pair.para)) paraOf[pair.para] = lists.Match(OldStyle(ParaStyles, pair.para), byNode, *this);
        if (!textOf.contains(pair.text)) textOf[pair.text] = lists.Match(OldStyle(TextStyles, pair.text), byNode, *this);
    }
    // A sheet always keeps a paragraph style, for the pictures and tables among the items.
    if (lists.paras.styles.empty()) lists.paras.styles.emplace_back();
    ParaStyles = std::move(lists.paras.styles);
    TextStyles = std::move(lists.texts.styles);
    if (!ownerItems_) return;
    const int32_t paras = static_cast<int32_t>(ParaStyles.size());
    ownerItems_->EnumItems([&](rt::TCustomRVItemInfo& item, rt::TCustomRVData&, size_t) {
        if (item.StyleNo >= 0) {
            // Each number looked up here was entered in the first pass, so the item list must not
            // change between the passes; operator[] would quietly map an unknown number to 0.
            item.StyleNo = textOf[item.StyleNo];
            item.ParaNo = paraOf[item.ParaNo];
        } else if (item.ParaNo >= paras) {
            // Pictures and tables keep their paragraph numbers while the sheet has them.
            item.ParaNo = 0;
        }
    });
}

// For node B under A in the library Lib this gives "[Lib]/A/B". The result is empty without a
// library, for a negative number or for a node no longer found, and Match then leaves the style's
// name as it is.
std::string TDocumentStyle::LibraryPath(int32_t nodeId) const {
    if (!f_Library || nodeId < 0) return {};
    const style::TAbstractNode* node = f_Library->FindNode(nodeId);
    if (!node) return {};
    std::string path;
    // Climbs from the node upwards, so each name goes in front; the root has no parent and ends
    // the loop, its text standing in the brackets.
    for (const style::TAbstractNode* n = node; n && n->Parent(); n = n->Parent())
        path = "/" + n->Text() + path;
    return "[" + f_Library->Text() + "]" + path;
}

style::TAbstractNode* TDocumentStyle::ParaNodeOf(int32_t nodeId) const {
    style::TAbstractNode* node = f_Library ? f_Library->FindNode(nodeId) : nullptr;
    return node ? node->FindStyleProvider(style::IParaStyleProvider::IID) : nullptr;
}

int32_t TDocumentStyle::GetParaStyleIdx(int32_t textStyle) const {
    if (textStyle < 0 || static_cast<size_t>(textStyle) >= TextStyles.size()) return 0;
    const style::TAbstractNode* para = ParaNodeOf(TextStyles[static_cast<size_t>(textStyle)].BaseStyleNo);
    // StyleOfNode gives -1 when the sheet has no style of that node, and max turns this into the
    // fallback 0.
    return para ? std::max(StyleOfNode(ParaStyles, para->ID()), 0) : 0;
}

// Finds the link style that belongs to a paragraph style: the first direct child of its library
// node that is a font with Jump set and has a text style in this sheet. Returns 0 when any step
// finds nothing.
int32_t TDocumentStyle::GetHyperStyleIdx(int32_t paraStyle) const {
    if (paraStyle < 0 || static_cast<size_t>(paraStyle) >= ParaStyles.size()) return 0;
    style::TAbstractNode* para = ParaNodeOf(ParaStyles[static_cast<size_t>(paraStyle)].BaseStyleNo);
    if (!para) return 0;
    for (size_t c = 0; c < para->Count(); ++c) {
        style::TAbstractNode& child = para->Child(c);
        auto* font = dynamic_cast<style::IFontStyleProvider*>(&child);
        if (!font) continue;
        // Whether a font is a link shows only once it is filled, so it is filled into a scratch
        // style.
        rt::TFontInfo filled;
        font->FillFontStyle(filled);
        if (filled.Jump)
            if (const int32_t no = StyleOfNode(TextStyles, child.ID()); no >= 0) return no;
    }
    return 0;
}

TUsedStyleFinder::TUsedStyleFinder(rt::TCustomRVData& items) {
    items.EnumItems([this](rt::TCustomRVItemInfo& item, rt::TCustomRVData& list, size_t index) {
        const bool label = item.StyleNo == rt::rvsLabel;
        if (label) f_UsedLabels = true;
        // Done before the test for empty text, so a marker's list counts as used even if the item
        // is then passed over.
        if (auto* marker = dynamic_cast<rt::TRVMarkerItemInfo*>(&item)) Mark(f_UsedListStyles, marker->ListNo);
        // An empty text that continues a paragraph, or ends a list of more than that one item, shows
        // nothing of its styles; a list's only item still keeps its styles, so a document of one
        // empty line keeps its sheet.
        const bool last = index + 1 == list.ItemCount() && index > 0;
        if (!list.IsCell() && (item.SameAsPrev || last) && (item.IsTextLike() || label) && item.Text().empty())
            return;
        Mark(f_UsedTextStyles, item.TextStyleNo());
        Mark(f_UsedParaStyles, item.ParaNo);
    });
}

void TUsedStyleFinder::Mark(std::vector<bool>& used, int32_t no) {
    if (no < 0) return;
    // Grows on demand: marking 4 in an empty vector makes five entries, the first four false.
    // Negative numbers, which stand for no style of the sheet, were dropped above.
    if (used.size() <= static_cast<size_t>(no)) used.resize(static_cast<size_t>(no) + 1, false);
    used[static_cast<size_t>(no)] = true;
}

double PixelsToMillimetres(int32_t pixels) { return pixels * kMillimetresPerPixel; }

int32_t MillimetresToPixels(double millimetres) {
    // Rounds to the nearest pixel, so a size turned into millimetres and back gives the same
    // number; cutting off the fraction could turn 9.9999 into 9 instead of 10.
    return static_cast<int32_t>(std::lround(millimetres / kMillimetresPerPixel));
}

}  // namespace pagora
