/*
 * Encodes and decodes the tagged items exchanged by client and server. One table states, per side
 * and tag, which data width is allowed and which items may start a sequence; the Write functions
 * emit sequences in the order the two item readers expect. Each reader's Next finds a starting
 * item, takes the items that belong to it and returns them as one unit. The fixed blocks, compact
 * texts and change notifications have encoders and decoders here whose field order must stay in
 * step.
 */
#include "kivnet/wire/WireItems.h"

#include <algorithm>
#include <cstring>

#include "kivnet/adt/streams/Compression.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "platform/text/CodePages.h"

namespace kivnet {
namespace {

constexpr int kCp1251 = 1251;

// Rows are found by side and tag together, because a tag such as kData or kPing occurs on both
// sides with its own rule. The boolean marks items that may begin a sequence; the readers pass
// over the others when they turn up outside one.
constexpr WireItem kTable[] = {
    {tag::kExtraHeader, WireSide::Client, WireData::RequestHeader, true, "request header before an extra block"},
    {tag::kExtraBlock, WireSide::Client, WireData::NonEmptyBytes, false, "extra block"},
    {tag::kRequest, WireSide::Client, WireData::RequestHeader, true, "request header"},
    {tag::kData, WireSide::Client, WireData::Bytes, false, "parameters or chunk data"},
    {tag::kDeflated, WireSide::Client, WireData::Bytes, false, "deflated parameters"},
    {tag::kChunk, WireSide::Client, WireData::Number, true, "chunk of a request"},
    {tag::kChunkEnd, WireSide::Client, WireData::Empty, false, "end of the chunks"},
    {tag::kCancel, WireSide::Client, WireData::Number, true, "cancel"},
    {tag::kPing, WireSide::Client, WireData::Empty, true, "ping"},
    {tag::kResultPart, WireSide::Server, WireData::ResultBlock, true, "result part"},
    {tag::kData, WireSide::Server, WireData::Bytes, false, "data, error message or state"},
    {tag::kDeflated, WireSide::Server, WireData::Bytes, false, "deflated data"},
    {tag::kResultInfo, WireSide::Server, WireData::Bytes, false, "result info"},
    {tag::kResultEnd, WireSide::Server, WireData::ResultBlock, true, "end of the result"},
    {tag::kResultError, WireSide::Server, WireData::ResultBlock, true, "error result"},
    {tag::kTextKind, WireSide::Server, WireData::Number, false, "kind of the next text"},
    {tag::kProgress, WireSide::Server, WireData::ResultBlock, true, "state of a running request"},
    {tag::kNotification, WireSide::Server, WireData::Bytes, true, "change notification"},
    {tag::kInstantMessage, WireSide::Server, WireData::Bytes, true, "instant message"},
    {tag::kPing, WireSide::Server, WireData::Unread, true, "answer to a ping"},
    {tag::kPong, WireSide::Server, WireData::Unread, true, "pong"},
    {tag::kClose, WireSide::Server, WireData::Unread, true, "the server closes"},
    {tag::kSessionEnded, WireSide::Server, WireData::Unread, true, "the server ended the session"},
};

// Writes the lowest byte first on any machine: 0x01020304 becomes 04 03 02 01. LoadLe32 is its
// inverse.
void StoreLe32(uint8_t* p, uint32_t v) noexcept {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t LoadLe32(const uint8_t* p) noexcept {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
// The double is copied as the machine holds it, without the byte ordering of StoreLe32. Copying
// also lets p point anywhere in a byte block, whatever the alignment.
void StoreDouble(uint8_t* p, double v) noexcept { std::memcpy(p, &v, 8); }
double LoadDouble(const uint8_t* p) noexcept {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

std::string_view ViewOf(const adt::MemoryBuffer& b) { return {reinterpret_cast<const char*>(b.Data()), b.Size()}; }

// Adds the tag to the message, for example "Request header expected (tag 7)", and never returns.
[[noreturn]] void Fail(const char* what, uint8_t tagValue) {
    adt::StringBuilder text;
    text.Append(what).Append(" (tag ").AppendUnsigned(tagValue).Append(")");
    throw WireFormatException(text.c_str());
}

// Tag widths are 32 bits wide; a longer text is refused here instead of being cut by the cast.
uint32_t Width32(std::string_view data) {
    if (data.size() > INT32_MAX) throw adt::TaggedWriterException("Tag size too long");
    return static_cast<uint32_t>(data.size());
}

void WriteBytes(adt::TaggedWriter& w, uint8_t t, std::string_view data) { w.WriteTag(t, data.data(), Width32(data)); }

void WriteBlock(adt::TaggedWriter& w, uint8_t t, const ResultBlock& block) {
    const auto bytes = EncodeResultBlock(block);
    w.WriteTag(t, bytes.data(), kResultBlockSize);
}

// The cast keeps the 32 bits, so numbers above the signed range pass through unchanged.
void WriteNumber(adt::TaggedWriter& w, uint8_t t, uint32_t value) { w.WriteInt(t, static_cast<int32_t>(value)); }

// The current item checked against the table for side; the reader stands on its header.
void CheckWidth(adt::TaggedReader& r, WireSide side) {
    const WireItem* item = FindWireItem(side, r.Tag());
    // A tag missing from the table passes without a check. For the others the width is judged
    // before any data is read, so the fixed reads that follow can count on it.
    if (item && !WidthAllowed(item->data, r.Size())) {
        adt::StringBuilder text;
        text.Append("Invalid tag size(").AppendUnsigned(r.Tag()).Append(") [but:").AppendUnsigned(r.Size()).Append("]");
        throw WireFormatException(text.c_str());
    }
}

uint32_t ReadNumber(adt::TaggedReader& r) {
    uint8_t bytes[4];
    r.ReadFixed(bytes, 4);
    return LoadLe32(bytes);
}

RequestHeader ReadHeader(adt::TaggedReader& r) {
    uint8_t bytes[kRequestHeaderSize];
    r.ReadFixed(bytes, sizeof bytes);
    return DecodeRequestHeader(bytes);
}

ResultBlock ReadBlock(adt::TaggedReader& r) {
    uint8_t bytes[kResultBlockSize];
    r.ReadFixed(bytes, sizeof bytes);
    return DecodeResultBlock(bytes);
}

// False also for tags the table does not know, which is how the readers come to skip them.
bool StartsSequence(WireSide side, uint8_t t) noexcept {
    const WireItem* item = FindWireItem(side, t);
    return item && item->starts;
}

// The next item, which must be one of the two tags (the second 0 for none).
uint8_t NextOf(adt::TaggedReader& r, WireSide side, uint8_t a, uint8_t b, const char* what) {
    const uint8_t t = r.NextTag();
    // Tag 0 alone does not mean the end; it does so together with a reader that is not ready. In
    // the middle of a sequence the end is an error, while between sequences Next returns an empty
    // unit.
    if (t == 0 && !r.Ready()) throw WireFormatException("Tag stream unexpected eof");
    // The test of b comes first so that an item with tag 0 is not accepted when no second tag is
    // allowed.
    if (t != a && (b == 0 || t != b)) Fail(what, t);
    CheckWidth(r, side);
    return t;
}

}  // namespace

// Number at byte 0, command at 4, node id at 8 as a double, session id at 16. DecodeRequestHeader
// uses the same offsets.
std::array<uint8_t, kRequestHeaderSize> EncodeRequestHeader(const RequestHeader& h) noexcept {
    std::array<uint8_t, kRequestHeaderSize> out{};
    StoreLe32(out.data(), h.number);
    StoreLe32(out.data() + 4, h.command);
    StoreDouble(out.data() + 8, h.nodeId);
    StoreLe32(out.data() + 16, h.sessionId);
    return out;
}

RequestHeader DecodeRequestHeader(const uint8_t* p) noexcept {
    // The values are placed by position, so this depends on the member order of RequestHeader.
    return {LoadLe32(p), LoadLe32(p + 4), LoadDouble(p + 8), LoadLe32(p + 16)};
}

std::array<uint8_t, kResultBlockSize> EncodeResultBlock(const ResultBlock& b) noexcept {
    // This array is the layout on the wire, 4 bytes a word: flags are at byte 8, readingTime at
    // 32, and mark4 comes before mark3. The list in DecodeResultBlock must keep the same order, or
    // fields change places without an error.
    const uint32_t words[11] = {b.number, b.command, b.flags,       b.mark1,       b.unused,      b.mark2,
                                b.mark4,  b.mark3,   b.readingTime, b.runningTime, b.standingTime};
    std::array<uint8_t, kResultBlockSize> out{};
    for (int i = 0; i < 11; ++i) StoreLe32(out.data() + 4 * i, words[i]);
    return out;
}

ResultBlock DecodeResultBlock(const uint8_t* p) noexcept {
    ResultBlock b;
    uint32_t* fields[11] = {&b.number, &b.command, &b.flags,       &b.mark1,       &b.unused,      &b.mark2,
                            &b.mark4,  &b.mark3,   &b.readingTime, &b.runningTime, &b.standingTime};
    for (int i = 0; i < 11; ++i) *fields[i] = LoadLe32(p + 4 * i);
    return b;
}

std::span<const WireItem> WireItemTable() noexcept { return kTable; }

// Returns a pointer into the static table, or null for a pair it does not hold.
const WireItem* FindWireItem(WireSide side, uint8_t t) noexcept {
    for (const WireItem& item : kTable) {
        if (item.side == side && item.tag == t) return &item;
    }
    return nullptr;
}

// Bytes and Unread accept any width, zero included. How long an item may be is not decided here
// but by the limit given to ReadItemData.
bool WidthAllowed(WireData data, uint64_t size) noexcept {
    switch (data) {
        case WireData::RequestHeader: return size == kRequestHeaderSize;
        case WireData::ResultBlock: return size == kResultBlockSize;
        case WireData::Number: return size == 4;
        case WireData::Empty: return size == 0;
        case WireData::NonEmptyBytes: return size > 0;
        case WireData::Bytes:
        case WireData::Unread: return true;
    }
    return false;
}

// Prefers Windows-1251, one byte a character, and falls back to UTF-8 behind the marker bytes 07
// 0B. The two bytes D0 AF of a Cyrillic capital Ya become the single byte DF; a Chinese character
// has no place in 1251 and is sent as 07 0B and its three UTF-8 bytes.
std::string CompactTextFromUtf8(std::string_view utf8) {
    std::string out(utf8.size(), '\0');
    if (utf8.empty()) return out;
    // The output never needs more room than the input, since a UTF-8 character takes at least one
    // byte. A negative result means the text cannot be carried over exactly.
    const int n = kiv::platform::Utf8ToSingleByteExact(kCp1251, utf8, out.data(), static_cast<int>(out.size()));
    if (n >= 0) {
        out.resize(static_cast<size_t>(n));
        return out;
    }
    out.assign("\x07\x0B", 2);
    out.append(utf8);
    return out;
}

// The inverse of CompactTextFromUtf8: marked text is returned without its two marker bytes,
// anything else is converted from Windows-1251.
std::string Utf8FromCompactText(std::string_view compact) {
    if (compact.size() >= 2 && compact[0] == '\x07' && compact[1] == '\x0B') {
        compact.remove_prefix(2);
        // Marked text that is no UTF-8 is Windows-1251 all the same.
        if (kiv::platform::MultiByteToWide(65001, compact, nullptr, 0) >= 0) return std::string(compact);
    }
    // One UTF-16 unit a byte is enough, because each Windows-1251 byte stands for at most one
    // character of that size.
    std::u16string wide(compact.size(), u'\0');
    const int n = kiv::platform::MultiByteToWide(kCp1251, compact, wide.data(), static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return kiv::platform::Utf16ToUtf8(wide);
}

// Writes the items in the order given and does not check them against the table.
std::string EncodeItems(std::initializer_list<std::pair<uint8_t, std::string_view>> items) {
    adt::MemoryTaggedWriter w;
    for (auto [t, data] : items) WriteBytes(w, t, data);
    return std::string(reinterpret_cast<const char*>(w.Data()), w.Size());
}

void WriteRequest(adt::TaggedWriter& w, const RequestHeader& header, std::string_view body, bool deflate,
                  std::string_view extra) {
    const auto bytes = EncodeRequestHeader(header);
    // The header goes out twice when there is an extra block, since ClientItemReader compares the
    // request numbers of both. An empty extra is left out altogether, as the table demands at
    // least one byte for that item.
    if (!extra.empty()) {
        w.WriteTag(tag::kExtraHeader, bytes.data(), kRequestHeaderSize);
        WriteBytes(w, tag::kExtraBlock, extra);
    }
    w.WriteTag(tag::kRequest, bytes.data(), kRequestHeaderSize);
    if (deflate)
        WriteBytes(w, tag::kDeflated, Deflate(body));
    else
        WriteBytes(w, tag::kData, body);
}

void WriteChunk(adt::TaggedWriter& w, uint32_t number, std::string_view data) {
    WriteNumber(w, tag::kChunk, number);
    // Empty data is the sign for the end, so a chunk without bytes cannot be sent as an ordinary
    // one. The request number precedes each chunk and the end mark as well.
    if (data.empty())
        w.WriteTag(tag::kChunkEnd, nullptr, 0);
    else
        WriteBytes(w, tag::kData, data);
}

void WriteCancel(adt::TaggedWriter& w, uint32_t number) { WriteNumber(w, tag::kCancel, number); }

void WriteEmpty(adt::TaggedWriter& w, uint8_t t) { w.WriteTag(t, nullptr, 0); }

// The flags in the block decide what follows it, and ServerItemReader reads by the same flags.
// With kResultNoData the data argument is ignored, and without kResultInfoFollows the result info
// is; the caller must set the flags to match.
void WriteResultPart(adt::TaggedWriter& w, const ResultBlock& block, std::string_view data, bool deflate,
                     std::string_view resultInfo, int level) {
    WriteBlock(w, tag::kResultPart, block);
    if (!(block.flags & kResultNoData)) {
        if (deflate)
            WriteBytes(w, tag::kDeflated, Deflate(data, level));
        else
            WriteBytes(w, tag::kData, data);
    }
    if (block.flags & kResultInfoFollows) WriteBytes(w, tag::kResultInfo, resultInfo);
}

void WriteResultEnd(adt::TaggedWriter& w, const ResultBlock& block) { WriteBlock(w, tag::kResultEnd, block); }

// The extra and detailing texts are announced by kind 1 and 2 and left out when empty. The message
// comes last, without a kind and even when empty, because ReadErrorTexts stops at the first data
// item that no kind announces.
void WriteError(adt::TaggedWriter& w, const ResultBlock& block, const ErrorTexts& texts) {
    WriteBlock(w, tag::kResultError, block);
    if (!texts.extra.empty()) {
        WriteNumber(w, tag::kTextKind, 1);
        WriteBytes(w, tag::kData, texts.extra);
    }
    if (!texts.detailing.empty()) {
        WriteNumber(w, tag::kTextKind, 2);
        WriteBytes(w, tag::kData, texts.detailing);
    }
    WriteBytes(w, tag::kData, texts.message);
}

void WriteProgress(adt::TaggedWriter& w, const ResultBlock& block, std::string_view state) {
    WriteBlock(w, tag::kProgress, block);
    WriteBytes(w, tag::kData, state);
}

// The result is a tagged stream of its own, carried as the data of one notification item. Entries
// keep their order, which DecodeChangeNotification restores.
std::string EncodeChangeNotification(const std::vector<ChangeEntry>& entries) {
    adt::MemoryBuffer buffer;
    {
        adt::TaggedBufferWriter w(buffer);
        for (const ChangeEntry& e : entries) {
            uint8_t id[12];
            StoreDouble(id, e.id);
            switch (e.kind) {
                case ChangeEntry::Replications:
                    // The first 8 bytes are the node id and the last 4 the record count; the
                    // records follow as a separate item.
                    StoreLe32(id + 8, static_cast<uint32_t>(e.count));
                    w.WriteTag(1, id, 12);
                    WriteBytes(w, 2, e.records);
                    break;
                case ChangeEntry::NodeOutOfDate: w.WriteTag(3, id, 8); break;
                case ChangeEntry::ClearContent: w.WriteTag(5, nullptr, 0); break;
                case ChangeEntry::TableMetadataOutOfDate:
                    // Two items make one entry: the empty tag 6 changes the meaning of the tag 3
                    // behind it. A tag 3 standing alone reports a node out of date.
                    w.WriteTag(6, nullptr, 0);
                    w.WriteTag(3, id, 8);
                    break;
            }
        }
    }
    return std::string(ViewOf(buffer));
}

std::vector<ChangeEntry> DecodeChangeNotification(std::string_view data) {
    adt::MemoryBuffer buffer;
    buffer.Assign(data.data(), static_cast<uint32_t>(data.size()));
    adt::TaggedBufferReader r(buffer);
    std::vector<ChangeEntry> out;
    // The loop ends by Ready and not by tag 0. Unknown tags are passed over by the continue below,
    // which also fetches the next tag.
    for (uint8_t t = r.NextTag(); r.Ready(); t = r.NextTag()) {
        ChangeEntry e;
        uint8_t bytes[12];
        if (t == 1) {
            r.ReadFixed(bytes, 12);
            e.kind = ChangeEntry::Replications;
            e.id = LoadDouble(bytes);
            e.count = static_cast<int32_t>(LoadLe32(bytes + 8));
            // The sign must be checked before the cast to unsigned below, which would turn -1 into
            // 4294967295.
            if (e.count < 0) Fail("Negative replication count", t);
            if (r.NextTag() != 2) Fail("Replication records expected", r.Tag());
            // The product is taken in 64 bits: in 32 bits a count of 1073741824 with records of 4
            // bytes would come out as 0 and match an empty item.
            if (uint64_t{r.Size()} != uint64_t{kReplicationRecordSize} * static_cast<uint32_t>(e.count)) {
                Fail("Replication records of another size", 2);
            }
            e.records = ReadItemData(r, r.Size());
        } else if (t == 3) {
            r.ReadFixed(bytes, 8);
            // The kind is not set here, so the round trip with the encoder depends on
            // NodeOutOfDate being the default in ChangeEntry.
            e.id = LoadDouble(bytes);
        } else if (t == 5) {
            e.kind = ChangeEntry::ClearContent;
        } else if (t == 6) {
            e.kind = ChangeEntry::TableMetadataOutOfDate;
            if (r.NextTag() != 3) Fail("Table node id expected", r.Tag());
            r.ReadFixed(bytes, 8);
            e.id = LoadDouble(bytes);
        } else {
            continue;
        }
        out.push_back(std::move(e));
    }
    return out;
}

std::string ReadItemData(adt::TaggedReader& r, uint32_t limit) {
    const uint32_t size = r.Size();
    // The announced size is compared before the data is read, so an item over the limit costs no
    // memory. A size equal to the limit is accepted.
    if (size > limit) {
        adt::StringBuilder text;
        text.Append("Item too long(").AppendUnsigned(r.Tag()).Append(") [").AppendUnsigned(size).Append(" bytes]");
        throw WireFormatException(text.c_str());
    }
    adt::MemoryBuffer buffer;
    r.ReadMemoryBuffer(r.Tag(), buffer);
    std::string out(ViewOf(buffer));
    return out;
}

// Unpacks in pieces, because the final size is not known beforehand, and throws once the total
// would pass the limit.
std::string Inflate(std::string_view deflated, uint32_t limit) {
    adt::MemoryBuffer source;
    source.Assign(deflated.data(), static_cast<uint32_t>(deflated.size()));
    adt::CompressionMemoryStream stream(source);
    std::string out;
    char piece[16384];
    for (uint32_t n; (n = stream.Read(piece, sizeof piece)) != 0;) {
        // Checked before the append, so out never grows beyond the limit. With a limit of 20000
        // the first full piece of 16384 is kept and a second full one, making 32768, throws.
        if (out.size() + n > limit) throw WireFormatException("Inflated data too long");
        out.append(piece, n);
    }
    return out;
}

std::string Deflate(std::string_view plain, int level) {
    adt::MemoryBuffer target;
    adt::MemoryOutputStream sink(target);
    {
        adt::CompressionStream stream(sink, 16384, level);
        // Empty input skips the write but not the flush.
        if (!plain.empty()) stream.Write(plain.data(), Width32(plain));
        stream.Flush();
    }
    return std::string(ViewOf(target));
}

// Returns the next whole unit of the client's stream, or a default unit at its end. Both request
// cases break to the shared code after the switch that reads the body; chunks, cancels and pings
// return from their own case.
ClientUnit ClientItemReader::Next() {
    adt::TaggedReader& r = *reader_;
    for (;;) {
        const uint8_t t = r.NextTag();
        if (t == 0 && !r.Ready()) return {};
        if (!StartsSequence(WireSide::Client, t)) continue;  // unknown items are skipped with their data
        CheckWidth(r, WireSide::Client);
        ClientUnit unit;
        switch (t) {
            case tag::kExtraHeader: {
                const RequestHeader first = ReadHeader(r);
                NextOf(r, WireSide::Client, tag::kExtraBlock, 0, "Extra block expected");
                unit.extra = ReadItemData(r, limits_.maxItem);
                NextOf(r, WireSide::Client, tag::kRequest, 0, "Request header expected");
                unit.header = ReadHeader(r);
                // The extra block has to belong to the request that follows it, and the number is
                // what ties them together.
                if (unit.header.number != first.number) Fail("Extra block of another request", tag::kRequest);
                break;
            }
            case tag::kRequest: unit.header = ReadHeader(r); break;
            case tag::kChunk: {
                unit.number = ReadNumber(r);
                if (NextOf(r, WireSide::Client, tag::kData, tag::kChunkEnd, "Chunk data expected") == tag::kChunkEnd) {
                    unit.kind = ClientUnit::ChunkEnd;
                } else {
                    unit.kind = ClientUnit::Chunk;
                    unit.body = ReadItemData(r, limits_.maxItem);
                }
                return unit;
            }
            case tag::kCancel:
                unit.kind = ClientUnit::Cancel;
                unit.number = ReadNumber(r);
                return unit;
            case tag::kPing: unit.kind = ClientUnit::Ping; return unit;
            default: continue;
        }
        unit.kind = ClientUnit::Request;
        unit.number = unit.header.number;
        unit.deflated =
            NextOf(r, WireSide::Client, tag::kData, tag::kDeflated, "Request body expected") == tag::kDeflated;
        unit.body = ReadItemData(r, limits_.maxItem);
        // The limit applies twice, to the packed bytes and again to the unpacked ones. deflated
        // stays true though body is now plain. A failure to unpack leaves this function as an
        // exception, while ServerItemReader records it in the unit.
        if (unit.deflated) unit.body = Inflate(unit.body, limits_.maxItem);
        return unit;
    }
}

// Collects the texts after an error block until a data item without a kind, which is the message.
// The sequence kind 1, data, kind 2, data, data fills extra, detailing and message in turn.
void ServerItemReader::ReadErrorTexts(ServerUnit& unit) {
    adt::TaggedReader& r = *reader_;
    for (;;) {
        const uint8_t t = r.NextTag();
        if (t == 0 && !r.Ready()) throw WireFormatException("Tag stream unexpected eof");
        if (t == tag::kTextKind) {
            CheckWidth(r, WireSide::Server);
            const uint32_t kind = ReadNumber(r);
            // An unknown kind ends the texts; those read so far stay in the unit.
            if (kind > 2) return;
            // The item after a kind is taken as its text whatever its tag is; its length is still
            // held to the limit.
            if (r.NextTag() == 0 && !r.Ready()) throw WireFormatException("Tag stream unexpected eof");
            std::string text = ReadItemData(r, limits_.maxItem);
            (kind == 0 ? unit.texts.message : kind == 1 ? unit.texts.extra : unit.texts.detailing) = std::move(text);
        } else if (t == tag::kData) {
            unit.texts.message = ReadItemData(r, limits_.maxItem);
            return;
        } else {
            adt::StringBuilder line;
            line.Append("tagContent or tagContentType required, but tag ").AppendUnsigned(t).Append(" received");
            adt::LogWrite(adt::kLogWarn, line.c_str());
            // The header of this item is already consumed, so the following Next moves past it
            // even if it would have started a sequence. Its tag is kept here so that the caller
            // can tell what was dropped.
            unit.lostTag = t;
            return;
        }
    }
}

// Returns the next whole unit of the server's stream, or a default unit at its end. The items
// taken after the first one depend on its tag and, for a result part, on the flags in its block.
ServerUnit ServerItemReader::Next() {
    adt::TaggedReader& r = *reader_;
    for (;;) {
        const uint8_t t = r.NextTag();
        if (t == 0 && !r.Ready()) return {};
        if (!StartsSequence(WireSide::Server, t)) continue;
        CheckWidth(r, WireSide::Server);
        ServerUnit unit;
        // Keeps the original tag, since several tags share a kind: kPing and kPong both come out
        // as Pong.
        unit.tag = t;
        switch (t) {
            case tag::kResultPart:
                unit.kind = ServerUnit::Part;
                unit.block = ReadBlock(r);
                // Must mirror WriteResultPart: the same two flags, with the data before the result
                // info.
                if (!(unit.block.flags & kResultNoData)) {
                    unit.hasData = true;
                    unit.deflated = NextOf(r, WireSide::Server, tag::kData, tag::kDeflated, "Result data expected") ==
                                    tag::kDeflated;
                    unit.data = ReadItemData(r, limits_.maxItem);
                    if (unit.deflated) {
                        // The packed item has been read completely by now, so a failure to unpack
                        // does not upset the position in the stream. It is noted in fault, the
                        // result info is still read, and later units can follow.
                        try {
                            unit.data = Inflate(unit.data, limits_.maxItem);
                        } catch (const std::exception& e) {
                            unit.fault = e.what();
                            // The assignment did not take place, so data still holds the packed
                            // bytes; they are removed so that nobody takes them for the result.
                            unit.data.clear();
                        }
                    }
                }
                if (unit.block.flags & kResultInfoFollows) {
                    NextOf(r, WireSide::Server, tag::kResultInfo, 0, "Result info expected");
                    unit.hasResultInfo = true;
                    unit.resultInfo = ReadItemData(r, limits_.maxItem);
                }
                return unit;
            case tag::kResultEnd:
                unit.kind = ServerUnit::Finished;
                unit.block = ReadBlock(r);
                return unit;
            case tag::kResultError:
                unit.kind = ServerUnit::Error;
                unit.block = ReadBlock(r);
                ReadErrorTexts(unit);
                return unit;
            case tag::kProgress:
                unit.kind = ServerUnit::Progress;
                unit.block = ReadBlock(r);
                NextOf(r, WireSide::Server, tag::kData, 0, "Request state expected");
                unit.data = ReadItemData(r, limits_.maxItem);
                return unit;
            case tag::kNotification:
            case tag::kInstantMessage:
                unit.kind = t == tag::kNotification ? ServerUnit::Notification : ServerUnit::Message;
                unit.data = ReadItemData(r, limits_.maxItem);
                return unit;
            // Data in these items is not read; the next call to NextTag moves past it. The table
            // therefore allows them any width.
            case tag::kPing:
            case tag::kPong: unit.kind = ServerUnit::Pong; return unit;
            case tag::kClose: unit.kind = ServerUnit::Close; return unit;
            case tag::kSessionEnded: unit.kind = ServerUnit::SessionEnded; return unit;
            default: continue;
        }
    }
}

}  // namespace kivnet
