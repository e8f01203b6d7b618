// The catalogue of the objects that client-side scripts reach: the debugging library and the decimal
// object, which server-side scripts share.
#pragma once

#include "rtl/intf/ComBase.h"
#include "rtl/intf/design/reflection_intf.h"

namespace kiv {

// The global objects of client-side scripts: "Debug", then the method "Decimal".
void AddCommonClientSideJSReflectors(IReflectionConsumer* Consumer);

ComPtr<IReflectionProvider> DebugReflector();  // "ScriptLibrary"
void DebugReflection(IReflectionConsumer* Consumer);

}  // namespace kiv
