/*
 * Maps numeric command codes to names through a constant table searched linearly. CommandName
 * answers null for a code missing from the table, and AppendCommandName turns that null into the
 * number itself, so a text always gets something printable.
 */
#include "kivnet/requests/CommandNames.h"

#include <cstddef>

#include "kivnet/adt/core/StringBuilder.h"

namespace kivnet {
namespace {

struct CommandNameEntry {
    uint32_t code;
    const char* name;
};

// Codes have gaps (9, 19 and 22 among them), so the code can't serve as an index and is stored
// beside its name.
constexpr CommandNameEntry kNames[] = {
    {1, "rqGetNodeInfo"},
    {2, "rqAddNode"},
    {3, "rqDeleteNode"},
    {4, "rqModifyNode"},
    {5, "rqGetNodeChildrenInfo"},
    {6, "rqCopyNode"},
    {7, "rqEmptyTrash"},
    {8, "rqRestoreNode"},
    {10, "rqGetNodeContent"},
    {11, "rqSetNodeContent"},
    {12, "rqCollectGarbage"},
    {13, "rqGetTranslatedNodeContent"},
    {14, "rqGetActualConstantsForUser"},
    {15, "rqGetInheritedConstantsForUser"},
    {16, "rqGetNodesDependency"},
    {17, "rqInvokeNodeMethod"},
    {18, "rqGetFindNodeByIdent"},
    {20, "rqTestDatabaseConnection"},
    {21, "rqGetDatabaseProps"},
    {23, "rqCheckSystemTables"},
    {24, "rqCreatePersonalSession"},
    {25, "rqClosePersonalSession"},
    {26, "rqDropTable"},
    {27, "rqDescribePhysicalTable"},
    {28, "rqExecuteStoredProcedure"},
    {30, "rqGetRecordContent"},
    {31, "rqGetTableRecordsRef"},
    {32, "rqCommitRecords"},
    {33, "rqGetBlobData"},
    {34, "rqGetDistinctValues"},
    {35, "rqCheckDeleteRow"},
    {45, "rqLinksLookupRight"},
    {46, "rqLinksLookupLeft"},
    {47, "rqMultiLinksLookupLeft"},
    {50, "rqStartTransaction"},
    {51, "rqCommitTransaction"},
    {52, "rqRollbackTransaction"},
    {66, "rqDownloadNode"},
    {67, "rqUploadNode"},
    {68, "rqGetPacketNodesInfo"},
    {69, "rqDownloadClient"},
};
// Breaks the build when an entry is added or lost without the count being changed too.
static_assert(sizeof kNames / sizeof kNames[0] == 41);

}  // namespace

// The loop tests i before lowering it, so the body sees 40 down to 0 and the unsigned index never
// wraps inside it. The names are literals, so the pointer stays good for the life of the process.
const char* CommandName(uint32_t code) noexcept {
    // Searched from the last entry: the later codes are the frequent ones.
    for (size_t i = sizeof kNames / sizeof kNames[0]; i-- > 0;)
        if (kNames[i].code == code) return kNames[i].name;
    return nullptr;
}

void AppendCommandName(adt::StringBuilder& out, uint32_t code) {
    if (const char* name = CommandName(code))
        out.Append(name);
    else
        out.AppendUnsigned(code);
}

}  // namespace kivnet
