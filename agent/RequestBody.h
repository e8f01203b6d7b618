// The tagged body of a process-level request, read with every size checked: a malformed body, an
// item of the wrong width or a missing required item is the request's error, never a crash.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agent/TreeStore.h"
#include "kivnet/adt/TaggedStreams.h"

namespace kva {

// The refusal of a body that is not what the request reads.
class MalformedBody : public TreeError {
public:
    MalformedBody() : TreeError("Неверный формат параметров запроса") {}
};

class RequestBody {
public:
    // Throws MalformedBody when the bytes are no tagged sequence.
    explicit RequestBody(const std::string& bytes);

    const std::vector<std::pair<uint8_t, std::string>>& Items() const { return items_; }
    // The first item of a tag, or nil.
    const std::string* Find(uint8_t tag) const;

    // A fixed-width value; throws MalformedBody on another width.
    template <class T>
    static T Fixed(const std::string& data) {
        if (data.size() != sizeof(T)) throw MalformedBody();
        T v;
        std::memcpy(&v, data.data(), sizeof v);
        return v;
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
