// Build-up field descriptions: the calculated result fields of build-up rowsets, the catalogue of
// the designer's forms and the field descriptions of the build-up tables. Their shared types and
// tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/InterfaceDecl.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

KIV_DISTINCT_TYPE(TDesignBuildUpNodeID, double);
KIV_DISTINCT_TYPE(TDesignBuildUpFormID, int32_t);
struct TFieldDescription {
    int32_t FType = 0;
    std::string FName;
    std::string FIdentifier;
    int32_t FSize = 0;
    int32_t FFormat = 0;  // 401 date, 404 time, 504 duration
};
using PFieldDescription = const TFieldDescription*;
using PBpFieldArray = const TFieldDescription*;
using PNodeID = double*;

// The display formats of the descriptions.
inline constexpr int32_t kBpFormatDate = 401;
inline constexpr int32_t kBpFormatTime = 404;
inline constexpr int32_t kBpFormatDuration = 504;

// The result fields of build-up rowsets; the id of a field is its index minus 43, so the ids run
// from -43 to -1.
inline constexpr int32_t kBldupConstFieldCount = 43;
extern const std::array<TFieldDescription, kBldupConstFieldCount> ABldupConstFields;
// The description of a result field id (-43 .. -1); nil for any other id.
PFieldDescription BldupConstField(int32_t id);

// The result field ids in the order of the designer's catalogue.
extern const std::array<int32_t, 34> BuidlupFormFieldList;
// Result field ids detailed by repair kind, by non-interrupting event during a repair, and by
// non-interrupting event.
extern const std::array<int32_t, 4> cfiRepairDetail;
extern const std::array<int32_t, 2> cfiNIRepairDetail;
extern const std::array<int32_t, 6> cfiNIDetail;

// The fields of the build-up tables, in order.
extern const std::array<TFieldDescription, 6> InOutFieldsDesc;
extern const std::array<TFieldDescription, 2> DateDataFieldsDesc;
extern const std::array<TFieldDescription, 13> SrcDataFieldsDesc;
extern const std::array<TFieldDescription, 3> RepairDataFieldsDesc;
extern const std::array<TFieldDescription, 3> StopCauseDataFieldsDesc;
extern const std::array<TFieldDescription, 27> BuildupDataFields;
extern const std::array<TFieldDescription, 5> RepairDetaileFields;
extern const std::array<TFieldDescription, 3> StopDetaileFields;
extern const std::array<TFieldDescription, 7> NotInterruptedDetailFields;
extern const std::array<TFieldDescription, 4> NotInterruptedRepairDetailFields;
extern const std::array<TFieldDescription, 3> ReservDetaileFields;

}  // namespace kiv
