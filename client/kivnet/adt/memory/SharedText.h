// The storage shared by the library's narrow and wide strings: one pointer to the characters of a
// heap block laid out as {reference count, length, characters, zero}, behind the heap's header.
// Copies share the block; a text is changed in place only by its sole holder. Every empty text
// points at one static text per character type that is never freed.
#pragma once

#include <atomic>
#include <cstdint>

namespace adt::detail {

struct TextRep {
    std::atomic<int32_t> count;
    uint32_t length;
};
static_assert(sizeof(TextRep) == 8);

template <class Char>
class SharedText {
public:
    SharedText() noexcept;
    SharedText(const SharedText& other) noexcept;
    SharedText(SharedText&& other) noexcept;
    ~SharedText();

    SharedText& operator=(const SharedText& other) noexcept;
    SharedText& operator=(SharedText&& other) noexcept;

    const Char* c_str() const noexcept { return text_; }
    uint32_t Length() const noexcept { return Rep(text_)->length; }
    bool IsEmpty() const noexcept { return Length() == 0; }
    // The number of holders of the text (the shared empty text counts from 10,000).
    int32_t RefCount() const noexcept { return Rep(text_)->count.load(std::memory_order_relaxed); }

    // A block of its own for len characters (count 1, zero at len); the caller fills it.
    Char* Allocate(uint32_t len);
    // The sole holder resizes in place (content kept); otherwise a new block takes the first
    // min(old, len) characters and the old text keeps its other holders.
    Char* SetLength(uint32_t len);
    // len characters from data; 0 gives the shared empty text.
    void Assign(const Char* data, uint32_t len);
    // A zero-terminated text; null or empty gives the shared empty text.
    void AssignText(const Char* text);
    void Clear() noexcept;
    // A text with other holders gets a block of its own (the empty text stays shared).
    void MakeUnique();

protected:
    static TextRep* Rep(const Char* text) noexcept { return reinterpret_cast<TextRep*>(const_cast<Char*>(text)) - 1; }
    Char* MutableText() noexcept { return text_; }

private:
    static Char* EmptyText() noexcept;
    static Char* NewBlock(uint32_t len);
    void Release() noexcept;
    void Replace(Char* text) noexcept;

    Char* text_;
};

extern template class SharedText<char>;
extern template class SharedText<char16_t>;

}  // namespace adt::detail
