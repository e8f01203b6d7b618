/*
 * Checks the display name for each data type code from 0 to 15 and for codes just outside that
 * range.
 */
#include "rtl/intf/tags/table_tags.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(table_tags, DataTypeNamesByCode) {
    // Codes 15 and -1 share one name, so a name cannot be turned back into a code. 0, 16 and -2
    // give an empty text.
    const std::pair<int32_t, const char*> cases[] = {
        {0, ""},
        {1, "Целое"},
        {2, "Дробное"},
        {3, "Строка"},
        {4, "Дата/время"},
        {5, "Временной интервал"},
        {6, "Справочник"},
        {7, "Логическое"},
        {8, "BLOB"},
        {9, "Blob Файл"},
        {10, "Узел метаданных"},
        {11, "Variant"},
        {12, "Большое число"},
        {13, "Строка UNICODE"},
        {14, "Геометрия"},
        {15, "Первичный ключ"},
        {-1, "Первичный ключ"},
        {16, ""},
        {-2, ""},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(DataTypeToString(code), name) << code;
}

}  // namespace
}  // namespace kiv
