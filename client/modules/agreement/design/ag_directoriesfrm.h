// What the settings designer's record nodes and the agreement component's properties answer for a
// record of a directory table, and the name by which the object inspector finds its editor; the
// directories the agreement tables refer to.
#pragma once

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_types.h"

namespace agreement {

// The directory tables the agreement tables refer to: chosen by the user before the tables are
// created, or created with them. Every table is a node id (0: none), every name field a field id
// of its table.
struct TAgreementTablesDirectories {
    double DocumentsKinds = 0;
    int32_t DocumentKindName = 0;
    double Tokens = 0;
    int32_t RouteNodeTokenName = 0;
    double RouteNodesTypes = 0;
    int32_t RouteNodeTypeName = 0;
    double RouteArcsTypes = 0;
    int32_t RouteArcTypeName = 0;
    double Contragents = 0;
    int32_t ContragentName = 0;
    double LPUs = 0;
    int32_t LPUName = 0;
    // Never chosen: always created with the tables.
    double Operations = 0;
    int32_t OperationName = 0;
};

// A record of a directory table that a property refers to (3 operations).
class IDesignDirectoryRecord : public kiv::IUnknown {
public:
    static constexpr kiv::GUID IID = kiv::MakeGuid("{B10B9587-7959-4A40-B4BE-9934704DDAE5}");
    virtual void SetRecordID(double id) = 0;
    virtual double GetRecordID() = 0;
    // The directory's table and the field whose records are offered.
    virtual void GetFieldPath(kiv::TTableFieldPath& path) = 0;

protected:
    ~IDesignDirectoryRecord() = default;
};

// The type of a property that holds the interface, as the inspector's registrator keys its editors
// (the reflection's type name without its namespace).
inline constexpr const char* kDesignDirectoryRecordType = "IDesignDirectoryRecord*";

}  // namespace agreement
