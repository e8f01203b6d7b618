// The document module's shared types: the code page of raw text, the body's item kinds and the
// error of a malformed document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "modules/pagora/model/dd_intf.h"
#include "rtl/tools/errors/Bugs.h"

namespace pagora {

// The code page in which bytes that are not a document are read as text.
enum class TDocumentCodePage : int32_t { UTF8 = 0, CP1251 = 1 };

// The kinds of a body's entries (the entry's tag).
enum TDocumentItemKind : kiv::TBinTag {
    dikText = 1,
    dikPicture = 3,
    dikHyperLink = 4,
    dikTable = 5,
    dikTab = 6,
    dikMarker = 7,
    dikPageBreak = 8,
    dikSchemeLink = 9,
    dikCheckpoint = 10,
    dikSign = 11,
    dikParameter = 12
};

// Bytes that are not a well-formed document: "Неверный формат документа: <section>", with the
// section where reading broke off.
class EDocumentFormat : public kiv::Exception {
public:
    explicit EDocumentFormat(std::string_view section);
    const char* ClassName() const noexcept override { return "EDocumentFormat"; }
};

// The sections that EDocumentFormat names.
inline constexpr std::string_view kSectionDocument = "структура документа";
inline constexpr std::string_view kSectionStyles = "таблица стилей";
inline constexpr std::string_view kSectionBody = "текст документа";
inline constexpr std::string_view kSectionDatamodel = "модель данных";

}  // namespace pagora
