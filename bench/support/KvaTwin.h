// What the kva benchmarks and their twins share: kva on a demo database in a temporary folder with
// the database file opened read-only beside it, and a text column packed as kva packs it.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "../../tests/agent/KvaProcess.h"
#include "agent/PackedRecordWriter.h"
#include "platform/text/CodePages.h"

namespace kivbench {

struct KvaTwinBase {
    kva::test::KvaProcess kva;
    sqlite3* db = nullptr;

    KvaTwinBase() { sqlite3_open_v2(kva.Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr); }
    ~KvaTwinBase() { sqlite3_close(db); }
};

// A UTF-8 text column as its Windows-1251 text with its 0 byte.
inline void PackAnsiText(kva::PackedRecordWriter& w, sqlite3_stmt* s, int column) {
    const std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(s, column)),
                                static_cast<size_t>(sqlite3_column_bytes(s, column)));
    std::string ansi(text.size(), '\0');
    ansi.resize(static_cast<size_t>(
        std::max(0, kiv::platform::Utf8ToSingleByteExact(1251, text, ansi.data(), static_cast<int>(ansi.size())))));
    w.Text(ansi);
}

}  // namespace kivbench
