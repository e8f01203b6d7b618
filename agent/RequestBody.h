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

// A request body as its items in order; every read checks the item's size.
class RequestBody {
public:
    explicit RequestBody(std::string_view bytes) {
        adt::MemoryBuffer buffer;
        buffer.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
        adt::TaggedBufferReader reader(buffer);
        try {
            for (uint8_t t = reader.NextTag(); reader.Ready(); t = reader.NextTag()) {
                // No item is longer than the body that holds it.
                items_.emplace_back(t, kivnet::ReadItemData(reader, static_cast<uint32_t>(bytes.size())));
            }
        } catch (const adt::Exception&) {
            throw MalformedBody();
        }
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
    static T Fixed(const std::string& data) {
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
