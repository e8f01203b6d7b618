// The one row of a datamodel's parameter rowset: every parameter of the root source is a column,
// its value the parameter's first value. Reading converts that value to the type asked for;
// writing goes through the root's IParamList, so that a change is announced to the sources that
// consume the parameter. The row's id is the parameter list's change counter, so it changes with
// every parameter change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

class ParamList;
struct ParamEntry;
class ParamMetadata;
class ParamValue;
class RootDataSource;

class ParamRow final : public kiv::IDbRow {
public:
    // One reference; a reference to the metadata is taken.
    ParamRow(RootDataSource& owner, ParamMetadata& metadata) noexcept;
    ParamRow(const ParamRow&) = delete;
    ParamRow& operator=(const ParamRow&) = delete;

    // No interface beyond the row itself is answered.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;
    // A reference the host holds keeps the owner (and so the datamodel and the parameters the row
    // reads) alive as well; the first reference is the rowset's.
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;

    void GetID(double& id) noexcept override;
    int32_t GetState() noexcept override { return 2; }
    int32_t IndexOfField(int32_t fieldId) noexcept override;
    bool GetInt(int32_t index, int32_t& value, bool& isNull) noexcept override;
    // Nothing is done (false) when the parameter already holds exactly that one value.
    bool SetInt(int32_t index, int32_t value) noexcept override;
    bool GetDouble(int32_t index, double& value, bool& isNull) noexcept override;
    bool SetDouble(int32_t index, double value) noexcept override;
    // Floating values with up to 20 significant digits; every text cut to the buffer, a compact
    // text never inside a UTF-8 sequence.
    bool GetString(int32_t index, char* buffer, int32_t size, bool& isNull) noexcept override;
    bool GetText(int32_t index, std::string& text, bool& isNull) noexcept override;
    bool SetString(int32_t index, const char* text) noexcept override;
    bool GetDateTime(int32_t index, double& value, bool& isNull) noexcept override;
    // Keeps the parameter's period kind.
    bool SetDateTime(int32_t index, double value) noexcept override;
    // A reader over a copy of a binary parameter's bytes.
    bool GetBlob(int32_t index, kiv::IBlobReader** reader, bool& isNull) noexcept override;
    bool SetBlob(int32_t index, const void* data, int32_t length) noexcept override;
    // False when the parameter has no values (and is not ignored) or one null value already.
    bool SetNull(int32_t index) noexcept override;
    int32_t GetChangeState() noexcept override { return 0; }
    // From another parameter row: the whole parameter with its binding; else by this column's type.
    bool SetValue(int32_t index, kiv::IDbRow* source, int32_t sourceIndex) noexcept override;
    void GetMetadata(kiv::IDbRowsetMetadata** metadata) noexcept override;
    bool IsNull(int32_t index) noexcept override;
    bool GetVariant(int32_t, kiv::TVariantFieldValue&) noexcept override { return false; }
    bool SetVariant(int32_t, const kiv::TVariantFieldValue&) noexcept override { return false; }
    bool Unsupported(int32_t, int32_t, int32_t, int32_t) noexcept override { return false; }
    void GetTableID(double& tableId) noexcept override { tableId = 0; }
    bool GetUnicode(int32_t index, char16_t* buffer, int32_t size, bool& isNull) noexcept override;
    bool SetUnicode(int32_t index, const char16_t* text) noexcept override;
    bool GetWideString(int32_t index, std::u16string& text, bool& isNull) noexcept override;
    int64_t GetValueSize(int32_t index, kiv::IError** error) noexcept override;
    bool GetTextBytes(int32_t index, std::vector<uint8_t>& bytes, bool* isNull, kiv::IError** error) noexcept override;
    bool SetBlobBytes(int32_t index, const std::vector<uint8_t>& bytes) noexcept override;
    bool SetWideString(int32_t index, const std::u16string& text) noexcept override;
    void BeginEdit() noexcept override {}
    void EndEdit() noexcept override {}
    bool SetBlobFile(int32_t, const std::vector<uint8_t>&, int64_t) noexcept override { return false; }
    int32_t GetColState(int32_t index) noexcept override { return IsNull(index) ? 1 : 2; }
    bool GetUploadedBlobFile(int32_t, std::vector<uint8_t>&) noexcept override { return false; }
    bool GetBlobLimited(int32_t index, int32_t limit, kiv::IBlobReader** reader, bool& isNull) noexcept override;
    bool GetBlobBytes(int32_t, std::vector<uint8_t>&, kiv::IError**) noexcept override { return false; }
    bool GetBlobHeader(int32_t index, int32_t limit, std::vector<uint8_t>& bytes,
                       kiv::IError** error) noexcept override;
    bool IsPartiallyFilled(const int32_t* indexes, int32_t count) noexcept override;
    bool IsColumnModified(int32_t) noexcept override { return true; }

    // The parameter of a column, nil beyond the list.
    const ParamEntry* Column(int32_t index) const noexcept;

private:
    ~ParamRow();

    // The column's first value, nil when it has none or it is null.
    const ParamValue* ValueOf(int32_t index) const noexcept;
    // The column's one value when it has exactly one that is not null.
    const ParamValue* SoleValue(int32_t index) const noexcept;
    // The parameter's id for a setter, 0 beyond the list.
    int32_t IdOf(int32_t index) const noexcept;
    // A setter's answer: its own, false when an error came back (the error released).
    static bool Succeeded(bool done, kiv::IError* error) noexcept;
    // The number setters' shortcut: a sole value read back (by read) equal to the new one changes
    // and announces nothing; otherwise write(id, error) sets it.
    template <class T, class Read, class Write>
    bool SetUnlessEqual(int32_t index, T value, Read read, Write write) noexcept;
    // The number texts of the getters.
    bool NumberText(const ParamValue& value, int32_t type, std::string& text) const;
    // The text getters' one reading of a value: a number's text, a narrow text, a wide text in
    // the 8-bit code page and, with binary, a binary value's bytes; empty for other types and for
    // a null value (isNull). text may point into held. False for an unknown column or a failed
    // conversion.
    bool ValueText(int32_t index, bool binary, bool& isNull, std::string& held, std::string_view& text) const noexcept;

    int32_t count_ = 1;
    RootDataSource& owner_;
    ParamList& params_;
    kiv::IParamList& setters_;
    ParamMetadata& metadata_;
};

}  // namespace kivnet
