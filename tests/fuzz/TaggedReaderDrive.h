// Reads arbitrary bytes as a tagged stream the ways callers do, for the fuzz target and the
// bounded mutation test of the suite. Damaged data may raise TaggedReaderException and nothing
// else; anything else escapes to the caller as a failure.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "rtl/tools/streams/TaggedIO.h"

namespace kiv::fuzz {

// A reader over bytes that hands them out at most `step` at a time, so that headers and items
// straddle the edges of its window.
class TTrickleReader : public TTaggedReader {
public:
    TTrickleReader(const uint8_t* data, size_t size, size_t step) : data_(data), size_(size), step_(step) {}

    size_t Read(void* dest, size_t size) override {
        const size_t n = std::min({size, step_, size_ - pos_});
        if (n) std::memcpy(dest, data_ + pos_, n);
        pos_ += n;
        return n;
    }
    void ReadBuffer() override {
        m_buffer = data_ + pos_;
        m_buffer_size = std::min(step_, size_ - pos_);
        pos_ += m_buffer_size;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t step_;
    size_t pos_ = 0;
};

// Reads every item with a getter chosen by its tag, nesting into streams up to depth levels.
// A failed check is caught and the walk goes on with the next item, as a tolerant caller would.
inline void DriveReader(TTaggedReader& r, int depth) {
    while (TBinTag tag = r.NextTag()) {
        try {
            switch (tag % 16) {
                case 0: r.GetInt(); break;
                case 1: r.GetDouble(tag); break;
                case 2: r.GetString(); break;
                case 3: r.GetBytes(); break;
                case 4: {
                    TFont font;
                    r.GetFont(font);
                    break;
                }
                case 5: {
                    std::u16string text;
                    r.GetUnicode(text);
                    break;
                }
                case 6: r.GetIntArray(); break;
                case 7: r.GetDoubleArray(); break;
                case 8: {
                    uint8_t part[5];
                    r.GetEx(part, sizeof part);
                    break;
                }
                case 9: {
                    bool value;
                    r.GetBoolDef(value, false);
                    break;
                }
                case 10: r.GetSignature(); break;
                case 11: {
                    std::u16string text;
                    r.GetAnsi(text);
                    break;
                }
                case 12: {
                    TMemoryTaggedWriter copy;
                    r.TransferTag(copy);
                    if (!TTaggedReader::VerifyTags(copy.Memory(), copy.MemorySize()))
                        throw std::logic_error("TransferTag wrote an item that does not verify");
                    break;
                }
                case 13:
                    r.TagBack();
                    r.NextTag();
                    r.Skip();
                    break;
                default:
                    if (depth > 0) {
                        std::unique_ptr<TMemoryTaggedReader> nested;
                        r.GetStream(nested);
                        DriveReader(*nested, depth - 1);
                    } else {
                        r.Skip();
                    }
                    break;
            }
        } catch (const TaggedReaderException&) {
        }
    }
}

// Reads data through the memory reader and through readers with narrow windows. Returns
// normally or raises TaggedReaderException.
inline void ReadAllWays(const uint8_t* data, size_t size) {
    // Bytes that verify are whole items: a plain walk reads them to the end without an error.
    if (TTaggedReader::VerifyTags(data, size)) {
        try {
            TMemoryTaggedReader walk(data, size);
            while (walk.Next()) walk.Skip();
        } catch (const TaggedReaderException&) {
            throw std::logic_error("bytes that verify failed a plain walk");
        }
    }
    for (size_t step : {size_t(0), size_t(1), size_t(5), size_t(64)}) {
        try {
            if (step == 0) {
                TMemoryTaggedReader reader(data, size);
                DriveReader(reader, 3);
            } else {
                TTrickleReader reader(data, size, step);
                DriveReader(reader, 3);
            }
        } catch (const TaggedReaderException&) {
        }
    }
}

}  // namespace kiv::fuzz
