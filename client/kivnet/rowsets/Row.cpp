/*
 * Counts references on rows and on the metadata they hold.
 */
#include "kivnet/rowsets/Row.h"

namespace kivnet {

uint32_t Row::Release() noexcept {
    const uint32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

void Row::SetMetadata(RowsetMetadata* metadata) noexcept {
    // Taken before the release, so setting the same metadata again cannot destroy it.
    if (metadata) metadata->AddRef();
    if (metadata_) metadata_->Release();
    metadata_ = metadata;
}

Row::~Row() {
    if (metadata_) metadata_->Release();
}

}  // namespace kivnet
