// How the document module's own items travel in our copy format: a link's text item, a parameter,
// a picture and a signature carry the record the document body stores them with, and are read
// back by the body's own reader, so they arrive as the same kinds with the same data. Tables are
// left to the format's own cells (the paste's normaliser makes them the module's tables again);
// a copy inside one document (the editor's undo of a table command) takes them whole.
#pragma once

#include "modules/pagora/rt/RtClip.h"

namespace kiv {
class IKivoraKernel;
}

namespace pagora {
class TDocumentText;
}

namespace pagora::rt {

class TRtDocumentClipCodec : public TRtClipCodec {
public:
    // The document and kernel the items read back are given (either may be nil).
    TRtDocumentClipCodec(TDocumentText* owner = nullptr, kiv::IKivoraKernel* kernel = nullptr)
        : owner_(owner), kernel_(kernel) {}
    void SetOwner(TDocumentText* owner, kiv::IKivoraKernel* kernel) {
        owner_ = owner;
        kernel_ = kernel;
    }

    bool Store(const TCustomRVItemInfo& item, kiv::TTaggedWriter& writer) const override;
    std::unique_ptr<TCustomRVItemInfo> Load(TCustomRVData& list, kiv::TTaggedReader& reader) const override;
    // Through the record the body stores the item with, tables included.
    std::unique_ptr<TCustomRVItemInfo> Clone(const TCustomRVItemInfo& item, TCustomRVData& list) const override;

private:
    TDocumentText* owner_;
    kiv::IKivoraKernel* kernel_;
};

}  // namespace pagora::rt
