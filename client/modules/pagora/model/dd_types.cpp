#include "modules/pagora/model/dd_types.h"

namespace pagora {

EDocumentFormat::EDocumentFormat(std::string_view section)
    : kiv::Exception("Неверный формат документа: " + std::string(section)) {}

TDocumentKeptItem::TDocumentKeptItem(kiv::TBinTag kind) : kind_(kind) {
    switch (kind) {
        case dikTable: StyleNo = rt::rvsTable; break;
        default: StyleNo = 0; break;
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
