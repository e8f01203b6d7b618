// A tagged request body read as its items in order, every read checking the item's size: a
// wrong size, a missing required item or a truncated body is "Неверный формат параметров
// запроса"; and the items of a reply, written in order.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/TreeStore.h"
#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/wire/WireItems.h"

namespace kva {

constexpr uint32_t kMaxText = 4096;  // names, identifiers, descriptions, patterns

class MalformedBody : public TreeError {
public:
    MalformedBody() : TreeError("Неверный формат параметров запроса") {}
};

// The items of a body in order as views into its bytes, each {tag, length, data} with the short
// header (tag, one length byte) or the long one (255, tag, four length bytes), read as they are
// walked, nothing copied or kept: for bodies of thousands of items. A truncated item is malformed
// when the walk comes to it.
class ItemViews {
public:
    using Item = std::pair<uint8_t, std::string_view>;
    struct End {};
    class Walk {
    public:
        explicit Walk(std::string_view rest) : rest_(rest) { Step(); }
        const Item& operator*() const noexcept { return item_; }
        Walk& operator++() {
            Step();
            return *this;
        }
        bool operator!=(End) const noexcept { return !done_; }

    private:
        void Step() {
            if (rest_.empty()) {
                done_ = true;
                return;
            }
            const auto* at = reinterpret_cast<const uint8_t*>(rest_.data());
            size_t size, header;
            if (at[0] == 255) {
                if (rest_.size() < 6) throw MalformedBody();
                uint32_t n;
                std::memcpy(&n, at + 2, 4);
                item_.first = at[1];
                size = n;
                header = 6;
            } else {
                if (rest_.size() < 2) throw MalformedBody();
                item_.first = at[0];
                size = at[1];
                header = 2;
            }
            if (size > rest_.size() - header) throw MalformedBody();
            item_.second = rest_.substr(header, size);
            rest_.remove_prefix(header + size);
        }
        std::string_view rest_;
        Item item_;
        bool done_ = false;
    };

    explicit ItemViews(std::string_view bytes) noexcept : bytes_(bytes) {}
    Walk begin() const { return Walk(bytes_); }
    End end() const noexcept { return {}; }

private:
    std::string_view bytes_;
};

// A request body as its items in order; every read checks the item's size.
class RequestBody {
public:
    explicit RequestBody(std::string_view bytes) {
        for (const auto& [tag, data] : ItemViews(bytes)) items_.emplace_back(tag, data);
    }
    const std::vector<std::pair<uint8_t, std::string>>& Items() const { return items_; }
    const std::string* Find(uint8_t t) const {
        const std::string* found = nullptr;
        for (const auto& [tag, data] : items_) {
            if (tag == t) found = &data;  // the last of a tag wins
        }
        return found;
    }
    bool Has(uint8_t t) const { return Find(t) != nullptr; }
    bool Empty() const { return items_.empty(); }

    template <class T>
    static T Fixed(std::string_view data) {
        if (data.size() != sizeof(T)) throw MalformedBody();
        T v;
        std::memcpy(&v, data.data(), sizeof v);
        return v;
    }
    template <class T>
    std::optional<T> Value(uint8_t t) const {
        const std::string* d = Find(t);
        if (!d) return std::nullopt;
        return Fixed<T>(*d);
    }
    template <class T>
    T Required(uint8_t t) const {
        std::optional<T> v = Value<T>(t);
        if (!v) throw MalformedBody();
        return *v;
    }
    std::optional<std::string> Text(uint8_t t) const {
        const std::string* d = Find(t);
        if (!d) return std::nullopt;
        if (d->size() > kMaxText) throw TreeError("Слишком длинный текст в параметрах запроса");
        return *d;
    }
    template <class T>
    static std::vector<T> Array(const std::string& data) {
        if (data.size() % sizeof(T) != 0) throw MalformedBody();
        std::vector<T> out(data.size() / sizeof(T));
        if (!out.empty()) std::memcpy(out.data(), data.data(), data.size());
        return out;
    }

private:
    std::vector<std::pair<uint8_t, std::string>> items_;
};

// The items of a reply or a stored block, in the order written.
class ReplyItems {
public:
    template <class T>
    ReplyItems& Value(uint8_t t, const T& v) {
        w_.WriteTag(t, &v, sizeof v);
        return *this;
    }
    ReplyItems& Bytes(uint8_t t, std::string_view bytes) {
        w_.WriteTag(t, bytes.data(), static_cast<uint32_t>(bytes.size()));
        return *this;
    }
    std::string Take() {
        w_.Flush();
        return std::string(reinterpret_cast<const char*>(w_.Data()), w_.Size());
    }

private:
    adt::MemoryTaggedWriter w_;
};

// The bytes of a fixed-width value, for reply items.
template <class T>
std::string_view RawBytes(const T& value) {
    return {reinterpret_cast<const char*>(&value), sizeof value};
}

}  // namespace kva
