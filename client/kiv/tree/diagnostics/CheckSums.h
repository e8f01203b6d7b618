// The check sums of a data source or a table as the server computed them, read into the rows of
// the check-sum window, with the window's order of rows and its copy text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kiv {

struct TCheckSum {
    double id = 0;
    std::string title;
    std::string digest;
    bool fixed = false;
    int32_t imageIndex = 0;
};

// The ids of the two rows that stay on top: the whole source and its record count.
inline constexpr double kCheckSumSourceRow = -100, kCheckSumCountRow = -99;

// The rows for the node nodeText (nodeId) of the data source uid: first the whole source (id
// -100) and the record count (id -99), then the entries of content in order. Announced entries
// that never come stay empty rows; an entry beyond them makes room for itself.
std::vector<TCheckSum> ReadCheckSums(const std::string& nodeText, double nodeId, int32_t uid,
                                     const std::vector<uint8_t>& content);

// A table's control sums as its reply reads: the rows are the two fixed ones (still empty) and
// the field rows announced; a field beyond them is dropped with its title and digest. records is
// -1 when the reply gives none. A malformed reply raises the reader's error.
struct TTableCheckSums {
    std::string digest;
    int32_t records = -1;
    std::vector<TCheckSum> rows;
};
TTableCheckSums ReadTableCheckSums(const std::vector<uint8_t>& reply);

// Fills the two fixed rows: the source row titled title with digest, the count row with records.
void SetFixedCheckSumRows(std::vector<TCheckSum>& rows, const std::string& title, const std::string& digest,
                          int32_t records);

// The window's order of two rows by column for an ascending sort: negative when a comes first.
// A fixed row comes first in either direction (the grid inverts the result of a descending
// sort), the source row above the count row.
int CompareCheckSums(const TCheckSum& a, const TCheckSum& b, int column, bool ascending);

// The text of a cell as the window shows it: column 0 the id (none for fixed rows), 1 the title,
// 2 the digest.
std::string CheckSumCellText(const TCheckSum& row, int column);

// The copy text of the given rows (in the order given) and columns [firstCol, lastCol]: cells
// joined by a tab, rows by CR LF.
std::string CheckSumsText(const std::vector<const TCheckSum*>& rows, int firstCol, int lastCol);

}  // namespace kiv
