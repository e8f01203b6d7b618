/*
 * Fills a settings structure from a tagged stream, one element per call, and refuses tags it
 * doesn't know so the caller can handle them. The nested block is kept whole as bytes, while the
 * few values needed here are parsed out of it at once; the message texts are parsed from those
 * bytes only on request. Tag numbers are local to their level: 47 is a text in the outer stream
 * but a flag inside the block.
 */
#include "kivnet/datasources/settings/DataSourceSettings.h"

#include <bit>

#include "kivnet/adt/streams/TaggedStreams.h"

namespace kivnet {
namespace {

// Assembles the value low byte first, so the result doesn't depend on the host's byte order: bytes
// 01 02 00 00 give 513.
int32_t ReadInt32(adt::TaggedReader& reader) {
    uint8_t b[4];
    reader.ReadFixed(b, 4);
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

// The loop starts at the last byte because the first one stored is the lowest; the 64 bits are
// then reinterpreted as a double, not converted.
double ReadDouble(adt::TaggedReader& reader) {
    uint8_t b[8];
    reader.ReadFixed(b, 8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
    return std::bit_cast<double>(v);
}

// An element that carries no data.
void ReadFlag(adt::TaggedReader& reader) {
    uint8_t none = 0;
    reader.ReadFixed(&none, 0);
}

// The block's own elements; the rest of it is read where it is used.
void ReadBlock(DataSourceSettings& s, int32_t* defaultExecutionType) {
    s.nullSortType = 0;
    s.reloadAllCursors = false;
    s.clearBlobValues = false;
    adt::TaggedBufferReader reader(s.block);
    for (uint8_t tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        switch (tag) {
            case 16: s.nullSortType = ReadInt32(reader); break;
            case 19: {
                const int32_t value = ReadInt32(reader);
                if (defaultExecutionType) *defaultExecutionType = value;
                break;
            }
            case 47: s.reloadAllCursors = true; break;
            case 51: s.clearBlobValues = true; break;
            default: break;
        }
    }
}

}  // namespace

bool DataSourceSettings::Read(uint8_t tag, adt::TaggedReader& reader, int32_t* defaultExecutionType) {
    switch (tag) {
        case 5: reader.ReadString(identificator); return true;
        case 6:
            reader.ReadMemoryBuffer(6, block);
            ReadBlock(*this, defaultExecutionType);
            return true;
        case 7: reader.ReadString(caption); return true;
        case 8: unique = ReadDouble(reader); return true;
        // Opens a new sort entry; tags 23 and 27 amend the last one opened, so they must follow
        // their 22 and are read but dropped when none came. In the sequence 22, 27 with value 1,
        // 22, only the first entry is made descending.
        case 22: defaultSort.push_back({0, ReadInt32(reader), true}); return true;
        case 23: {
            const int32_t uid = ReadInt32(reader);
            if (!defaultSort.empty()) defaultSort.back().uid = uid;
            return true;
        }
        case 27: {
            const int32_t value = ReadInt32(reader);
            if (!defaultSort.empty()) defaultSort.back().ascending = value == 0;
            return true;
        }
        case 28: {
            uint8_t value = 0;
            reader.ReadFixed(&value, 1);
            defaultOrderManual = manualOrderActive = value != 0;
            return true;
        }
        case 40:
            ReadFlag(reader);
            cacheMode = 2;
            return true;
        case 44: {
            const int32_t value = ReadInt32(reader);
            // An out-of-range value keeps the mode set so far: after tag 40 set 2, a 44 holding 5
            // leaves 2, while one holding 1 replaces it.
            if (value >= 0 && value <= 2) cacheMode = value;
            return true;
        }
        case 45: blobReceiving = ReadInt32(reader); return true;
        case 46: geoFormat = ReadInt32(reader); return true;
        case 47: reader.ReadString(secondText); return true;
        case 54: {
            const int32_t value = ReadInt32(reader);
            if (value == 0 || value == 1) privateCursorList = value;
            return true;
        }
        case 55:
            ReadFlag(reader);
            customMove = true;
            return true;
        case 156:
            accessMask = ReadInt32(reader);
            // Cleared even when the mask read is 0, which keeps an explicit zero distinct from a
            // mask that was never stored.
            inheritAccessMask = false;
            return true;
        default: return false;
    }
}

void DataSourceSettings::CopyBlobFrom(const DataSourceSettings& other) {
    block = other.block;
    nullSortType = other.nullSortType;
    reloadAllCursors = other.reloadAllCursors;
    clearBlobValues = other.clearBlobValues;
}

std::vector<RequiredValueMessage> ReadRequiredValueMessages(const adt::MemoryBuffer& block) {
    std::vector<RequiredValueMessage> list;
    adt::TaggedBufferReader reader(block);
    // Carried across iterations, so several texts can share one field; a text that precedes every
    // tag 30 gets field id 0.
    int32_t fieldId = 0;
    for (uint8_t tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag == 30) {
            fieldId = ReadInt32(reader);
        } else if (tag == 48) {
            RequiredValueMessage m{fieldId, {}};
            reader.ReadString(m.text);
            if (m.text.Length() > 0) list.push_back(std::move(m));
        }
    }
    return list;
}

}  // namespace kivnet
