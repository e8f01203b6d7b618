// Request 18: the node a batch run names by its identifier (its script name), as the asking user
// may see it.
#pragma once

#include <cstdint>
#include <string_view>

#include "agent/TreeStore.h"

namespace kva {

class RequestContext;

// The id of the first node (parents before children) outside the trash whose identifier is
// identifier (Windows-1251 bytes, compared case-insensitively in ASCII and Cyrillic, as the name
// search compares names) and which who may see; 0 when there is none.
int64_t NodeByIdentifier(TreeStore& tree, const Principal& who, std::string_view identifier);

// 18: body 13 the identifier; one part {1: double the id or 0}, then the end.
void FindNodeByIdentifier(RequestContext& request);

}  // namespace kva
