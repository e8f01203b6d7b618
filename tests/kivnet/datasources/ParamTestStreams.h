// Tag streams built in memory for the parameter readers, and the bytes a writer produced.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../support/HostManagers.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivtest {

class Stream {
public:
    Stream& Tag(uint8_t tag, const void* data = nullptr, uint32_t n = 0) {
        writer_.WriteTag(tag, data, n);
        return *this;
    }
    Stream& Int(uint8_t tag, int32_t v) { return Tag(tag, &v, 4); }
    Stream& Pair(uint8_t tag, int32_t a, int32_t b) {
        const int32_t v[2] = {a, b};
        return Tag(tag, v, 8);
    }
    Stream& Double(uint8_t tag, double v) { return Tag(tag, &v, 8); }
    Stream& Text(uint8_t tag, const char* text) { return Tag(tag, text, static_cast<uint32_t>(std::strlen(text))); }
    Stream& Nested(uint8_t tag, const Stream& inner) {
        return Tag(tag, inner.Bytes().data(), static_cast<uint32_t>(inner.Bytes().size()));
    }
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(writer_.Data(), writer_.Data() + writer_.Size()); }

private:
    adt::MemoryTaggedWriter writer_;
};

// A reader over a copy of the bytes.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) {
        buffer_.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
        reader_ = std::make_unique<adt::TaggedBufferReader>(buffer_);
    }
    explicit Reader(const Stream& stream) : Reader(stream.Bytes()) {}
    adt::TaggedReader& operator*() { return *reader_; }

private:
    adt::MemoryBuffer buffer_;
    std::unique_ptr<adt::TaggedBufferReader> reader_;
};

// The message of an error, which is released; empty for none.
inline std::string TakeError(kiv::IError*& error) {
    if (!error) return {};
    std::string text = error->GetMessage();
    error->Release();
    error = nullptr;
    return text;
}

// The host's string, wide-string and byte-array managers for the whole test program.
inline void InstallHostManagers() {
    static kivtest::HostStrings strings;
    static kivtest::HostWideStrings wide;
    static kivtest::HostArrays arrays;
    adt::SetSessionManagers(&strings, &wide, &arrays);
}

// A double's eight bytes as the stored forms hold it.
inline std::vector<uint8_t> Double(double v) {
    std::vector<uint8_t> b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
}

inline std::vector<uint8_t> BufferBytes(const adt::MemoryBuffer& buffer) {
    return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Size());
}

}  // namespace kivtest
