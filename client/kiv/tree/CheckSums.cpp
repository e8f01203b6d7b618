/*
 * Turns the tagged check-sum data of a data source into display rows. Two rows are set aside at
 * the front for the whole source and the record count, and the entries follow in the order they
 * arrive. Title, digest and count may come anywhere in the data, so the two front rows are filled
 * after the loop.
 */
#include "kiv/tree/CheckSums.h"

#include <cstdio>

#include "rtl/tools/StringConversions.h"
#include "rtl/tools/TaggedIO.h"

namespace kiv {

std::vector<TCheckSum> ReadCheckSums(const std::string& nodeText, double nodeId, int32_t uid,
                                     const std::vector<uint8_t>& content) {
    char id[64];
    std::snprintf(id, sizeof id, "%.0f", nodeId);
    const std::string suffix = " [" + std::to_string(uid) + ", " + id + "]";
    std::string title = nodeText + suffix;
    std::string digest;
    int32_t records = -1;
    std::vector<TCheckSum> rows(2);
    size_t used = 2;     // rows in use; an announcement makes room beyond them
    size_t current = 0;  // the row of the current entry; 0 before the first
    TMemoryTaggedReader reader(content.data(), content.size());
    while (TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case 8: title = AnsiToString(reader.GetAnsi()) + suffix; break;
            case 1: digest = AnsiToString(reader.GetAnsi()); break;
            case 6: records = reader.GetInt(); break;
            // With 3 entries announced, rows grows from 2 to 5 and the first tag 5 fills row 2. A
            // count of zero or less is ignored.
            case 2: {
                const int32_t more = reader.GetInt();
                if (more > 0) rows.resize(rows.size() + static_cast<size_t>(more));
                break;
            }
            case 5:
                // Entries beyond the announced number extend the list one by one.
                if (used == rows.size()) rows.emplace_back();
                current = used++;
                rows[current].id = reader.GetInt();
                rows[current].fixed = false;
                break;
            case 3:
                // Row 0 doubles as "no entry yet", so a title before the first tag 5 is passed
                // over.
                if (current)
                    rows[current].title = AnsiToString(reader.GetAnsi());
                else
                    reader.Skip();
                break;
            case 4:
                if (current)
                    rows[current].digest = AnsiToString(reader.GetAnsi());
                else
                    reader.Skip();
                break;
            default: reader.Skip();
        }
    }
    // Without a tag 6 the count row shows -1.
    rows[0] = {-100, title, digest, true, 6};
    rows[1] = {-99, "Количество записей: " + std::to_string(records), {}, true, 0};
    return rows;
}

}  // namespace kiv
