// Table nodes: the types with which their stored content is read and written. Declarations only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

struct TTypeVisualPresentation {
    int32_t FieldType = 0;
    std::string Caption;
    int32_t ImageIndex = 0;
};
enum TBlobSubType : int32_t { bstText, bstImage, bstObject, bstScheme, bstReport, bstDocument };
enum TPostgreSQLReview : int32_t { pgsrDefault, pgsrTSVector };
enum TBlobRawType : int32_t { brtBinary, brtText };
enum TFloatRawType : int32_t { frtNumber, frtRecordID };
enum TFieldValueGeneratorType : int32_t {
    fvgtNone,
    fvgtMaxValue,
    fvgtSequence,
    fvgtTimestamp,
    fvgtUser,
    fvgtStoredProc,
    fvgtComputerName,
    fvgtWindowsUserName,
    fvgtComputerIP,
    fvgtSession,
    fvgtEffectiveUser,
    fvgtBlobSize
};
enum TTableAuditType : int32_t { tatNone, tatActions, tatActionsAndData };
enum TPrimeKeyType : int32_t { pktDouble, pktString };
enum TInvokeFieldChange : int32_t { ifcDefault, ifcAll };

// The name of a data type code; empty for a code without one.
std::string DataTypeToString(int32_t code);

}  // namespace kiv
