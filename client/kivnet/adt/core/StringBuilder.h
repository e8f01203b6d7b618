// The growable buffer in which the library assembles its log lines, messages and request texts.
// It lives on the library heap, always keeps a zero byte behind its text, and every append returns
// the builder so that appends chain. One thread owns a builder.
#pragma once

#include <cstdint>

namespace adt {

class String;

class StringBuilder {
public:
    StringBuilder() noexcept;
    StringBuilder(const StringBuilder&) = delete;
    StringBuilder& operator=(const StringBuilder&) = delete;
    ~StringBuilder();

    // Frees the buffer; the builder is empty again.
    void Clear() noexcept;
    const char* c_str() const noexcept { return text_; }
    uint32_t Length() const noexcept { return length_; }
    // Bytes still available before the terminator.
    int32_t FreeSpace() const noexcept { return free_; }

    // Null or empty appends nothing.
    StringBuilder& Append(const char* text);
    StringBuilder& Append(const String& text);
    // len <= 0 appends nothing.
    StringBuilder& AppendBuffer(const void* data, int32_t len);
    StringBuilder& AppendChar(char c);
    StringBuilder& AppendInt(int32_t value);
    StringBuilder& AppendLong(long value);
    StringBuilder& AppendInt64(long long value);
    StringBuilder& AppendUnsigned(uint32_t value);
    StringBuilder& AppendUnsignedLong(unsigned long value);
    StringBuilder& AppendUInt64(unsigned long long value);
    // Shortest exact positional text for ordinary magnitudes, "%.17g" beyond 1e20 or below 1e-20,
    // "NaN", "Inf" (for both infinities) and "0" for both zeros.
    StringBuilder& AppendDouble(double value);
    // At most 15 significant digits ("%.15g"), with "." whatever the process locale is.
    StringBuilder& AppendDoubleText(double value);
    // " (" + the system's text for the calling thread's last error (errno), without trailing
    // blanks, line breaks and dots, + ")".
    StringBuilder& AppendLastErrorText();

    // Room for at least n bytes of text: capacity 2n + 2, at least 128.
    void Grow(uint32_t n);

private:
    void Reserve(uint32_t needed);
    StringBuilder& AppendFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));

    char* text_;
    uint32_t length_ = 0;
    int32_t free_ = 0;
};

}  // namespace adt
