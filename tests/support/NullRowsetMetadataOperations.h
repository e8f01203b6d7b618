// The operations of a stand-in rowset metadata of which only a few matter: each answers as the
// metadata of a table without fields would (0, empty, -1 for a field's index). Base supplies
// QueryInterface, AddRef and Release; a stand-in overrides the operations its test reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/net/kivnet_intf.h"

namespace kivtest {

template <class Base>
class NullRowsetMetadataOperations : public Base {
public:
    void GetContentInfo(int32_t& changeNo, int32_t& contentSize) noexcept override { changeNo = contentSize = 0; }
    int32_t GetFieldCount() noexcept override { return 0; }
    void GetFieldID(int32_t, int32_t& id) noexcept override { id = 0; }
    int32_t GetFieldType(int32_t) noexcept override { return 0; }
    int32_t GetFieldSize(int32_t) noexcept override { return 0; }
    void GetFieldCode(int32_t, std::string& code) noexcept override { code.clear(); }
    int32_t GetFieldMaxLength(int32_t) noexcept override { return 0; }
    void GetFieldName(int32_t, std::string& name) noexcept override { name.clear(); }
    void IndexOfFieldID(int32_t, int32_t& index) noexcept override { index = -1; }
    void GetFieldCaption(int32_t, std::string& caption) noexcept override { caption.clear(); }
    int32_t GetFieldFlags(int32_t) noexcept override { return 0; }
    int32_t GetFieldCalcKind(int32_t) noexcept override { return 0; }
    void GetReferenceTableID(int32_t, double& tableId) noexcept override { tableId = 0; }
    int32_t GetFieldFormatID(int32_t) noexcept override { return 0; }
    void GetTableTitle(std::string& title) noexcept override { title.clear(); }
    void GetFieldExtraData(int32_t, std::vector<uint8_t>& data) noexcept override { data.clear(); }
    int32_t GetVariantFieldByKey(int32_t, double) noexcept override { return 0; }
    void GetReferenceInfo(int32_t, kiv::TReferenceInfo& info) noexcept override { info = {}; }
    int32_t FindVariantValueField(int32_t, int32_t, double) noexcept override { return 0; }
    void GetTableID(double& tableId) noexcept override { tableId = 0; }
    int32_t GetKind() noexcept override { return 0; }
    void GetTableName(std::string& name) noexcept override { name.clear(); }
    int32_t GetStampKind(int32_t) noexcept override { return 0; }
    int32_t GetStampFieldID(int32_t) noexcept override { return 0; }
    bool GetConstraints(int32_t, kiv::TConstraints& constraints) noexcept override {
        constraints = {};
        return false;
    }
    void GetTableExtraData(std::vector<uint8_t>& data) noexcept override { data.clear(); }
    int32_t GetAutoValueKind(int32_t) noexcept override { return 0; }
    int32_t GetFieldScale(int32_t) noexcept override { return 0; }
    void GetFieldData(int32_t, std::vector<uint8_t>& data) noexcept override { data.clear(); }
    int32_t GetFieldOption(int32_t) noexcept override { return 0; }
    uint8_t HasFieldExtraValue(int32_t) noexcept override { return 0; }
    void GetFieldExtraNumber(int32_t, double& number) noexcept override { number = 0; }
    void GetFieldExtraText(int32_t, std::u16string& text) noexcept override { text.clear(); }
    uint8_t HasClientCalculations() noexcept override { return 0; }
};

}  // namespace kivtest
