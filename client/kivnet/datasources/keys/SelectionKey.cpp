#include "kivnet/datasources/keys/SelectionKey.h"

#include <atomic>

namespace kivnet {

void SelectionKey::Reset() noexcept {
    key_.adler = 1;
    key_.hash = 0;
    key_.length = 0;
    key_.count = 0;
}

void SelectionKey::SelectElements(double firstId, double secondId) {
    Reset();
    key_.AddString("elements");
    key_.AddInt64(firstId);
    key_.AddInt64(secondId);
}

void SelectionKey::SelectLinkedRows(int32_t linkField, double tableId, double rowId) {
    Reset();
    key_.AddString("data_link");
    key_.AddInt(linkField);
    key_.AddInt64(tableId);
    key_.AddInt64(rowId);
}

void SelectionKey::SelectRows(uint32_t tick, uint32_t number) {
    Reset();
    key_.AddString("row_enum");
    key_.AddInt(static_cast<int32_t>(tick));
    key_.AddInt(static_cast<int32_t>(number));
}

uint32_t NextRowListNumber() noexcept {
    static std::atomic<uint32_t> number{0};
    return number.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace kivnet
