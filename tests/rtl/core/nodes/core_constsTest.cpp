#include "rtl/core/nodes/core_consts.h"

#include <gtest/gtest.h>

#include <QString>
#include <set>
#include <string>

#include "rtl/intf/kernel/core_types.h"

namespace kiv {
namespace {

TEST(CoreConsts, FieldTypesHaveCaptionsImagesAndNativeTypes) {
    struct Case {
        int32_t type;
        const char* caption;
        int32_t image;
        TNativeValueType native;
    };
    const Case cases[] = {
        {-1, "Первичный ключ", 199, nvtDouble},
        {0, "Никакой", 200, nvtNone},
        {1, "Целое", 201, nvtInteger},
        {3, "Строка", 203, nvtString},
        {4, "Дата/время", 204, nvtDouble},
        {7, "Логическое", 207, nvtInteger},
        {10, "Узел метаданных", 210, nvtDouble},
        {13, "Строка UNICODE", 213, nvtNone},
        {14, "Геометрия", 214, nvtNone},
        {15, "", -1, nvtNone},
        {-2, "", -1, nvtNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(getFieldTypeToString(c.type), c.caption);
        EXPECT_EQ(getFieldTypeToImage(c.type), c.image);
        EXPECT_EQ(NativeValueType(c.type), c.native);
        TKIVFieldType entry = getFieldType(c.type);
        EXPECT_EQ(entry.fieldType, c.image < 0 ? -1 : c.type);
        EXPECT_EQ(entry.caption, c.caption);
        EXPECT_EQ(entry.imageIndex, c.image);
    }
}

TEST(CoreConsts, FieldTypeSetsBecomeAscendingArrays) {
    std::vector<int32_t> all = FieldTypesToArray(FT_ALL, true);
    ASSERT_EQ(all.size(), 15u);
    EXPECT_EQ(all.front(), -1);
    for (int32_t t = 1; t <= 14; ++t) EXPECT_EQ(all[static_cast<size_t>(t)], t);
    EXPECT_TRUE(FieldTypesToArray(0, false).empty());
    // Type 0 and types above 14 are never listed.
    EXPECT_EQ(FieldTypesToArray((1u << 0) | (1u << 3) | (1u << 7) | (1u << 20), false), (std::vector<int32_t>{3, 7}));
}

TEST(CoreConsts, SchemeRightsAreFoundByTheirBit) {
    EXPECT_EQ(SchemeAccessTypeIdxByBit(2), 1);
    EXPECT_EQ(SchemeAccessTypeIdxByBit(131072), 17);
    EXPECT_EQ(SchemeAccessTypeIdxByBit(1), -1);
    for (int i = 1; i <= 17; ++i) {
        EXPECT_EQ(SchemeAccessTypes[static_cast<size_t>(i - 1)].Bit, 1u << i);
        EXPECT_EQ(SchemeAccessTypeIdxByBit(1u << i), i);
    }
    EXPECT_STREQ(SchemeAccessTypes[8].Title, "Добавление/удаление слоев");
}

// The configuration topics are stored by name: each type has its entry, and no two names are the
// same in any letter case.
TEST(CoreConsts, ConfigurationTypesHaveUniqueTopicNames) {
    ASSERT_EQ(configurationTypeNames.size(), static_cast<size_t>(kConfigurationTypeCount));
    std::set<QString> names;
    for (size_t i = 0; i < configurationTypeNames.size(); ++i) {
        const TConfigurationTypeDesc& d = configurationTypeNames[i];
        EXPECT_EQ(d.configType, static_cast<int32_t>(i));
        for (const char* name : {d.configName, d.legacyName}) {
            if (*name) {
                EXPECT_TRUE(names.insert(QString::fromUtf8(name).toLower()).second) << name;
            }
        }
    }
    struct Case {
        TKivoraConfigurationType type;
        const char* name;
        const char* legacy;
    };
    const Case cases[] = {
        {configDefault, ".default", ""},
        {configPostponedNotify, ".отложенные оповещения", ".отложеные оповещения"},
        {configQueryNodeDesigner, ".редактор запросов", ".коструктор запросов"},
        {configMetatreeFavDk, "", ""},
        {configSchemePrint, ".окно печати", ""},
        {configSystemSettings, ".настройки приложения", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(configurationTypeNames[c.type].configName, c.name);
        EXPECT_STREQ(configurationTypeNames[c.type].legacyName, c.legacy);
    }
}

TEST(CoreConsts, DateFunctionsAndFonts) {
    EXPECT_STREQ(dateFunctionTranslations[0].name, "sfNone");
    EXPECT_STREQ(dateFunctionTranslations[12].caption, "Конец следующего месяца");
    EXPECT_STREQ(dateFunctionTranslations[24].name, "sfLastDayInNextYear");
    EXPECT_STREQ(StdRasterFonts[3], "Fixedsys");
    EXPECT_FALSE(g_ThinClientCompatibilityMode);
}

TEST(CoreConsts, BlendAndTheHighlightColours) {
    EXPECT_EQ(Blend(0x000000, 0xFFFFFF), 0x7F7F7Fu);
    EXPECT_EQ(Blend(0x0000FF, 0x00FF00), 0x007F7Fu);
    EXPECT_EQ(Blend(clSystemColor + 5, 0x000000), 0x7F7F7Fu);  // system colours are resolved
    // The highlight keeps the hue of the system highlight with the window's light less 0.13.
    THSL highlight = RGB2HSL(Color2RGB(CL_HIGHLIGH));
    THSL system = RGB2HSL(Color2RGB(clSystemColor + 13));
    EXPECT_NEAR(highlight.H, system.H, 0.01);
    EXPECT_NEAR(highlight.L, 0.87, 0.01);
    EXPECT_EQ(CL_HIGHLIGH_F, Blend(CL_HIGHLIGH, clWhite));
}

TEST(CoreConsts, TheHighlightIsMadeAgainFromOtherColours) {
    const TColor classic = CL_HIGHLIGH;
    struct Case {
        TColor highlight, window;
        double light;  // the window's light less 0.13, as far as it goes
    };
    for (const Case& c :
         {Case{0x000000FF, clWhite, 0.87}, Case{0x00D77800, 0x00C0C0C0, 0.6229}, Case{0x00FF0000, 0x00202020, 0}}) {
        SCOPED_TRACE(c.highlight);
        SetHighlightColors(c.highlight, c.window);
        const THSL made = RGB2HSL(Color2RGB(CL_HIGHLIGH));
        if (c.light > 0) {
            EXPECT_NEAR(made.H, RGB2HSL(Color2RGB(c.highlight)).H, 0.01);
        } else {
            EXPECT_EQ(CL_HIGHLIGH, 0u) << "black, not channels wrapped round";
        }
        EXPECT_NEAR(made.L, c.light, 0.01);
        EXPECT_EQ(CL_HIGHLIGH_F, Blend(CL_HIGHLIGH, clWhite));
    }
    SetHighlightColors(clSystemColor + 13, clSystemColor + 5);
    EXPECT_EQ(CL_HIGHLIGH, classic) << "the classic colours again";
}

}  // namespace
}  // namespace kiv
