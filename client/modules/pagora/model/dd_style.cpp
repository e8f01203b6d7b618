#include "modules/pagora/model/dd_style.h"

#include <cmath>
#include <memory>

#include "modules/pagora/model/dd_types.h"

namespace pagora {

namespace {

constexpr const char* kDefaultFont = "Times New Roman";

// Sheet sections and their tags.
constexpr kiv::TBinTag kSectionTextStyles = 1;
constexpr kiv::TBinTag kSectionParaStyles = 2;
constexpr kiv::TBinTag kSectionListStyles = 3;
constexpr kiv::TBinTag kSectionLibrary = 4;

// The document's section of the sheet.
constexpr kiv::TBinTag kDocumentStyleSection = 2;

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
    if (no < 0 || static_cast<size_t>(no) >= styles.size() + kWidestGap + bytesLeft) throw EDocumentFormat(kSectionStyles);
    while (styles.size() <= static_cast<size_t>(no)) {
        styles.emplace_back();
        styles.back().Standard = false;
    }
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
    if (!style) throw EDocumentFormat(kSectionStyles);
    return *style;
}

std::unique_ptr<kiv::TMemoryTaggedReader> Nested(kiv::TTaggedReader& reader) {
    std::unique_ptr<kiv::TMemoryTaggedReader> nested;
    reader.GetStream(nested);
    return nested;
}

void LoadTextStyles(kiv::TTaggedReader& reader, std::vector<rt::TFontInfo>& styles) {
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
                    style = &Added(styles);
                }
                kiv::TFont font = Selected(style).Font();
                section->GetFont(font);
                style->SetFont(font);
                break;
            }
            case 2: Selected(style).BackColor = section->GetColor(); break;
            case 5: Selected(style).SubSuperScriptType = section->GetInt(); break;
            case 6: Selected(style).BaseStyleNo = section->GetInt(); break;
            case 7:
                Selected(style).Jump = true;
                section->Skip();
                break;
            case 21: Selected(style).VShift = section->GetInt(); break;
            default: break;
        }
    }
}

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

}  // namespace

TDocumentStyle::TDocumentStyle(rt::TCustomRVData* ownerItems) : ownerItems_(ownerItems) { ResetToDefaults(); }

void TDocumentStyle::Init(kiv::IKivoraKernel* kernel) { f_Kernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel); }

void TDocumentStyle::ResetToDefaults() {
    using kiv::fsBold, kiv::fsItalic, kiv::fsUnderline;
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

void TDocumentStyle::Store(kiv::TTaggedWriter& writer, const TUsedStyleFinder* finder) const {
    kiv::TMemoryTaggedWriter sheet;
    kiv::TMemoryTaggedWriter section;
    for (size_t i = 0; i < TextStyles.size(); ++i) {
        const int32_t no = static_cast<int32_t>(i);
        if (finder && !finder->IsTextStyleUsed(no)) continue;
        const rt::TFontInfo& f = TextStyles[i];
        section.PutInt(4, no);
        section.PutFont(1, f.Font());
        section.PutColorIf(2, f.BackColor, rt::clNone);
        section.PutIntIf(5, f.SubSuperScriptType, 0);
        section.PutIntIf(6, f.BaseStyleNo, -1);
        section.PutEmptyIf(7, f.Jump);
    }
    if (!section.IsEmpty()) sheet.PutStream(kSectionTextStyles, section);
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
            record.PutIntIf(4, level.StartFrom, 0);
            record.PutIntIf(5, level.MarkerIndent, 0);
            record.PutIntIf(6, level.LeftIndent, 0);
            section.PutStream(3, record);
        }
    }
    if (!section.IsEmpty()) sheet.PutStream(kSectionListStyles, section);
    if (f_Library.ID < 0 || f_Library.ID > 0) {
        sheet.PutDouble(kSectionLibrary, f_Library.ID);
        sheet.PutNodeRef(f_Library.ID);
    }
    if (!sheet.IsEmpty()) {
        writer.PutEmpty(kDocumentStyleSection);
        writer.PutStream(sheet);
    }
}

void TDocumentStyle::Load(kiv::TTaggedReader& reader) {
    struct TLoading {
        bool& flag;
        explicit TLoading(bool& f) : flag(f) { flag = true; }
        ~TLoading() { flag = false; }
    } loading(f_Loading);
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

void TDocumentStyle::SetLibraryID(double id) {
    if (f_BaseLib != 0 && f_BaseLib != id) throw kiv::Exception("Невозможно сменить библиотеку стилей");
    f_Library.ID = id;
}

void TDocumentStyle::SetBaseLibraryID(double id) {
    if (id == f_BaseLib) return;
    f_BaseLib = id;
    SetLibraryID(id);
}

TUsedStyleFinder::TUsedStyleFinder(rt::TCustomRVData& items) {
    items.EnumItems([this](rt::TCustomRVItemInfo& item, rt::TCustomRVData& list, size_t index) {
        const bool label = item.StyleNo == rt::rvsLabel;
        if (label) f_UsedLabels = true;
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
    if (used.size() <= static_cast<size_t>(no)) used.resize(static_cast<size_t>(no) + 1, false);
    used[static_cast<size_t>(no)] = true;
}

double PixelsToMillimetres(int32_t pixels) { return pixels * kMillimetresPerPixel; }

int32_t MillimetresToPixels(double millimetres) {
    return static_cast<int32_t>(std::lround(millimetres / kMillimetresPerPixel));
}

}  // namespace pagora
