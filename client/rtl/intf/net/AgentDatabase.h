// The files of local databases: what the embedded local agent (kva) serves is a file in the folder
// of local databases ("database.dir") named by the database and this suffix. The library's launcher
// makes the file name from a database name, the login dialog lists the names of the files there,
// and kva names the database it serves the same way.
#pragma once

#include <string_view>

namespace kiv {

inline constexpr std::string_view kAgentDatabaseSuffix = ".kva.db";

// The database name of a file name (the name without the suffix); empty when the file name does not
// end with the suffix or holds nothing before it.
constexpr std::string_view AgentDatabaseName(std::string_view fileName) noexcept {
    if (fileName.size() <= kAgentDatabaseSuffix.size() || !fileName.ends_with(kAgentDatabaseSuffix)) return {};
    return fileName.substr(0, fileName.size() - kAgentDatabaseSuffix.size());
}

}  // namespace kiv
