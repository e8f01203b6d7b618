// Values read straight from the server without a datamodel (command 34): the distinct values of
// the field a path ends at, or the values of several fields, under an optional filter. Each read
// is one synchronous request on the caller's thread; the answer is read by a DistinstValueList.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/adt/host/InterfacedObject.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class DataFilter2;

class DataDirect final : public adt::InterfacedObject, public kiv::IDataDirect {
public:
    static constexpr uint32_t kCommand = 34;

    // One reference, the caller's; route: the session's.
    explicit DataDirect(uint32_t route) noexcept : route_(route) { AddRef(); }

    ADT_INTERFACED_IUNKNOWN(adt::InterfacedObject)

    void GetDistinctValues(const kiv::TDataPathStep* path, int32_t steps, kiv::IDataDirectFilter* filter,
                           const double* extra, kiv::IValueList** list, kiv::IError** error) noexcept override;
    void CreateFilter(kiv::IDataDirectFilter** filter) noexcept override;
    void GetDistinctValuesOpt3(const kiv::TDataPathStep* path, int32_t steps, kiv::IDataDirectFilter* filter,
                               const double* extra, kiv::IValueList** list, kiv::IError** error) noexcept override;
    void GetFieldValues(const kiv::TDataFieldPath* fields, int32_t count, kiv::IDataDirectFilter* filter,
                        const double* extra, kiv::IValueList** list, kiv::IError** error) noexcept override;
    void GetFieldValuesOpt3(const kiv::TDataFieldPath* fields, int32_t count, kiv::IDataDirectFilter* filter,
                            const double* extra, kiv::IValueList** list, kiv::IError** error) noexcept override;
    void GetDistinctValuesWithBlock(const kiv::TDataPathStep* path, int32_t steps, const std::vector<uint8_t>& block,
                                    kiv::IDataDirectFilter* filter, const double* extra, kiv::IValueList** list,
                                    kiv::IError** error) noexcept override;
    void PackDistinctValuesRequest(const kiv::TDataPathStep* path, int32_t steps, const std::vector<uint8_t>& block,
                                   kiv::IDataDirectFilter* filter, const double* extra, std::vector<uint8_t>& body,
                                   double* tableId, kiv::IError** error) noexcept override;
    void LoadValueList(const std::vector<uint8_t>& answer, kiv::IValueList** list,
                       kiv::IError** error) noexcept override;

    // The body of a distinct-values read: 1 and 2 per step, 52 (a non-empty block), 15, 9, 8.
    static void WriteDistinctBody(adt::TaggedWriter& writer, const kiv::TDataPathStep* path, int32_t steps,
                                  const uint8_t* block, uint32_t blockSize, DataFilter2* filter, const double* extra,
                                  int32_t option);
    // The body of a field-values read: 11 and 202 (1 and 2 per step) per field with steps, 15, 9, 8.
    static void WriteFieldBody(adt::TaggedWriter& writer, const kiv::TDataFieldPath* fields, int32_t count,
                               DataFilter2* filter, const double* extra, int32_t option);

private:
    // One distinct-values read with its option and block.
    void ReadDistinct(const kiv::TDataPathStep* path, int32_t steps, const uint8_t* block, uint32_t blockSize,
                      kiv::IDataDirectFilter* filter, const double* extra, int32_t option, kiv::IValueList** list,
                      kiv::IError** error) noexcept;
    void ReadFields(const kiv::TDataFieldPath* fields, int32_t count, kiv::IDataDirectFilter* filter,
                    const double* extra, int32_t option, kiv::IValueList** list, kiv::IError** error) noexcept;

    uint32_t route_;
};

}  // namespace kivnet
