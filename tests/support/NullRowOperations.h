// The row operations of a stand-in row that only a few of them matter for: each answers as a row
// that cannot give or take the value would (false, NULL, nothing). Base supplies QueryInterface,
// AddRef and Release; a stand-in overrides the operations its test reads.
#pragma once

#include "rtl/intf/net/kivnet_intf.h"

namespace kivtest {

template <class Base>
class NullRowOperations : public Base {
public:
    void GetID(double& id) noexcept override { id = 0; }
    int32_t GetState() noexcept override { return 0; }
    int32_t IndexOfField(int32_t) noexcept override { return -1; }
    bool GetInt(int32_t, int32_t& value, bool& isNull) noexcept override { return Fail(value, isNull); }
    bool SetInt(int32_t, int32_t) noexcept override { return false; }
    bool GetDouble(int32_t, double& value, bool& isNull) noexcept override { return Fail(value, isNull); }
    bool SetDouble(int32_t, double) noexcept override { return false; }
    bool GetString(int32_t, char* buffer, int32_t size, bool& isNull) noexcept override {
        if (buffer && size > 0) buffer[0] = 0;
        isNull = true;
        return false;
    }
    bool GetText(int32_t, std::string& text, bool& isNull) noexcept override { return Fail(text, isNull); }
    bool SetString(int32_t, const char*) noexcept override { return false; }
    bool GetDateTime(int32_t, double& value, bool& isNull) noexcept override { return Fail(value, isNull); }
    bool SetDateTime(int32_t, double) noexcept override { return false; }
    bool GetBlob(int32_t, kiv::IBlobReader** reader, bool& isNull) noexcept override {
        *reader = nullptr;
        isNull = true;
        return false;
    }
    bool SetBlob(int32_t, const void*, int32_t) noexcept override { return false; }
    bool SetNull(int32_t) noexcept override { return false; }
    int32_t GetChangeState() noexcept override { return 0; }
    bool SetValue(int32_t, kiv::IDbRow*, int32_t) noexcept override { return false; }
    void GetMetadata(kiv::IDbRowsetMetadata** metadata) noexcept override { *metadata = nullptr; }
    bool IsNull(int32_t) noexcept override { return true; }
    bool GetVariant(int32_t, kiv::TVariantFieldValue& value) noexcept override {
        value = {};
        return false;
    }
    bool SetVariant(int32_t, const kiv::TVariantFieldValue&) noexcept override { return false; }
    bool Unsupported(int32_t, int32_t, int32_t, int32_t) noexcept override { return false; }
    void GetTableID(double& tableId) noexcept override { tableId = 0; }
    bool GetUnicode(int32_t, char16_t* buffer, int32_t size, bool& isNull) noexcept override {
        if (buffer && size > 0) buffer[0] = 0;
        isNull = true;
        return false;
    }
    bool SetUnicode(int32_t, const char16_t*) noexcept override { return false; }
    bool GetWideString(int32_t, std::u16string& text, bool& isNull) noexcept override { return Fail(text, isNull); }
    int64_t GetValueSize(int32_t, kiv::IError**) noexcept override { return 0; }
    bool GetTextBytes(int32_t, std::vector<uint8_t>& bytes, bool* isNull, kiv::IError**) noexcept override {
        bytes.clear();
        if (isNull) *isNull = true;
        return false;
    }
    bool SetBlobBytes(int32_t, const std::vector<uint8_t>&) noexcept override { return false; }
    bool SetWideString(int32_t, const std::u16string&) noexcept override { return false; }
    void BeginEdit() noexcept override {}
    void EndEdit() noexcept override {}
    bool SetBlobFile(int32_t, const std::vector<uint8_t>&, int64_t) noexcept override { return false; }
    int32_t GetColState(int32_t) noexcept override { return 1; }
    bool GetUploadedBlobFile(int32_t, std::vector<uint8_t>&) noexcept override { return false; }
    bool GetBlobLimited(int32_t, int32_t, kiv::IBlobReader** reader, bool& isNull) noexcept override {
        *reader = nullptr;
        isNull = true;
        return false;
    }
    bool GetBlobBytes(int32_t, std::vector<uint8_t>& bytes, kiv::IError**) noexcept override {
        bytes.clear();
        return false;
    }
    bool GetBlobHeader(int32_t, int32_t, std::vector<uint8_t>& bytes, kiv::IError**) noexcept override {
        bytes.clear();
        return false;
    }
    bool IsPartiallyFilled(const int32_t*, int32_t) noexcept override { return false; }
    bool IsColumnModified(int32_t) noexcept override { return false; }

private:
    template <class T>
    static bool Fail(T& value, bool& isNull) noexcept {
        value = T();
        isNull = true;
        return false;
    }
};

}  // namespace kivtest
