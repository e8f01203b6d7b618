/*
 * Static tables describe the client-side script globals, and ListReflectionTable passes their
 * entries to the consumer. The Debug global refers to DebugReflector, which wraps DebugReflection
 * as a provider, so the entries of kDebug are listed through that provider.
 */
#include "rtl/script/ClientSideJSReflectors.h"

#include "rtl/core/objects/Reflector.h"
#include "rtl/script/ReflectionTable.h"
#include "rtl/script/ServerSideJSReflectors.h"

namespace kiv {
namespace {

const TReflectionEntry kDebug[] = {
    MethodEntry("exceptionToString", "exception: Object", "String"),
};

const TReflectionEntry kClientSideGlobals[] = {
    ObjectPropertyEntry("Debug", DebugReflector),
    ObjectMethodEntry("Decimal", "", DecimalReflector),
};

}  // namespace

void AddCommonClientSideJSReflectors(IReflectionConsumer* Consumer) {
    ListReflectionTable(kClientSideGlobals, Consumer);
}

void DebugReflection(IReflectionConsumer* Consumer) { ListReflectionTable(kDebug, Consumer); }
ComPtr<IReflectionProvider> DebugReflector() { return Reflector("ScriptLibrary", DebugReflection); }

}  // namespace kiv
