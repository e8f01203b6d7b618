#include "kivnet/adt/memory/SharedText.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kivnet/adt/memory/Heap.h"

namespace adt::detail {
namespace {

template <class Char>
struct EmptyBlock {
    TextRep rep{10000, 0};
    Char zero = 0;
};
static_assert(offsetof(EmptyBlock<char>, zero) == sizeof(TextRep));
static_assert(offsetof(EmptyBlock<char16_t>, zero) == sizeof(TextRep));

constinit EmptyBlock<char> emptyNarrow;
constinit EmptyBlock<char16_t> emptyWide;

template <class Char>
size_t TextLength(const Char* text) noexcept {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

}  // namespace

template <class Char>
Char* SharedText<Char>::EmptyText() noexcept {
    if constexpr (sizeof(Char) == 1)
        return &emptyNarrow.zero;
    else
        return &emptyWide.zero;
}

template <class Char>
Char* SharedText<Char>::NewBlock(uint32_t len) {
    const size_t bytes = sizeof(TextRep) + (static_cast<size_t>(len) + 1) * sizeof(Char);
    auto* rep = static_cast<TextRep*>(HeapNew(bytes));
    new (&rep->count) std::atomic<int32_t>(1);
    rep->length = len;
    Char* text = reinterpret_cast<Char*>(rep + 1);
    text[len] = 0;
    return text;
}

template <class Char>
SharedText<Char>::SharedText() noexcept : text_(EmptyText()) {
    Rep(text_)->count.fetch_add(1, std::memory_order_relaxed);
}

template <class Char>
SharedText<Char>::SharedText(const SharedText& other) noexcept : text_(other.text_) {
    Rep(text_)->count.fetch_add(1, std::memory_order_relaxed);
}

template <class Char>
SharedText<Char>::SharedText(SharedText&& other) noexcept : SharedText() {
    std::swap(text_, other.text_);
}

template <class Char>
SharedText<Char>::~SharedText() {
    Release();
}

template <class Char>
SharedText<Char>& SharedText<Char>::operator=(const SharedText& other) noexcept {
    Rep(other.text_)->count.fetch_add(1, std::memory_order_relaxed);
    Replace(other.text_);
    return *this;
}

template <class Char>
SharedText<Char>& SharedText<Char>::operator=(SharedText&& other) noexcept {
    std::swap(text_, other.text_);
    return *this;
}

template <class Char>
void SharedText<Char>::Release() noexcept {
    TextRep* rep = Rep(text_);
    if (rep->count.fetch_sub(1, std::memory_order_acq_rel) == 1 && text_ != EmptyText()) HeapHookFree(rep);
}

template <class Char>
void SharedText<Char>::Replace(Char* text) noexcept {
    Release();
    text_ = text;
}

template <class Char>
Char* SharedText<Char>::Allocate(uint32_t len) {
    Replace(NewBlock(len));
    return text_;
}

template <class Char>
Char* SharedText<Char>::SetLength(uint32_t len) {
    TextRep* rep = Rep(text_);
    // The count is read, not first decremented: a text with other holders must stay alive until
    // its characters are copied.
    if (text_ != EmptyText() && rep->count.load(std::memory_order_acquire) == 1) {
        const size_t bytes = sizeof(TextRep) + (static_cast<size_t>(len) + 1) * sizeof(Char);
        rep = static_cast<TextRep*>(HeapRenew(rep, bytes));
        rep->count.store(1, std::memory_order_relaxed);
        rep->length = len;
        text_ = reinterpret_cast<Char*>(rep + 1);
        text_[len] = 0;
        return text_;
    }
    Char* text = NewBlock(len);
    std::memcpy(text, text_, std::min(len, rep->length) * sizeof(Char));
    Replace(text);
    return text_;
}

template <class Char>
void SharedText<Char>::Assign(const Char* data, uint32_t len) {
    if (len == 0) {
        Clear();
        return;
    }
    Char* text = NewBlock(len);
    std::memcpy(text, data, len * sizeof(Char));
    Replace(text);
}

template <class Char>
void SharedText<Char>::AssignText(const Char* text) {
    if (!text) {
        Clear();
        return;
    }
    const size_t len = TextLength(text);
    if (len > UINT32_MAX) throw std::bad_alloc();
    Assign(text, static_cast<uint32_t>(len));
}

template <class Char>
void SharedText<Char>::Clear() noexcept {
    Rep(EmptyText())->count.fetch_add(1, std::memory_order_relaxed);
    Replace(EmptyText());
}

template <class Char>
void SharedText<Char>::MakeUnique() {
    const TextRep* rep = Rep(text_);
    if (rep->length == 0 || rep->count.load(std::memory_order_acquire) < 2) return;
    Char* text = NewBlock(rep->length);
    std::memcpy(text, text_, rep->length * sizeof(Char));
    Replace(text);
}

template class SharedText<char>;
template class SharedText<char16_t>;

}  // namespace adt::detail
