// A tagged stream written to the host's clipboard writer: the items are staged and each staged
// run goes to the writer as one piece, in order. Flush hands over what is still staged; what is
// staged when the object goes without a Flush (a copy that failed) is dropped. The stream has no
// header.
#pragma once

#include <cstdint>

#include "kivnet/adt/streams/TaggedStreams.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class ClipboardTaggedWriter final : public adt::TaggedWriter {
public:
    // The writer is not held: it must outlive this object.
    explicit ClipboardTaggedWriter(kiv::IClipboardWriter& target);

    void WriteData(const void* data, uint32_t n) override;

private:
    kiv::IClipboardWriter& target_;
};

}  // namespace kivnet
