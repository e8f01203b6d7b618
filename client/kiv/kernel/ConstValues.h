// One global constant: its descriptor, its value (or list of values), the conversions of that value
// to each type asked for, and the script object through which scripts read and change it. A script
// change stays in this client (the library sends changed constants inside its resolved block) until
// it is restored or the constants are loaded again.
//
// A constant's operations take the guard it was made with: the library that owns the constant
// writes its resolved block on the network library's sending thread while scripts change
// constants on the GUI thread.
#pragma once

#include <QVariant>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/script/velmora_intf.h"

namespace kiv {

class TTaggedWriter;

// One value of a constant. The 8-byte slot is read as v_int (its low four bytes) or as v_float,
// by the type that decides.
struct TConstValue {
    bool is_null = false;
    bool is_ignore = false;
    bool is_function = false;
    std::string v_str;
    int32_t data_type = 0;
    uint64_t slot = 0;

    int32_t v_int() const noexcept {
        int32_t v;
        std::memcpy(&v, &slot, sizeof v);
        return v;
    }
    double v_float() const noexcept {
        double v;
        std::memcpy(&v, &slot, sizeof v);
        return v;
    }
    void set_int(int32_t v) noexcept {
        slot = 0;
        std::memcpy(&slot, &v, sizeof v);
    }
    void set_float(double v) noexcept { std::memcpy(&slot, &v, sizeof v); }
    friend bool operator==(const TConstValue&, const TConstValue&) = default;
};
using TConstValueDynArray = std::vector<TConstValue>;

using TConstGuard = std::shared_ptr<std::recursive_mutex>;

// The run-time kinds of a script argument as __AddValue tells them apart.
struct TConstArgument {
    int32_t kind = jvkEmpty;  // TJavaScriptVarKind; jvkEmpty is undefined
    int32_t int_value = 0;
    double double_value = 0;
    std::string string_value;
    bool object_is_null = true;  // for jvkObject
};

class TConst : public TJsGcObject {
public:
    // Everything but the two flags starts zero: not null, type 0.
    TConst(bool isVirtual, bool isReadonly, TConstGuard guard = std::make_shared<std::recursive_mutex>());

    TConstDescriptor desc;
    TConstValue value;
    TConstValueDynArray multiValues;
    bool scriptModified = false;
    bool isVirtual = false;
    bool isReadonly = false;
    bool originalAssigned = false;
    TConstValue originalValue;
    TConstValueDynArray originalMultiValues;

    const TConstGuard& Guard() const noexcept { return guard_; }
    void GetState(TConstState& state) const;

    // Script reads.
    double AsNumber() const;
    bool AsBoolean() const;
    std::string AsString() const;
    double AsDateValue() const;
    double AsDate() const { return AsDateValue(); }
    TJavaScriptVar Value() const;

    // Script writes: each raises the modification message on a read-only constant; AsString
    // raises EConvertError for a text that is no number where the type wants one.
    void SetAsNumber(double v);
    void SetAsBoolean(bool v);
    void SetAsString(const std::string& v);
    void SetAsDateValue(double v);
    void SetAsDate(double v) { SetAsDateValue(v); }
    void SetValue(const TJavaScriptVar& v);
    void Clear();
    void SetIgnore();
    void AddValue(const std::vector<TConstArgument>& args);
    void Restore();

    // The library's reads (IGlobalConsts).
    int32_t LibInt() const;
    double LibDouble() const;
    std::string LibString() const;
    QVariant LibValue() const;

    // The value items of the resolved block: one, or one per element of a list.
    void WriteValueItems(TTaggedWriter& w) const;

protected:
    ~TConst() override = default;
    const std::vector<TPublishedMethod>& PublishedMethods() const override;
    void ResolveOwnProp(const std::string& name, TResovleInfo& info) override;
    void GetOwnPropValue(int32_t index, TJavaScriptVar& value) override;
    void SetOwnPropValue(int32_t index, const TJavaScriptVar& value) override;

private:
    void CheckModification();
    // Stores v as the new single value; marks the constant changed when it differs.
    void Store(const TConstValue& v);
    void ResetState();
    // Each setter: false when it does not apply to the defined type.
    bool ApplyNumber(double v);
    bool ApplyBoolean(bool v);
    bool ApplyString(const std::string& v);
    bool ApplyDate(double v);
    TConstValue Fresh() const;

    TConstGuard guard_;
};

// The current user's groups, refreshed from the server by the library at most every 10 seconds.
class TCurrentUserGroupConst final : public TConst {
public:
    using TConst::TConst;
    bool updated = false;     // lastUpdate holds a tick count
    uint32_t lastUpdate = 0;  // tick count of the last refresh
    bool oldRequest = false;  // the groups come by the older request

protected:
    ~TCurrentUserGroupConst() override = default;
};

// Now as a local date-time (days since 1899-12-30).
double LocalNowDateTime();

}  // namespace kiv
