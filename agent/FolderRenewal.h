// Request 110: a folder of the client's installation renewed from kva's renewals folder
// (--renewals DIR): DIR/NAME/version.no holds kva's version of the folder NAME ("3.1.15"; text
// before the first digit is skipped), DIR/NAME.zip its content. The names come from kva's own
// folder: a requested name is only looked up there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kva {

class RequestContext;

// The numbers of a version text, as the client reads its version.no: skip to the first digit,
// then whole numbers separated by full stops, up to the first part that is none.
std::vector<int32_t> ParseFolderVersion(const std::string& text);
// Whether ours is newer than theirs, number by number (a missing number counts 0).
bool NewerVersion(const std::vector<int32_t>& ours, const std::vector<int32_t>& theirs);
// Whether a requested folder name may be looked up: not empty, no "/", "\", ".." or NUL, not ".".
bool RenewableName(const std::string& name);

// 110: body 1 the folder name (Windows-1251), 2 i32 per version number; the archive in parts
// when kva's version is newer, else an empty reply.
void RenewFolder(RequestContext& request);

}  // namespace kva
