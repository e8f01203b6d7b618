#include "kivnet/datasources/clipboard/ClipboardTaggedWriter.h"

namespace kivnet {
namespace {

constexpr uint32_t kStaging = 4096;

}  // namespace

ClipboardTaggedWriter::ClipboardTaggedWriter(kiv::IClipboardWriter& target) : TaggedWriter(kStaging), target_(target) {}

// The tagged writer refuses an item of 2 GiB or more, so every piece fits the writer's size.
void ClipboardTaggedWriter::WriteData(const void* data, uint32_t n) {
    target_.Write(static_cast<const uint8_t*>(data), static_cast<int32_t>(n));
}

}  // namespace kivnet
