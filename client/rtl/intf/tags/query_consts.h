// Query nodes: their shared types. Declarations only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

// The kinds of query nodes, queries, joins and results. Values follow position, from qnkError at 0
// to qnkSubjectSource at 9, so inserting or reordering an enumerator renumbers those after it.
enum TQueryNodeKind : int32_t {
    qnkError,
    qnkRoot,
    qnkUnionRoot,
    qnkFolder,
    qnkSubjectFolder,
    qnkTable,
    qnkQuery,
    qnkSearch,
    qnkDirectory,
    qnkSubjectSource
};
enum TQueryKind : int32_t { queryKindSimple, queryKindAdvanced, queryKindSQL, queryKindProxy, queryKindStoredProc };
enum TQueryNodeJoinType : int32_t { qnjtInner, qnjtLeftOuter };
enum TQueryResultKind : int32_t { qrkDeafult, qrkEditable, qrkVirtual };

}  // namespace kiv
