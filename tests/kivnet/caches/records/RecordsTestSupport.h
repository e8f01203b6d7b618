// What the record-storage and rows-cache suites share: a scripted server that serves table
// metadata (request 10) and records by id (request 30) from tables the test fills, packed records
// of two columns {1 integer, 2 text}, replication entries, and a fresh database per test so that
// the process-wide agent sessions never hand one test's storages to another.
#pragma once

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../../ScriptedServer.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/caches/records/RecordContentStorage.h"
#include "kivnet/requests/RequestRoute.h"
#include "kivnet/session/AgentSessionList.h"

namespace kivtest {

// The elements of a tag stream without its header.
inline std::vector<std::pair<uint8_t, std::string>> Elements(const std::string& bytes) {
    adt::MemoryBuffer buffer;
    buffer.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
    adt::TaggedBufferReader reader(buffer);
    std::vector<std::pair<uint8_t, std::string>> out;
    for (uint8_t tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        adt::MemoryBuffer data;
        reader.ReadMemoryBuffer(tag, data);
        out.emplace_back(tag, std::string(reinterpret_cast<const char*>(data.Data()), data.Size()));
    }
    return out;
}

// A record of the two columns: both present.
inline std::string Record(int32_t number, const std::string& text) {
    return std::string(1, '\x03') + LeBytes(number) + text + std::string(1, '\0');
}

// The table's metadata content: revision 4, field 1 integer, field 2 text; with client
// calculations field 2 is calculated on the client.
inline std::string MetadataContent(bool clientCalculations = false) {
    std::string s = TagBytes(1, LeBytes(int32_t{4}));
    if (clientCalculations) s += TagBytes(62, "");
    s += TagBytes(10, LeBytes(int32_t{1})) + TagBytes(12, LeBytes(int32_t{1}));
    s += TagBytes(10, LeBytes(int32_t{2})) + TagBytes(12, LeBytes(int32_t{3}));
    if (clientCalculations) s += TagBytes(63, "") + TagBytes(3, "x");
    return s;
}

inline std::string Layout() {
    return LeBytes(int32_t{1}) + LeBytes(int32_t{1}) + LeBytes(int32_t{2}) + LeBytes(int32_t{3});
}

inline std::string ReplicationEntries(std::initializer_list<std::pair<double, int32_t>> entries) {
    std::string out;
    for (const auto& [id, kind] : entries) out += LeBytes(id) + std::string(20, '\x55') + LeBytes(kind);
    return out;
}

// The ids of a body's element of that tag (the ids of a record request by default).
inline std::vector<double> IdsOf(const std::string& body, uint8_t idTag = 7) {
    std::vector<double> ids;
    for (const auto& [tag, data] : Elements(body)) {
        if (tag != idTag) continue;
        ids.resize(data.size() / 8);
        std::memcpy(ids.data(), data.data(), data.size());
    }
    return ids;
}

// Serves tables by node id: 10 the metadata content, 30 the records it holds of the ids asked.
class TableServer {
public:
    TableServer() {
        server.Run(10, [this](const SentRequest& s) -> ScriptedServer::Parts {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = contents_.find(s.nodeId);
            return {it == contents_.end() ? std::string() : it->second};
        });
        server.Run(30, [this](const SentRequest& s) -> ScriptedServer::Parts {
            double table = 0;
            for (const auto& [tag, data] : Elements(s.body))
                if (tag == 5) std::memcpy(&table, data.data(), 8);
            std::lock_guard<std::mutex> lock(mutex_);
            if (!reply30_.empty()) return reply30_;
            std::string part = TagBytes(27, Layout());
            for (const double id : IdsOf(s.body)) {
                auto it = rows_[table].find(id);
                if (it != rows_[table].end()) part += TagBytes(1, LeBytes(id)) + TagBytes(2, it->second);
            }
            return {part};
        });
    }
    void SetTable(double table, std::map<double, std::string> rows, bool clientCalculations = false) {
        std::lock_guard<std::mutex> lock(mutex_);
        contents_[table] = MetadataContent(clientCalculations);
        rows_[table] = std::move(rows);
    }
    // The table's metadata content replaced.
    void SetContent(double table, std::string content) {
        std::lock_guard<std::mutex> lock(mutex_);
        contents_[table] = std::move(content);
    }
    void SetRow(double table, double id, std::string record) {
        std::lock_guard<std::mutex> lock(mutex_);
        rows_[table][id] = std::move(record);
    }
    // Every later request 30 gets these parts instead.
    void SetReply30(ScriptedServer::Parts parts) {
        std::lock_guard<std::mutex> lock(mutex_);
        reply30_ = std::move(parts);
    }
    std::vector<SentRequest> Sent(uint32_t command) const {
        std::vector<SentRequest> out;
        for (const SentRequest& s : server.Sent())
            if (s.command == command) out.push_back(s);
        return out;
    }

    ScriptedServer server;

private:
    std::mutex mutex_;
    std::map<double, std::string> contents_;
    std::map<double, std::map<double, std::string>> rows_;
    ScriptedServer::Parts reply30_;
};

// A database of its own for each call.
inline double FreshDatabase() {
    static double next = 90000;
    return next += 1;
}

// Holds one storage reference.
struct StorageRef {
    kivnet::RecordContentStorage* s = nullptr;
    StorageRef() = default;
    explicit StorageRef(kivnet::RecordContentStorage* storage) : s(storage) {}
    StorageRef(const StorageRef&) = delete;
    StorageRef(StorageRef&& o) noexcept : s(o.s) { o.s = nullptr; }
    ~StorageRef() {
        if (s) s->Release();
    }
    kivnet::RecordContentStorage* operator->() const { return s; }
};

}  // namespace kivtest
