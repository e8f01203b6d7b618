// The script values that cross between the host and the script engine library. They lie below
// the runtime library's contracts so that the records of the declaration units (events, launch
// descriptions) can hold them; velmora_intf declares the engine's other interfaces. Header-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/ComBase.h"

namespace kiv {

class IScriptArray;

// The kinds of script values the host exchanges.
enum TJavaScriptVarKind : int32_t {
    jvkEmpty = 0,
    jvkInteger = 1,
    jvkDouble = 2,
    jvkString = 3,
    jvkObject = 4,
    jvkBoolean = 5,   // in int_value
    jvkDateTime = 7,  // in double_value, days since 1899-12-30
    jvkArray = 9,
    jvkTaggedObject = 10,  // a script object as the tagged bytes of tagged_jso
};

struct TJavaScriptVar {
    int32_t var_type = jvkEmpty;
    int32_t int_value = 0;
    double double_value = 0;
    std::string string_value;
    // A host object (answering IPropertyResolver), or the engine's IScriptObject / IScriptFunction.
    ComPtr<IUnknown> object_value;
    ComPtr<IScriptArray> array_value;
    std::vector<uint8_t> tagged_jso;
};
using PJavaScriptVar = TJavaScriptVar*;
using TJavaScriptVars = std::vector<TJavaScriptVar>;

// The engine's own object behind one of its interfaces.
class IScriptInternal : public IUnknown {
public:
    virtual void* GetInternal() noexcept = 0;

protected:
    ~IScriptInternal() = default;
};

// A script array; indexes from 0.
class IScriptArray : public IScriptInternal {
public:
    virtual int32_t GetLength() noexcept = 0;                                      // 1
    virtual void SetLength(int32_t length) noexcept = 0;                           // 2
    virtual int32_t GetType(int32_t index) noexcept = 0;                           // 3: as IArguments::GetType
    virtual int32_t GetInteger(int32_t index) noexcept = 0;                        // 4
    virtual double GetDouble(int32_t index) noexcept = 0;                          // 5
    virtual void GetString(int32_t index, std::string& out) noexcept = 0;          // 6
    virtual int32_t GetBoolean(int32_t index) noexcept = 0;                        // 7
    virtual double GetDateTime(int32_t index) noexcept = 0;                        // 8
    virtual HRESULT GetObject(int32_t index, IUnknown** out) noexcept = 0;         // 9
    virtual HRESULT GetArray(int32_t index, IScriptArray** out) noexcept = 0;      // 10
    virtual void GetVar(int32_t index, TJavaScriptVar& out) noexcept = 0;          // 11
    virtual void SetVar(int32_t index, const TJavaScriptVar& value) noexcept = 0;  // 12

protected:
    ~IScriptArray() = default;
};

}  // namespace kiv
