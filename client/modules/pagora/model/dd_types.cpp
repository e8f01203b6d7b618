#include "modules/pagora/model/dd_types.h"

namespace pagora {

EDocumentFormat::EDocumentFormat(std::string_view section)
    : kiv::Exception("Неверный формат документа: " + std::string(section)) {}

namespace {

// Where the records of the text-bearing kinds keep the owning item's text, styles and paragraph
// mark (a tag of 0: the kind has none).
struct TRecordFields {
    kiv::TBinTag text, style, para, startsParagraph, newLine;
};

TRecordFields FieldsOf(kiv::TBinTag kind) {
    switch (kind) {
        case dikHyperLink: return {4, 8, 6, 7, 0};
        case dikSchemeLink: return {1, 0, 2, 3, 0};
        case dikParameter: return {1, 2, 3, 4, 5};
        default: return {0, 0, 0, 0, 0};
    }
}

// Scheme links always draw in the hyperlink text style.
constexpr int32_t kSchemeLinkTextStyle = 4;

}  // namespace

TDocumentKeptItem::TDocumentKeptItem(kiv::TBinTag kind) : kind_(kind) {
    switch (kind) {
        case dikPicture:
        case dikSign: StyleNo = rt::rvsPicture; break;
        case dikParameter: StyleNo = rt::rvsLabel; break;
        case dikSchemeLink: StyleNo = kSchemeLinkTextStyle; break;
        default: StyleNo = 0; break;
    }
}

void TDocumentKeptItem::ReadFields() {
    const TRecordFields fields = FieldsOf(kind_);
    if (fields.text == 0) return;
    SameAsPrev = true;
    kiv::TMemoryTaggedReader reader(record_.data(), record_.size());
    for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag == fields.text) {
            SetText(reader.GetString());
        } else if (tag == fields.style) {
            SetTextStyleNo(reader.GetInt());
        } else if (tag == fields.para) {
            ParaNo = reader.GetInt();
        } else if (tag == fields.startsParagraph) {
            SameAsPrev = false;
        } else if (tag == fields.newLine) {
            SameAsPrev = false;
            BR = true;
        }
    }
}

void TDocumentKeptItem::Store(const rt::TCustomRVItemInfo& /*owner*/, kiv::TTaggedWriter& writer) noexcept {
    writer.PutEmpty(kind_);
    writer.PutStream(record_);
}

bool TDocumentKeptItem::Load(rt::TCustomRVItemInfo& /*owner*/, kiv::TTaggedReader& reader) noexcept {
    try {
        kiv::TMemoryTaggedWriter copy;
        while (reader.NextTag() != 0) reader.TransferTag(copy);
        record_ = copy.ToByteArray();
        ReadFields();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void* TDocumentKeptItem::GetInterface(const kiv::GUID& iid) noexcept {
    if (iid == IDocumentItem::IID) return static_cast<IDocumentItem*>(this);
    return TCustomRVItemInfo::GetInterface(iid);
}

}  // namespace pagora
