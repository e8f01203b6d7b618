/*
 * Turns a data type code into its Russian display name by indexing a fixed table.
 */
#include "rtl/intf/tags/table_tags.h"

namespace kiv {

std::string DataTypeToString(int32_t code) {
    static const char* const kNames[] = {"",
                                         "Целое",
                                         "Дробное",
                                         "Строка",
                                         "Дата/время",
                                         "Временной интервал",
                                         "Справочник",
                                         "Логическое",
                                         "BLOB",
                                         "Blob Файл",
                                         "Узел метаданных",
                                         "Variant",
                                         "Большое число",
                                         "Строка UNICODE",
                                         "Геометрия",
                                         "Первичный ключ"};
    // The primary key name sits in the last slot and answers to both -1 and 15; adding a name to
    // the table must keep this index in step.
    if (code == -1) return kNames[15];
    // The range test comes before the index; code 0 passes it but yields an empty name too.
    if (code < 0 || code >= static_cast<int32_t>(std::size(kNames))) return {};
    return kNames[code];
}

}  // namespace kiv
