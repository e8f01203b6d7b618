// The parameters of a parameterised object (a datamodel's root source, a search, a server-side
// table): ordered entries with their description and values, the operations the host's parameter
// interfaces perform on them, and the three tagged forms parameters travel in: the descriptors of
// a node's content, the stored map of values and links, and the request form sent to the server.
//
// Everything read here is outside input (node contents): a malformed stream raises the tag
// reader's exceptions, and the entries read before the failure stay.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/datasources/params/ParamValue.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace adt {
class StringBuilder;
class TaggedReader;
class TaggedWriter;
}  // namespace adt

namespace kivnet {

class Datamodel;
class DataSource;

struct ParamEntry {
    int32_t id = 0;
    int32_t data_type = 0;
    adt::String caption;
    adt::String name;
    bool ignored = false;
    bool hidden = false;
    ParamValueList values;
    // For date-time values: 0 none, 1 year, 2 month, 3 quarter, 5 day.
    int32_t period_kind = 0;
    int32_t format = 0;
    // 0 none, 1 a date-time function, 2 a constant; bind_arg numbers it.
    int32_t bind_kind = 0;
    int32_t bind_arg = 0;
    int32_t store_kind = 0;
    int32_t changes = 0;
    int32_t changes_snapshot = 0;
};

// A link that fills a parameter from a value source: uid -1 the datamodel's own parameters, -2 the
// first source after the root; field -1 the row id.
struct ParamLink {
    int32_t param_id = 0;
    int32_t source_uid = 0;
    int32_t field_id = 0;
    // The user changed the parameter: the link no longer applies.
    bool overridden = false;
    int32_t bind_kind = 0;
    int32_t bind_arg = 0;
};

class ParamLinkList {
public:
    uint32_t Count() const noexcept { return static_cast<uint32_t>(items_.size()); }
    ParamLink& operator[](uint32_t i) { return items_[i]; }
    const ParamLink& operator[](uint32_t i) const { return items_[i]; }
    // A zeroed link.
    ParamLink& Add();
    void RemoveLast() { items_.pop_back(); }
    void Clear() noexcept { items_.clear(); }
    // On the first link of that parameter.
    void MarkOverridden(int32_t paramId) noexcept;

private:
    std::vector<ParamLink> items_;
};

// The period kind a descriptor's format code stands for.
int32_t PeriodKindOfFormat(int32_t format) noexcept;

class ParamList {
public:
    ParamList() = default;
    ParamList(const ParamList& other) { *this = other; }
    ParamList& operator=(const ParamList& other);

    int32_t GetCount() const noexcept { return static_cast<int32_t>(items_.size()); }
    ParamEntry& operator[](uint32_t i) { return items_[i]; }
    const ParamEntry& operator[](uint32_t i) const { return items_[i]; }

    // The texts handed out point into this list's own entries.
    void GetParamInfo(int32_t index, kiv::TParamInfo& info, kiv::IError** error) const noexcept;
    void GetParamValue(int32_t index, int32_t valueIndex, kiv::TParamValue& value, kiv::IError** error) const noexcept;
    void GetParamInfoById(int32_t id, kiv::TParamInfo& info, kiv::IError** error) const noexcept;
    void GetParamValueById(int32_t id, int32_t valueIndex, kiv::TParamValue& value, kiv::IError** error) const noexcept;
    // From the last entry; -1 when absent.
    int32_t IndexOf(int32_t id) const noexcept;
    // Exact and case-sensitive, from the last entry; 0 when none.
    int32_t FindParam(const char* name) const noexcept;
    // From the first entry; nil when absent.
    ParamEntry* FindEntry(int32_t id) noexcept;
    const ParamEntry* FindEntry(int32_t id) const noexcept;

    bool SetNull(int32_t id, kiv::IError** error) noexcept;
    bool SetEmptyValue(int32_t id, bool append, kiv::IError** error) noexcept;
    bool SetInteger(int32_t id, int32_t value, bool append, kiv::IError** error) noexcept;
    bool SetDouble(int32_t id, double value, bool append, kiv::IError** error) noexcept;
    // text is the host's UTF-8.
    bool SetString(int32_t id, const char* text, bool append, kiv::IError** error) noexcept;
    bool SetWideString(int32_t id, const char16_t* text, bool append, kiv::IError** error) noexcept;
    bool SetBinary(int32_t id, const std::vector<uint8_t>& bytes, bool append, kiv::IError** error) noexcept;
    // Period kinds -1 (keeps the present one), 0, 1, 2, 3 and 5.
    bool SetTypedValue(int32_t id, double value, int32_t periodKind, bool append, kiv::IError** error) noexcept;
    bool SetHidden(int32_t id, kiv::IError** error) noexcept;
    bool ClearHidden(int32_t id, kiv::IError** error) noexcept;
    void SetShownByName(const char* name, bool shown) noexcept;

    ParamEntry& AddParam();
    void RemoveLast() { items_.pop_back(); }
    void Clear() noexcept { items_.clear(); }
    // The flags, binding and deep copies of the values of source; target counts a change.
    static void CopyParamValues(ParamEntry& target, const ParamEntry& source);

    // Descriptor elements up to the end of the stream.
    void ReadDescriptors(adt::TaggedReader& reader);
    // Map items up to the end of the stream; the links they carry are appended to links.
    void ReadParamMap(adt::TaggedReader& reader, ParamLinkList& links);
    // Every entry in the request form, then the writer's staged bytes flushed. With log, the
    // parameter texts are appended to it.
    void WriteRequestParams(adt::TaggedWriter& writer, adt::StringBuilder* log) const;
    static void WriteRequestParam(const ParamEntry& entry, adt::TaggedWriter& writer, adt::StringBuilder* log);

    // The links fill the parameters from the datamodel's own parameters and its sources.
    void ResolveLinks(const ParamLinkList& links, Datamodel& datamodel);

    int32_t changes = 0;
    // The uid of the source whose link is being resolved, 0 when none.
    int32_t resolving_source = 0;

private:
    // The common steps of the value setters: the entry for a new value, or nil with the error.
    ParamValue* BeginSet(int32_t id, bool append, kiv::IError** error) noexcept;
    void EndSet(ParamEntry& entry) noexcept;
    template <class Fill>
    bool SetValue(int32_t id, bool append, kiv::IError** error, Fill&& fill) noexcept;

    std::vector<ParamEntry> items_;
};

// The host's value record emptied (its byte array through the host's manager), and filled with
// the parts of a value (texts pointing into it; bytes copied only when there are any).
void ClearHostValue(kiv::TParamValue& value) noexcept;
void FillHostValue(const ParamValue& from, kiv::TParamValue& value) noexcept;
// The rowset's current row with a reference for the caller; when the rowset has no row object,
// the record of rowId is loaded into the source's rows cache first. Nil when there is none.
kiv::IDbRow* TakeCurrentRow(DataSource& source, kiv::IDbRowset& rowset, double rowId);
// One column of a row into the part of the value that the parameter type uses (texts read through
// a 16,384-byte buffer, wide texts through wideUnits units); the row's null answer, or null when
// the getter fails.
void ReadRowColumn(kiv::IDbRow& row, int32_t column, int32_t type, ParamValue& value, int32_t wideUnits);

}  // namespace kivnet
