// What the cursor-load suites share: reply elements by hand, a rows cache stand-in that keeps the
// records it receives in a two-column layout {1 integer, 2 text}, and requests held until the
// test ends them.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../ScriptedServer.h"
#include "kivnet/datasources/loads/CursorRecordReceiver.h"
#include "kivnet/datasources/datamodel/DataSource.h"
#include "kivnet/requests/Request.h"
#include "kivnet/rowsets/cursors/CachedCursor.h"
#include "kivnet/rowsets/metadata/RowsetMetadata.h"

namespace kivtest {

inline std::string D(double v) { return LeBytes(v); }
inline std::string I(int32_t v) { return LeBytes(v); }

// The layout {1 integer, 2 text} as tag 27 sends it.
inline std::string LayoutElement() { return TagBytes(27, I(1) + I(1) + I(2) + I(3)); }

// A record of the layout: both present, or the text null.
inline std::string Record(int32_t number, const char* text) {
    if (!text) return std::string(1, '\x01') + I(number);
    return std::string(1, '\x03') + I(number) + text + std::string(1, '\0');
}

// A row group: 21, the id, the record.
inline std::string Group(double id, const std::string& record) {
    return TagBytes(21, "") + TagBytes(1, D(id)) + TagBytes(2, record);
}

inline std::vector<double> RowsOf(kivnet::CachedCursor& cursor) {
    std::vector<double> rows;
    cursor.GetCursorRows(rows);
    return rows;
}

class FakeRowsCache final : public kivnet::CursorRecordReceiver {
public:
    FakeRowsCache() {
        for (const auto& [id, type] : {std::pair{1, 1}, std::pair{2, 3}}) {
            kivnet::FieldDescriptor& f = metadata->AppendField();
            f.id = id;
            f.type = type;
        }
        metadata->EndFilling();
    }
    ~FakeRowsCache() { metadata->Release(); }
    FakeRowsCache(const FakeRowsCache&) = delete;
    FakeRowsCache& operator=(const FakeRowsCache&) = delete;

    bool IsRowDeleted(double rowId) override { return deleted.count(rowId) > 0; }
    kivnet::RowsetMetadata* RecordLayout() override { return metadata; }
    void AddRecord(double rowId, const void* bytes, uint32_t size) override {
        records[rowId] = std::string(static_cast<const char*>(bytes), size);
    }
    kivnet::CursorRecordReceiver* VirtualReceiverOf(kivnet::DataSource&) override { return virtualCache; }

    kivnet::ParamMetadata* metadata = new kivnet::ParamMetadata;
    std::set<double> deleted;
    std::map<double, std::string> records;
    kivnet::CursorRecordReceiver* virtualCache = nullptr;
};

// A table source with a name, for the texts that name it.
class NamedSource final : public kivnet::DataSource {
public:
    NamedSource(kivnet::Datamodel& datamodel, const char* name) : DataSource(datamodel), name_(name) {}
    int32_t GetSourceType() override { return 2; }
    void GetCaption(adt::String& text) override { text = name_.c_str(); }

private:
    std::string name_;
};

template <class R>
using Held = std::unique_ptr<R, kivnet::RequestDestroyer>;

}  // namespace kivtest
