// Text that holds a secret (a password in code page 1251): every buffer it ever used is wiped when
// it is given back, also the one inside the object that short texts live in, so that a released
// password leaves no copy in the process's memory.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kiv::platform {

// Overwrites size bytes so that the compiler cannot drop the writes.
void WipeBytes(void* data, std::size_t size) noexcept;

template <class T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() noexcept = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        WipeBytes(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const WipingAllocator<U>&) const noexcept {
        return true;
    }
};

class SecretString {
public:
    using Text = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

    SecretString() = default;
    SecretString(std::string_view text) : text_(text.data(), text.size()) {}
    SecretString(const SecretString&) = default;
    SecretString(SecretString&& other) noexcept : text_(std::move(other.text_)) { other.Clear(); }
    SecretString& operator=(const SecretString& other) {
        if (this != &other) Assign(other.View());
        return *this;
    }
    SecretString& operator=(SecretString&& other) noexcept {
        if (this != &other) {
            Assign(other.View());
            other.Clear();
        }
        return *this;
    }
    SecretString& operator=(std::string_view text) {
        Assign(text);
        return *this;
    }
    ~SecretString() { Clear(); }

    void Assign(std::string_view text);
    // Wipes the held text; the object is empty afterwards.
    void Clear() noexcept;

    std::string_view View() const noexcept { return text_; }
    const char* Data() const noexcept { return text_.data(); }
    std::size_t Size() const noexcept { return text_.size(); }
    bool Empty() const noexcept { return text_.empty(); }

    bool operator==(const SecretString& other) const noexcept { return text_ == other.text_; }

private:
    Text text_;
};

}  // namespace kiv::platform
