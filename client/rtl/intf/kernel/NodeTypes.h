// The numbers of the metadata tree's node types, one table for the server (kva), the client and
// the metabase module's ini files: a node's type decides which module shows it and what its
// content holds.
#pragma once

#include <cstdint>

namespace kiv::nodetype {

inline constexpr int32_t kFolder = 0;
inline constexpr int32_t kTrash = 1;
inline constexpr int32_t kLink = 2;
inline constexpr int32_t kUser = 3;
inline constexpr int32_t kGroup = 4;
inline constexpr int32_t kDeleted = 5;  // the type whose commands a node in the trash offers
inline constexpr int32_t kDatabase = 10;
inline constexpr int32_t kForm = 11;
inline constexpr int32_t kTable = 12;  // its content is the table's metadata
inline constexpr int32_t kReport = 15;
inline constexpr int32_t kConfiguration = 16;
inline constexpr int32_t kBuildUp = 17;  // the settings of an operating-time calculation
inline constexpr int32_t kPicture = 18;  // its content is an image's bytes as given
inline constexpr int32_t kSearch = 19;   // a table and the conditions of its rows
inline constexpr int32_t kModule = 24;
inline constexpr int32_t kAgreement = 41;  // an agreement's settings: its tables, fields and constants
inline constexpr int32_t kDocument = 42;             // its content is a stored document, kept as given
inline constexpr int32_t kExternalApplication = 44;  // a program of this computer the node starts
inline constexpr int32_t kCalcModule = 47;
// Rows the server computes: a calculated table and a query hold the SQL of their rows.
inline constexpr int32_t kCalculatedTable = 48;
inline constexpr int32_t kQuery = 49;
inline constexpr int32_t kStyleLibrary = 50;  // the text and paragraph styles documents bind to
inline constexpr int32_t kRole = 57;
inline constexpr int32_t kIconCollection = 58;

}  // namespace kiv::nodetype
