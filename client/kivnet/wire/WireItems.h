// The items of the request stream between client and server, after the login: their tags, the
// width of their data and the order in which they follow each other, in one table that both the
// writers and the readers below consult, so the two sides cannot drift apart. The stream itself is
// the tagged binary format (adt::TaggedReader/TaggedWriter); numbers are little-endian, ids
// IEEE doubles, texts compact text, deflated data zlib format.
//
// Every reader here takes outside input: a damaged sequence raises WireFormatException, an item
// above the reader's limit raises it before anything of that size is allocated, and item data is
// kept only as its bytes arrive.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kivnet/adt/streams/Compression.h"
#include "kivnet/adt/streams/TaggedStreams.h"

namespace kivnet {

namespace tag {
enum : uint8_t {
    kRequest = 1,
    kResultPart = 2,
    kData = 3,
    kResultEnd = 4,
    kResultError = 5,
    kPing = 6,
    kCancel = 15,
    kClose = 16,
    kProgress = 18,
    kTextKind = 19,
    kNotification = 58,
    kInstantMessage = 63,
    kSessionEnded = 72,
    kResultInfo = 79,
    kDeflated = 86,
    kChunk = 88,
    kChunkEnd = 89,
    kPong = 103,
    kExtraBlock = 122,
    kExtraHeader = 123,
};
}  // namespace tag

class WireFormatException : public adt::TaggedReaderException {
public:
    using adt::TaggedReaderException::TaggedReaderException;
};

// The 20-byte request header: data of items 1 and 123.
struct RequestHeader {
    uint32_t number = 0;
    uint32_t command = 0;
    double nodeId = 0;
    uint32_t sessionId = 0;  // 0 or 0xFFFFFFFF: no agent session
};
constexpr uint32_t kRequestHeaderSize = 20;
std::array<uint8_t, kRequestHeaderSize> EncodeRequestHeader(const RequestHeader& header) noexcept;
RequestHeader DecodeRequestHeader(const uint8_t* bytes) noexcept;

// The 44-byte result block: data of items 2, 4, 5 and 18.
struct ResultBlock {
    uint32_t number = 0;
    uint32_t command = 0;
    uint32_t flags = 0;
    uint32_t mark1 = 0;  // taken
    uint32_t unused = 0;
    uint32_t mark2 = 0;  // started
    uint32_t mark4 = 0;  // last
    uint32_t mark3 = 0;  // finished
    uint32_t readingTime = 0;
    uint32_t runningTime = 0;
    uint32_t standingTime = 0;
};
constexpr uint32_t kResultBlockSize = 44;
// Flags of a result part (item 2).
constexpr uint32_t kResultNoData = 1;
constexpr uint32_t kResultDelivering = 2;
constexpr uint32_t kResultInfoFollows = 4;
std::array<uint8_t, kResultBlockSize> EncodeResultBlock(const ResultBlock& block) noexcept;
ResultBlock DecodeResultBlock(const uint8_t* bytes) noexcept;

// --- the table ---

enum class WireSide : uint8_t { Client, Server };
enum class WireData : uint8_t {
    RequestHeader,  // 20 bytes
    ResultBlock,    // 44 bytes
    Number,         // 4 bytes
    Empty,          // 0 bytes
    Bytes,          // any width
    NonEmptyBytes,  // above 0
    Unread,         // any width, skipped
};
struct WireItem {
    uint8_t tag;
    WireSide side;
    WireData data;
    bool starts;  // begins a sequence; the others come only inside one and are skipped elsewhere
    const char* name;
};
std::span<const WireItem> WireItemTable() noexcept;
// The item of a side, or nil for a tag that side never sends (it is skipped).
const WireItem* FindWireItem(WireSide side, uint8_t tag) noexcept;
bool WidthAllowed(WireData data, uint64_t size) noexcept;

// Compact text: Windows-1251 bytes when the text has them all, else 07 0B and UTF-8.
std::string CompactTextFromUtf8(std::string_view utf8);
std::string Utf8FromCompactText(std::string_view compact);

// --- writers ---

// A tag stream without its header, as request bodies and nested items hold one.
std::string EncodeItems(std::initializer_list<std::pair<uint8_t, std::string_view>> items);

// [123 header, 122 extra] 1 header, then 3 body or 86 deflated body. An empty extra block writes
// no 123/122.
void WriteRequest(adt::TaggedWriter& writer, const RequestHeader& header, std::string_view body, bool deflate,
                  std::string_view extra = {});
// One parameter chunk: 88 number, 3 data; an empty chunk is the end of the chunks: 88, 89.
void WriteChunk(adt::TaggedWriter& writer, uint32_t number, std::string_view data);
void WriteCancel(adt::TaggedWriter& writer, uint32_t number);
// An empty item: the ping 6, and the server's 6, 103, 16 and 72.
void WriteEmpty(adt::TaggedWriter& writer, uint8_t tag);

// One result part: 2 block, then (unless the block says no data) 3 data or 86 deflated data, then
// 79 resultInfo when the block says it follows. The data is deflated at the level given.
void WriteResultPart(adt::TaggedWriter& writer, const ResultBlock& block, std::string_view data, bool deflate,
                     std::string_view resultInfo = {}, int level = adt::kDefaultDeflateLevel);
void WriteResultEnd(adt::TaggedWriter& writer, const ResultBlock& block);

// The three texts of an error (compact text bytes).
struct ErrorTexts {
    std::string message;
    std::string extra;
    std::string detailing;
};
// 5 block, 19 (1) extra, 19 (2) detailing (each only when not empty), and always 3 message, which
// ends the texts.
void WriteError(adt::TaggedWriter& writer, const ResultBlock& block, const ErrorTexts& texts);
// 18 block, 3 state.
void WriteProgress(adt::TaggedWriter& writer, const ResultBlock& block, std::string_view state);

// --- change notifications (data of item 58, a tag stream without its header) ---

struct ChangeEntry {
    enum Kind : uint8_t { Replications, NodeOutOfDate, ClearContent, TableMetadataOutOfDate };
    Kind kind = NodeOutOfDate;
    double id = 0;        // table id, or node id
    int32_t count = 0;    // replication records
    std::string records;  // count x 32 bytes
};
constexpr uint32_t kReplicationRecordSize = 32;
std::string EncodeChangeNotification(const std::vector<ChangeEntry>& entries);
// Sub-item 1 must be followed by 2 with count x 32 bytes, 6 by 3 with 8 bytes; 2, 4 and others
// alone are skipped.
std::vector<ChangeEntry> DecodeChangeNotification(std::string_view data);

// --- readers ---

struct WireLimits {
    // The largest item data kept (and the largest inflated body).
    uint32_t maxItem = 64u << 20;
};

// Bytes of the current item, read as they arrive; above the limit raises WireFormatException.
std::string ReadItemData(adt::TaggedReader& reader, uint32_t limit);
// Inflates zlib data; output beyond the limit raises WireFormatException.
std::string Inflate(std::string_view deflated, uint32_t limit);
std::string Deflate(std::string_view plain, int level = adt::kDefaultDeflateLevel);

// What the server reads from a client.
struct ClientUnit {
    enum Kind : uint8_t { End, Request, Chunk, ChunkEnd, Cancel, Ping };
    Kind kind = End;
    RequestHeader header;  // Request
    uint32_t number = 0;   // Request (the header's), Chunk, ChunkEnd, Cancel
    std::string body;      // Request (inflated), Chunk
    std::string extra;     // Request with 123/122
    bool deflated = false;
};

class ClientItemReader {
public:
    explicit ClientItemReader(adt::TaggedReader& reader, WireLimits limits = {}) noexcept
        : reader_(&reader), limits_(limits) {}
    // The next unit; End at the end of the stream. Unknown items are skipped.
    ClientUnit Next();

private:
    adt::TaggedReader* reader_;
    WireLimits limits_;
};

// What the client reads from the server.
struct ServerUnit {
    enum Kind : uint8_t { End, Part, Finished, Error, Progress, Notification, Message, Pong, Close, SessionEnded };
    Kind kind = End;
    uint8_t tag = 0;
    ResultBlock block;      // Part, Finished, Error, Progress
    std::string data;       // Part (inflated), Progress state, Notification, Message
    bool hasData = false;   // Part
    bool deflated = false;  // Part
    bool hasResultInfo = false;
    std::string resultInfo;  // Part
    // Part: why its data could not be decoded although its items were read whole (the stream is
    // still in step); empty when it could.
    std::string fault;
    ErrorTexts texts;     // Error
    uint8_t lostTag = 0;  // Error: the item that ended the texts without being one (0: none)
};

class ServerItemReader {
public:
    explicit ServerItemReader(adt::TaggedReader& reader, WireLimits limits = {}) noexcept
        : reader_(&reader), limits_(limits) {}
    ServerUnit Next();

private:
    void ReadErrorTexts(ServerUnit& unit);

    adt::TaggedReader* reader_;
    WireLimits limits_;
};

}  // namespace kivnet
