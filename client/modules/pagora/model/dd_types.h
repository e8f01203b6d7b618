// The document module's shared types: the code page of raw text, the body's item kinds, the error
// of a malformed document, and the entry of a kind whose class is not in this build.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// An entry of a kind whose item class this build does not have (pictures, links,
// signatures, parameters): kept as read and written back byte for byte. What the document needs of
// it is read from the record: the styles of the kinds that carry text (so that the sheet keeps
// them) and whether it is a parameter (a label).
class TDocumentKeptItem : public rt::TCustomRVItemInfo, public IDocumentItem {
public:
    // An entry of that kind; Load reads its record.
    explicit TDocumentKeptItem(kiv::TBinTag kind);

    kiv::TBinTag Kind() const { return kind_; }
    const std::vector<uint8_t>& Record() const { return record_; }

    // A parameter's own text style; the style number of the rest.
    int32_t TextStyleNo() const override { return StyleNo == rt::rvsLabel ? labelStyle_ : StyleNo; }
    void SetTextStyleNo(int32_t style) override { (StyleNo == rt::rvsLabel ? labelStyle_ : StyleNo) = style; }

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override {
        return TCustomRVItemInfo::QueryInterface(iid, out);
    }
    uint32_t AddRef() noexcept override { return TCustomRVItemInfo::AddRef(); }
    uint32_t Release() noexcept override { return TCustomRVItemInfo::Release(); }

    rt::TCustomRVItemInfo* GetSelf() noexcept override { return this; }
    std::string GetText() noexcept override { return Text(); }
    void Store(const rt::TCustomRVItemInfo& owner, kiv::TTaggedWriter& writer) noexcept override;
    bool Load(rt::TCustomRVItemInfo& owner, kiv::TTaggedReader& reader) noexcept override;

protected:
    void* GetInterface(const kiv::GUID& iid) noexcept override;

private:
    void ReadFields();

    kiv::TBinTag kind_;
    std::vector<uint8_t> record_;
    int32_t labelStyle_ = 0;
};

}  // namespace pagora
