#include "kiv/tree/diagnostics/CheckSums.h"

#include <cstdio>

#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

struct TReadEntries {
    std::string title;  // tag 8, when titled
    bool titled = false;
    TTableCheckSums sums;
};

// Reads the entries of content after two reserved rows. An entry beyond the announced room
// makes room for itself when grow is set, and is dropped with its title and digest otherwise.
// Tag 8 (the source's title) is read only when withTitle is set.
TReadEntries ReadEntries(const std::vector<uint8_t>& content, bool grow, bool withTitle) {
    TReadEntries out;
    std::vector<TCheckSum>& rows = out.sums.rows;
    rows.resize(2);
    size_t used = 2;     // rows in use; an announcement makes room beyond them
    size_t current = 0;  // the row of the current entry; 0 before the first and after a dropped one
    TMemoryTaggedReader reader(content.data(), content.size());
    while (TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case 8:
                if (!withTitle) {
                    reader.Skip();
                    break;
                }
                out.title = AnsiToString(reader.GetAnsi());
                out.titled = true;
                break;
            case 1: out.sums.digest = AnsiToString(reader.GetAnsi()); break;
            case 6: out.sums.records = reader.GetInt(); break;
            case 2: {
                const int32_t more = reader.GetInt();
                if (more > 0) rows.resize(rows.size() + static_cast<size_t>(more));
                break;
            }
            case 5: {
                const int32_t id = reader.GetInt();
                if (used == rows.size()) {
                    if (!grow) {
                        current = 0;
                        break;
                    }
                    rows.emplace_back();
                }
                current = used++;
                rows[current].id = id;
                rows[current].fixed = false;
                break;
            }
            case 3:
            case 4:
                if (current) {
                    std::string text = AnsiToString(reader.GetAnsi());
                    (tag == 3 ? rows[current].title : rows[current].digest) = std::move(text);
                } else {
                    reader.Skip();
                }
                break;
            default: reader.Skip();
        }
    }
    return out;
}

}  // namespace

void SetFixedCheckSumRows(std::vector<TCheckSum>& rows, const std::string& title, const std::string& digest,
                          int32_t records) {
    rows[0] = {kCheckSumSourceRow, title, digest, true, 6};
    rows[1] = {kCheckSumCountRow, "Количество записей: " + std::to_string(records), {}, true, 0};
}

std::vector<TCheckSum> ReadCheckSums(const std::string& nodeText, double nodeId, int32_t uid,
                                     const std::vector<uint8_t>& content) {
    char id[64];
    std::snprintf(id, sizeof id, "%.0f", nodeId);
    const std::string suffix = " [" + std::to_string(uid) + ", " + id + "]";
    TReadEntries read = ReadEntries(content, true, true);
    SetFixedCheckSumRows(read.sums.rows, (read.titled ? read.title : nodeText) + suffix, read.sums.digest,
                         read.sums.records);
    return std::move(read.sums.rows);
}

TTableCheckSums ReadTableCheckSums(const std::vector<uint8_t>& reply) { return ReadEntries(reply, false, false).sums; }

int CompareCheckSums(const TCheckSum& a, const TCheckSum& b, int column, bool ascending) {
    // The grid inverts the result of a descending sort: the fixed rules answer so that the
    // inverted result still puts the fixed rows first.
    const int first = ascending ? -1 : 1;
    if (a.fixed != b.fixed) return a.fixed ? first : -first;
    if (a.fixed) return a.id == b.id ? 0 : (a.id < b.id ? first : -first);
    switch (column) {
        case 0: return a.id < b.id ? -1 : (a.id > b.id ? 1 : 0);
        case 1: return a.title.compare(b.title) < 0 ? -1 : (a.title == b.title ? 0 : 1);
        case 2: return a.digest.compare(b.digest) < 0 ? -1 : (a.digest == b.digest ? 0 : 1);
        default: return 0;
    }
}

std::string CheckSumCellText(const TCheckSum& row, int column) {
    switch (column) {
        case 0: {
            if (row.fixed) return {};
            char id[64];
            std::snprintf(id, sizeof id, "%.0f", row.id);
            return id;
        }
        case 1: return row.title;
        case 2: return row.digest;
        default: return {};
    }
}

std::string CheckSumsText(const std::vector<const TCheckSum*>& rows, int firstCol, int lastCol) {
    std::string text;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r) text += "\r\n";
        for (int c = firstCol; c <= lastCol; ++c) {
            if (c > firstCol) text += '\t';
            text += CheckSumCellText(*rows[r], c);
        }
    }
    return text;
}

}  // namespace kiv
