// The vocabulary tables shared by the runtime library, the main program and the modules: field
// types of server tables, node type constant names, scheme access rights, the names of the
// per-user configuration topics, the special date functions and the raster fonts; and the two
// highlight colours made from the system colours.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rtl/core/colors/ColorUtils.h"

namespace kiv {

struct TKIVFieldType {
    int32_t fieldType = -1;
    std::string caption;
    int32_t imageIndex = -1;
};

enum TNativeValueType : int32_t { nvtNone, nvtInteger, nvtDouble, nvtString };

constexpr int32_t kFirstFieldType = -1;  // the primary key
constexpr int32_t kLastFieldType = 14;
// Field types 1..14 as a set (bit n for type n).
constexpr uint32_t FT_ALL = 0x7FFE;

// The caption of a field type -1..14, empty for any other.
std::string getFieldTypeToString(int32_t FieldType);
// The image of a field type -1..14 in the common image list, -1 for any other.
int32_t getFieldTypeToImage(int32_t FieldType);
// The entry of a field type -1..14; for any other {-1, "", -1}.
TKIVFieldType getFieldType(int32_t FieldType);
// The value type in which values of the field type travel.
TNativeValueType NativeValueType(int32_t FieldType);
// -1 first when IncludeKey, then the field types 1..14 of Types, ascending.
std::vector<int32_t> FieldTypesToArray(uint32_t Types, bool IncludeKey);

struct TNodeTypeName {
    int32_t id;
    const char* name;
};
// The node types under their constant names, in the order scripts list them.
extern const std::array<TNodeTypeName, 44> NodeTypeNames;

struct TSchemeAccessType {
    uint32_t Bit;
    const char* Name;
    const char* Title;
};
// Entries 1..17 at indexes 0..16.
extern const std::array<TSchemeAccessType, 17> SchemeAccessTypes;
// The entry number 1..17 of the right with that bit, -1 when none.
int SchemeAccessTypeIdxByBit(uint32_t Bit);

struct TConfigurationTypeDesc {
    int32_t configType;      // the entry's index, a TKivoraConfigurationType
    const char* configName;  // empty for types that have no topic of their own
    const char* legacyName;  // the name earlier versions stored the topic under, or empty
};
extern const std::array<TConfigurationTypeDesc, 110> configurationTypeNames;

struct TDateFunctionTranslation {
    const char* name;
    const char* caption;
};
extern const std::array<TDateFunctionTranslation, 25> dateFunctionTranslations;

extern const std::array<const char*, 5> StdRasterFonts;

// A field of a data source.
struct TagDatasourceFieldRef {
    int32_t dataSourceID = 0;
    int32_t fieldID = 0;
};

extern bool g_ThinClientCompatibilityMode;

// The mean of two colours, channel by channel, rounded down.
TColor Blend(TColor Color1, TColor Color2) noexcept;
// The background of highlighted rows and its lighter form: the system highlight's hue with the
// lightness of the system window colour less 0.13. They start from the classic system colours;
// the program sets them once from its style's palette at start-up, before any window.
extern TColor CL_HIGHLIGH;
extern TColor CL_HIGHLIGH_F;
// Both made afresh from a highlight and a window colour ($00BBGGRR or system colours).
void SetHighlightColors(TColor highlight, TColor window) noexcept;

}  // namespace kiv
