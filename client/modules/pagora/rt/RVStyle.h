// The style records of the rich-text model: text styles, paragraph styles and list styles with their
// levels, held by the style sheet in one vector each and referred to by items through their index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/tools/streams/TaggedIO.h"

namespace pagora::rt {

// VCL colour values: 0x00BBGGRR, or a system colour.
using TColor = uint32_t;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clWindowText = 0x80000008;

enum TRVAlignment : int32_t { rvaLeft, rvaRight, rvaCenter, rvaJustify, rvaDistribute };
enum TRVLineSpacingType : int32_t {
    rvlsPercent,
    rvlsSpaceBetween,
    rvlsLineHeightAtLeast,
    rvlsLineHeightExact
};
enum TRVSubSuperScriptType : int32_t { rvsssNormal, rvsssSubscript, rvsssSuperScript };
enum TRVListType : int32_t {
    rvlstBullet,
    rvlstPicture,
    rvlstImageList,
    rvlstDecimal,
    rvlstLowerAlpha,
    rvlstUpperAlpha,
    rvlstLowerRoman,
    rvlstUpperRoman,
    rvlstImageListCounter,
    rvlstUnicodeBullet
};

// What every style record has: its name, whether it belongs to the sheet's own set (a style
// added on the way, for a number a document refers to, is not), and the style it derives from
// (documents keep the style library node a style came from there; -1 none).
struct TCustomRVInfo {
    std::string StyleName;
    bool Standard = true;
    int32_t BaseStyleNo = -1;
};

// Protection of the text of a style: bits of TRVProtectOption.
using TRVProtectOptions = uint32_t;

struct TFontInfo : TCustomRVInfo {
    std::string FontName = "Arial";
    int32_t Size = 10;
    kiv::TFontStyles Style;
    TColor Color = clWindowText;
    uint8_t Charset = 1;  // DEFAULT_CHARSET
    TColor BackColor = clNone;
    int32_t SubSuperScriptType = rvsssNormal;
    bool Jump = false;
    int32_t VShift = 0;
    TRVProtectOptions Protection = 0;

    // The font as the tagged font item holds it, and back (name, size, style set, colour, charset).
    kiv::TFont Font() const;
    void SetFont(const kiv::TFont& font);
    // Every formatting property equal (names, Standard and BaseStyleNo are not formatting).
    bool IsSimpleEqual(const TFontInfo& other) const;
};

struct TParaInfo : TCustomRVInfo {
    int32_t Alignment = rvaLeft;
    int32_t LeftIndent = 0;
    int32_t RightIndent = 0;
    int32_t FirstIndent = 0;
    int32_t SpaceBefore = 0;
    int32_t SpaceAfter = 0;
    int32_t LineSpacingType = rvlsPercent;
    int32_t LineSpacing = 100;
    TColor BackgroundColor = clNone;

    bool IsSimpleEqual(const TParaInfo& other) const;
};

struct TRVListLevel {
    int32_t ListType = rvlstBullet;
    // "%s" stands for this level's counter, "%0:s" … "%9:s" for the counter of that level.
    std::string FormatString;
    kiv::TFont Font;
    int32_t StartFrom = 1;
    int32_t MarkerIndent = 0;
    int32_t LeftIndent = 0;
    // The pictures of the image-list kinds: the list the marker draws from and its index there.
    int32_t ImageList = -1;
    int32_t ImageIndex = 0;
};

struct TRVListInfo : TCustomRVInfo {
    std::vector<TRVListLevel> Levels;
};

// The style sheet of a document.
class TRVStyle {
public:
    TRVStyle() = default;
    TRVStyle(const TRVStyle&) = default;
    TRVStyle& operator=(const TRVStyle&) = default;
    virtual ~TRVStyle() = default;

    std::vector<TFontInfo> TextStyles;
    std::vector<TParaInfo> ParaStyles;
    std::vector<TRVListInfo> ListStyles;

    // The first style at or after start whose formatting equals style's; -1 when none.
    int32_t FindSuchStyle(int32_t start, const TFontInfo& style) const;
    int32_t FindSuchStyle(int32_t start, const TParaInfo& style) const;
    // Takes every style of source (a copy of the sheet's records).
    void Assign(const TRVStyle& source) { *this = source; }
};

}  // namespace pagora::rt
