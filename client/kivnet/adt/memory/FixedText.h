// A text assembled in a buffer the caller provides: no allocation, no lock, so the crash handler
// and the stack-capture signal handler can use it. Whatever does not fit is cut off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace adt {

class FixedText {
public:
    FixedText(char* buffer, size_t size) noexcept : data_(buffer), size_(size) { Terminate(); }

    FixedText& Append(std::string_view text) noexcept;
    // Null appends nothing.
    FixedText& Append(const char* text) noexcept { return text ? Append(std::string_view(text)) : *this; }
    FixedText& AppendChar(char c) noexcept { return Append(std::string_view(&c, 1)); }
    FixedText& AppendUnsigned(uint64_t value) noexcept;
    FixedText& AppendSigned(int64_t value) noexcept;
    // At least minDigits digits, zeros in front.
    FixedText& AppendHex(uint64_t value, int minDigits, bool upperCase) noexcept;

    const char* c_str() const noexcept { return data_; }
    size_t Length() const noexcept { return length_; }
    std::string_view View() const noexcept { return {data_, length_}; }

private:
    void Terminate() noexcept {
        if (size_ > 0) data_[length_] = '\0';
    }

    char* data_;
    size_t size_;
    size_t length_ = 0;
};

}  // namespace adt
