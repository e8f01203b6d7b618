// The base of the script libraries through which client scripts reach the system's objects, the
// base of script-visible objects, named integer constants and the script call stack written into
// the request log.
#pragma once

#include <QObject>
#include <cstdint>
#include <string>

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/design/reflection_intf.h"
#include "rtl/intf/script/script_intf.h"
#include "rtl/script/velmora_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

// A library lives by its interface references: the last release frees it. It has no owner.
class TScriptLibrary : public QObject, public TImplements<TInterfacedObject, IReflectionProvider, IScriptLibrary> {
    Q_OBJECT
public:
    explicit TScriptLibrary(IKivoraKernel* AKernel);

    // The class name of the library object, without its namespace.
    void GetName(std::string& Name) override;
    // The base describes no members.
    void GetFields(IReflectionConsumer*) override {}
    ComPtr<IUnknown> GetRootObject() noexcept override;

    IKivoraKernel* Kernel() const { return _kernel.Get(); }
    // Adds text and the calling script's call stack to the session's request log as one trace
    // label; nothing without arguments.
    void writeCallstackToRql(IArguments* arguments, const std::string& text);

protected:
    ~TScriptLibrary() override;

private:
    ComPtr<IKivoraKernel> _kernel;
};

// A script-visible object: the base knows no names and keeps every value as it is.
class TGenericScriptObject : public TImplements<TInterfacedObject, IPropertyResolver> {
public:
    void ResolveProp(const char16_t*, TResovleInfo&) noexcept override {}
    void GetPropValue(int32_t, TJavaScriptVar&) noexcept override {}
    void SetPropValue(int32_t, const TJavaScriptVar&) noexcept override {}
};

struct TIntegerConst {
    const char16_t* name;
    int32_t value;
};

// The first of table[0..high] named exactly name: info becomes the constant integer (kind 2,
// const_int) and the answer is true. high -1 answers false without reading the table.
bool ResolveIntegerConst(const TIntegerConst* table, int32_t high, const char16_t* name, TResovleInfo& info);

// The call stack of the script that made this call, as the engine reports it; empty when it
// cannot tell.
std::string ScriptCallStack(IArguments* arguments);

}  // namespace kiv
