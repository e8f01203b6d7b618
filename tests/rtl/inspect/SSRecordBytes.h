// Record bytes of the server-module statements as the server sends them: a context stream, a
// record stream and a reply of records, built from small descriptions; and archives of entries.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/zip/ZipIO.h"

namespace kiv::test {

using Bytes = std::vector<uint8_t>;

// A context stream: the root's items, then per context its items.
struct Ctx {
    // The defaults let a braced list name only what matters: {3, 1, 400, 101} is type 3, id 1,
    // node 400 and table 101, with channel 0 and both texts empty. The table comes before the
    // channel here, though the stream writes the channel first.
    Ctx(int32_t t, int32_t i = 0, double n = 0, double tb = 0, double ch = 0, std::string r = {}, std::string sc = {})
        : type(t), id(i), node(n), table(tb), channel(ch), replica(std::move(r)), script(std::move(sc)) {}
    int32_t type;
    int32_t id;
    double node, table, channel;
    std::string replica, script;
};
// extra writes ahead of item 16, so a test can put items of its own before the root's.
inline Bytes ContextStream(int32_t requestNo, std::vector<Ctx> contexts, const std::function<void(TTaggedWriter&)>& extra = {}) {
    TMemoryTaggedWriter w;
    if (extra) extra(w);
    w.PutInt(16, 0);
    w.PutInt(1, requestNo);
    w.PutInt(2, 31);
    w.PutDouble(3, 77);
    w.PutDouble(4, 5);
    w.PutInt(5, 9);
    w.PutDouble(6, 45000.5);
    w.PutDouble(7, 101);
    w.PutDouble(8, 40);
    for (const Ctx& c : contexts) {
        // The stream is flat: what ties an item to its context is that it follows that context's
        // 9.
        w.PutInt(9, c.type);
        w.PutInt(10, c.id);
        w.PutDouble(11, c.node);
        w.PutDouble(12, c.channel);
        // An empty text leaves its item out instead of writing one of length zero.
        if (!c.replica.empty()) w.PutString(13, c.replica);
        w.PutDouble(14, c.table);
        if (!c.script.empty()) w.PutString(15, c.script);
    }
    return w.ToByteArray();
}

struct Rec {
    explicit Rec(int64_t no = 1, int32_t request = 1) : itemNo(no), requestNo(request) {}
    Rec& Error(std::string text) {
        error = std::move(text);
        return *this;
    }
    // Three states: true and false both write item 11, an unset flag writes none.
    Rec& Finished(std::optional<bool> flag) {
        finished = flag;
        return *this;
    }
    Rec& Contexts(std::vector<Ctx> list) {
        contexts = std::move(list);
        return *this;
    }
    int64_t itemNo;
    int32_t requestNo;
    std::vector<Ctx> contexts = {{7, 31, 500}, {3, 1, 400, 101}};
    std::string sql = "SELECT 1 FROM t WHERE a = ?";
    std::string error;
    std::optional<bool> finished;
};
inline Bytes RecordStream(const Rec& r) {
    TMemoryTaggedWriter w;
    w.PutInt64(1, r.itemNo);
    // The contexts travel as a whole stream inside item 2, where the tags start again from their
    // own numbering. The request number is written only in there.
    w.PutBytes(2, ContextStream(r.requestNo, r.contexts));
    w.PutString(3, r.sql);
    w.PutString(4, "info");
    w.PutString(5, "comments");
    if (!r.error.empty()) w.PutString(6, r.error);
    w.PutInt(7, 3);
    w.PutInt(8, 12);
    w.PutInt64(9, 5);
    w.PutDouble(10, 45000.25);
    if (r.finished) w.PutBool(11, *r.finished);
    w.PutInt(99, 1);  // a tag of a later server
    return w.ToByteArray();
}
inline Bytes Reply(const std::vector<Rec>& records, bool signature = false) {
    TMemoryTaggedWriter w;
    if (signature) w.PutSignature();
    for (const Rec& r : records) {
        w.PutInt(4, 0);  // an item no record is
        // The records follow one another as repeated items 8, in the order of the list.
        w.PutBytes(8, RecordStream(r));
    }
    return w.ToByteArray();
}
// An archive of those entries.
inline void WriteArchive(const std::string& file, const std::vector<std::pair<std::string, Bytes>>& entries) {
    TZipWriter zip(file, true);
    for (const auto& [name, bytes] : entries) {
        zip.NextEntry(name, TCompressionLevel::CompressionDefault, -1);
        zip.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    // Called after the last entry, as a zip's directory comes behind its entries.
    zip.Finish();
}

}  // namespace kiv::test
