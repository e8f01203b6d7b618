// Tagged streams described as typed items, written and read back through the network library's
// tag streams (the callers' encodings: little-endian numbers, compact texts, nested streams).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/core/CodePages.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/adt/core/WideString.h"

namespace kivtest {

// One plain record serves all kinds, and kind tells which fields count. Integers and booleans
// share number, whose 64 bits hold 0xFFFFFFFF as a positive 4294967295 until a cast narrows it
// again. The fields a kind does not use keep their defaults.
struct Item {
    enum Kind { Empty, Int, Uint, Int64, Double, Bool, Raw, Ansi, Text, Nested, Signature };
    Kind kind = Empty;
    uint8_t tag = 0;
    int64_t number = 0;
    double real = 0;
    std::string bytes;  // Raw and Ansi: the data; Text: UTF-8
    std::vector<Item> inner;
};

inline Item MakeItem(Item::Kind kind, uint8_t tag, int64_t number = 0, double real = 0, std::string bytes = {}) {
    Item it;
    it.kind = kind;
    it.tag = tag;
    it.number = number;
    it.real = real;
    it.bytes = std::move(bytes);
    return it;
}
inline Item EmptyItem(uint8_t tag) { return MakeItem(Item::Empty, tag); }
inline Item IntItem(uint8_t tag, int32_t v) { return MakeItem(Item::Int, tag, v); }
inline Item UintItem(uint8_t tag, uint32_t v) { return MakeItem(Item::Uint, tag, v); }
inline Item Int64Item(uint8_t tag, int64_t v) { return MakeItem(Item::Int64, tag, v); }
inline Item DoubleItem(uint8_t tag, double v) { return MakeItem(Item::Double, tag, 0, v); }
inline Item BoolItem(uint8_t tag, bool v) { return MakeItem(Item::Bool, tag, v); }
inline Item RawItem(uint8_t tag, std::string data) { return MakeItem(Item::Raw, tag, 0, 0, std::move(data)); }
inline Item AnsiItem(uint8_t tag, std::string data) { return MakeItem(Item::Ansi, tag, 0, 0, std::move(data)); }
inline Item TextItem(uint8_t tag, std::string utf8) { return MakeItem(Item::Text, tag, 0, 0, std::move(utf8)); }
inline Item NestedItem(uint8_t tag, std::vector<Item> inner) {
    Item it = MakeItem(Item::Nested, tag);
    it.inner = std::move(inner);
    return it;
}
// The tag is fixed, since WriteItems also writes the signature under 201 whatever the item says.
inline Item SignatureItem() { return MakeItem(Item::Signature, 201); }

// The bytes of n bytes counting from 0.
inline std::string Pattern(size_t n) {
    std::string out(n, '\0');
    // The values wrap after 255, so byte 256 is 0 again. Zero bytes occur in any non-empty
    // pattern, so its users must pass lengths instead of relying on a terminator.
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i % 256);
    return out;
}

// Copies the value's memory as it stands, in the byte order of the machine: a 32-bit 1 gives 01 00
// 00 00 on a little-endian one. T must be trivially copyable for this to be valid.
template <class T>
std::string BytesOfValue(T v) {
    std::string out(sizeof v, '\0');
    std::memcpy(out.data(), &v, sizeof v);
    return out;
}

// The compact form of a UTF-8 text, made the network library's way.
inline adt::String CompactOf(const std::string& utf8) {
    adt::WideString wide;
    // 65001 is the Windows code page number of UTF-8. The text goes through UTF-16 because the
    // compact form is built from wide characters.
    adt::DecodeToWide(65001, utf8, wide);
    adt::String compact;
    adt::WideToCompactText(wide.c_str(), compact);
    return compact;
}

// Kinds without a typed write here go through WriteTag, with the address and exact size of the
// value. Numbers therefore go out in the machine's own byte order, which is little-endian only on
// such a machine.
inline void WriteItems(adt::TaggedWriter& w, const std::vector<Item>& items) {
    for (const Item& it : items) {
        switch (it.kind) {
            case Item::Empty: w.WriteTag(it.tag, nullptr, 0); break;
            case Item::Int: w.WriteInt(it.tag, static_cast<int32_t>(it.number)); break;
            case Item::Uint: {
                const auto v = static_cast<uint32_t>(it.number);
                w.WriteTag(it.tag, &v, 4);
                break;
            }
            case Item::Int64: w.WriteTag(it.tag, &it.number, 8); break;
            case Item::Double: w.WriteTag(it.tag, &it.real, 8); break;
            case Item::Bool: {
                // Any nonzero number becomes exactly 1, stored in a single byte.
                const uint8_t b = it.number ? 1 : 0;
                w.WriteTag(it.tag, &b, 1);
                break;
            }
            case Item::Raw: w.WriteTag(it.tag, it.bytes.data(), static_cast<uint32_t>(it.bytes.size())); break;
            // Just a pointer is passed, so the text ends at its first zero byte; data with zeros
            // inside belongs in a Raw item.
            case Item::Ansi: w.WriteString(it.tag, it.bytes.c_str()); break;
            // The temporary compact string lives until the end of this statement, so the pointer
            // stays valid during the call.
            case Item::Text: w.WriteString(it.tag, CompactOf(it.bytes).c_str()); break;
            case Item::Nested: {
                adt::MemoryTaggedWriter inner;
                WriteItems(inner, it.inner);
                w.WriteNested(it.tag, inner);
                break;
            }
            // The length is explicit because the signature contains zero bytes: three letters,
            // then 0, 1, 0. The literal's own terminator is a seventh byte and is left out.
            case Item::Signature: w.WriteTag(201, "tio\0\1\0", 6); break;
        }
    }
}

inline std::vector<uint8_t> WrittenBytes(const std::vector<Item>& items) {
    adt::MemoryTaggedWriter w;
    WriteItems(w, items);
    // The bytes are copied out, since the writer and its memory end with this function.
    return std::vector<uint8_t>(w.Data(), w.Data() + w.Size());
}

// Reads the items in order, checking every value, and then the end of the stream.
inline void ReadItems(adt::TaggedReader& r, const std::vector<Item>& items) {
    for (const Item& it : items) {
        SCOPED_TRACE("tag " + std::to_string(it.tag));
        switch (it.kind) {
            case Item::Empty: r.ReadExpected(it.tag, nullptr, 0); break;
            case Item::Int: EXPECT_EQ(r.ReadInt(it.tag), it.number); break;
            case Item::Uint: {
                uint32_t v = 0;
                // The 4 states the size the value must have, matching what WriteItems wrote for
                // this kind.
                r.ReadExpected(it.tag, &v, 4);
                EXPECT_EQ(v, static_cast<uint32_t>(it.number));
                break;
            }
            case Item::Int64: {
                int64_t v = 0;
                r.ReadExpected(it.tag, &v, 8);
                EXPECT_EQ(v, it.number);
                break;
            }
            case Item::Double: {
                double v = 0;
                r.ReadExpected(it.tag, &v, 8);
                EXPECT_EQ(v, it.real);
                break;
            }
            case Item::Bool:
                // ReadBool takes no tag, so the tag is checked separately beforehand; the Text
                // case does the same.
                EXPECT_EQ(r.NextTag(), it.tag);
                EXPECT_EQ(r.ReadBool(), it.number != 0);
                break;
            case Item::Raw:
            case Item::Ansi: {
                adt::String data;
                r.ReadString(it.tag, data);
                // The view carries its length, so zero bytes in Raw data take part in the
                // comparison.
                EXPECT_EQ(std::string(data.View()), it.bytes);
                break;
            }
            case Item::Text: {
                EXPECT_EQ(r.NextTag(), it.tag);
                adt::String utf8;
                // The stream holds the compact form, yet the reader must give back the UTF-8 text
                // the item started from.
                r.ReadUtf8String(utf8);
                EXPECT_EQ(std::string(utf8.View()), it.bytes);
                break;
            }
            case Item::Nested: {
                // The nested content is first taken out as a whole, which moves the outer reader
                // past it. The inner reader then works on the buffer, which outlives it in this
                // scope, and must reach its own end.
                adt::MemoryBuffer data;
                r.ReadMemoryBuffer(it.tag, data);
                adt::TaggedBufferReader inner(data);
                ReadItems(inner, it.inner);
                break;
            }
            case Item::Signature: r.ReadStreamHeader(); break;
        }
    }
    EXPECT_EQ(r.NextTag(), 0);
    // Asking again at the end must give the same answer, so reaching the end is a lasting state.
    EXPECT_EQ(r.NextTag(), 0);
}

}  // namespace kivtest
