/*
 * Joins a fixed message and the given section name into the exception's text.
 */
#include "modules/pagora/model/dd_types.h"

namespace pagora {

EDocumentFormat::EDocumentFormat(std::string_view section)
    : kiv::Exception("Неверный формат документа: " + std::string(section)) {}

}  // namespace pagora
