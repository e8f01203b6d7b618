// What the kva benchmarks and their twins share: kva on a demo database in a temporary folder with
// the database file opened read-only beside it, request items, a text column packed as kva packs
// it and the demo journal's rows packed so.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "../../tests/agent/KvaProcess.h"
#include "agent/PackedRecordWriter.h"
#include "kivnet/wire/WireItems.h"
#include "platform/text/CodePages.h"

namespace kivbench {

struct KvaTwinBase {
    kva::test::KvaProcess kva;
    sqlite3* db = nullptr;

    KvaTwinBase() : KvaTwinBase(std::vector<std::string>{}) {}
    // kva with its demo made with the arguments given (such as "--demo-buildup").
    explicit KvaTwinBase(const std::vector<std::string>& demoArguments) : kva(kva::test::KvaProcess::Settings{}, demoArguments) {
        sqlite3_open_v2(kva.Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    }
    ~KvaTwinBase() { sqlite3_close(db); }
};

// The items given, each {tag, length, data}, as requests carry them.
inline std::string Items(std::initializer_list<std::pair<uint8_t, std::string_view>> items) {
    return kivnet::EncodeItems(items);
}

// A UTF-8 text column as its Windows-1251 text with its 0 byte.
inline void PackAnsiText(kva::PackedRecordWriter& w, sqlite3_stmt* s, int column) {
    const std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(s, column)),
                                static_cast<size_t>(sqlite3_column_bytes(s, column)));
    std::string ansi(text.size(), '\0');
    ansi.resize(static_cast<size_t>(
        std::max(0, kiv::platform::Utf8ToSingleByteExact(1251, text, ansi.data(), static_cast<int>(ansi.size())))));
    w.Text(ansi);
}

// A row of the demo journal (N integer, AT date-time, TEXT text, DEPT reference) as kva packs it,
// from a statement whose columns 1 to 4 are those fields.
inline std::string PackJournalRow(sqlite3_stmt* s) {
    kva::PackedRecordWriter w(4);
    w.Int32(sqlite3_column_int(s, 1));
    w.Double(sqlite3_column_double(s, 2));
    PackAnsiText(w, s, 3);
    w.Double(sqlite3_column_double(s, 4));
    return w.Take();
}

}  // namespace kivbench
