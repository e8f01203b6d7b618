/*
 * Pins the binary contract between the host and the script engine: interface identities and
 * operation counts, the slots of the error interface, and the layout and codes of the shared
 * records. Nothing here runs a script. The checks work on the declarations and on one fake error
 * object, so a reordered or inserted member fails here.
 */
#include <gtest/gtest.h>

#include "../intf/InterfaceTable.h"
#include "rtl/script/velmora_intf.h"

namespace kiv {
namespace {

using test::Row;

// The engine's interfaces stand in their slot order with their identities; the engine library
// and the host agree on them by these declarations alone.
TEST(ScriptInterfaces, EveryInterfaceHasItsIdentityAndOperationCount) {
    // A row names an interface, its parent and its count of operations. Adding one to
    // IScriptInternal would also shift the slots of those derived from it, such as IArguments and
    // IScriptContext, because a parent's slots come first.
    test::ExpectRows({
        Row<IScriptInternal, IUnknown>("IScriptInternal", 1, nullptr, 1),
        Row<IScriptRuntime, IScriptInternal>("IScriptRuntime", 15, "{4084B0BC-17BE-4BE1-8884-39C42F423F83}", 15),
        Row<IDebuggerStateListener, IUnknown>("IDebuggerStateListener", 1, "{6269DD3A-EB7C-4408-89B1-C6E50218A640}", 1),
        Row<IRemoteDebugger, IUnknown>("IRemoteDebugger", 8, "{E4965353-B217-40C3-86E4-660D6BCE7BC0}", 0),
        Row<IScriptContext, IScriptInternal>("IScriptContext", 8, nullptr, 8),
        Row<IHostTypeManager, IUnknown>("IHostTypeManager", 41, nullptr, 0),
        Row<IArguments, IScriptInternal>("IArguments", 25, nullptr, 25),
        Row<IScriptArray, IScriptInternal>("IScriptArray", 12, nullptr, 12),
        Row<IScriptObject, IScriptInternal>("IScriptObject", 4, nullptr, 4),
        Row<IScriptFunction, IScriptInternal>("IScriptFunction", 1, nullptr, 1),
        Row<IScriptError, IUnknown>("IScriptError", 10, nullptr, 10),
        Row<IPropertyResolver, IUnknown>("IPropertyResolver", 3, "{B21A7C87-FDB9-4523-BC6B-C5780968C141}", 3),
        Row<IPropertyEnum, IUnknown>("IPropertyEnum", 2, "{B47322AA-2894-4F1E-9F25-C3A56E2DE7F7}", 2),
        Row<IJsGcObject, IUnknown>("IJsGcObject", 1, nullptr, 1),
        Row<IHostUtils, IUnknown>("IHostUtils", 4, nullptr, 4),
        Row<IHostObject, IUnknown>("IHostObject", 1, "{B9F4913F-0877-470E-9CF0-7467A39C5106}", 1),
    });
}

// The error positions the exceptions read: 2 file name, 3 line, 4 source line, 5 token, 7 message,
// 8 extra text, 9 details (counted from the first operation after IUnknown's).
TEST(ScriptInterfaces, ScriptErrorPositions) {
    // Each getter returns its own position, so a reader that mixes two of them up changes the
    // joined text. Positions 1, 6 and 10 are absent from the expected string because the joined
    // fields do not include kind, column or code.
    struct Probe final : IScriptError {
        HRESULT QueryInterface(const GUID&, void**) noexcept override { return E_NOINTERFACE; }
        uint32_t AddRef() noexcept override { return 1; }
        uint32_t Release() noexcept override { return 1; }
        int32_t GetKind() noexcept override { return 1; }
        const char16_t* GetFileName() noexcept override { return u"2"; }
        int32_t GetLine() noexcept override { return 3; }
        const char16_t* GetSourceLine() noexcept override { return u"4"; }
        const char16_t* GetToken() noexcept override { return u"5"; }
        int32_t GetColumn() noexcept override { return 6; }
        const char16_t* GetMessage() noexcept override { return u"7"; }
        const char16_t* GetExtraText() noexcept override { return u"8"; }
        const char16_t* GetDetails() noexcept override { return u"9"; }
        int32_t GetCode() noexcept override { return 10; }
    } probe;
    const TScriptErrorInfo info = ScriptErrorInfo(&probe);
    EXPECT_EQ(info.fileName + std::to_string(info.line) + info.sourceLine + info.token + info.message + info.extraText +
                  info.detailing,
              "2345789");
    // Slot positions: IUnknown's three, then the error's in order.
    using Slot = const char16_t* (IScriptError::*)();
    // Relies on the Itanium C++ ABI as used on x86-64, where a pointer to a virtual member starts
    // with the byte offset of its slot plus 1. GetFileName sits in slot 4, so raw is 33, (33 - 1)
    // / 8 is 4, and taking off 2 gives 2. Subtracting 2 and not 3 makes the first operation after
    // IUnknown's number 1.
    auto index = [](Slot slot) {
        uintptr_t raw = 0;
        std::memcpy(&raw, &slot, sizeof raw);
        return static_cast<int>((raw - 1) / sizeof(void*)) - 2;
    };
    // Slot fits the getters that return text, so GetLine, which returns a number, is covered by
    // the joined string alone.
    EXPECT_EQ(index(&IScriptError::GetFileName), 2);
    EXPECT_EQ(index(&IScriptError::GetSourceLine), 4);
    EXPECT_EQ(index(&IScriptError::GetToken), 5);
    EXPECT_EQ(index(&IScriptError::GetMessage), 7);
    EXPECT_EQ(index(&IScriptError::GetExtraText), 8);
    EXPECT_EQ(index(&IScriptError::GetDetails), 9);
}

// The records hold their fields in order; the debug record's texts have their fixed sizes.
TEST(ScriptInterfaces, RecordsKeepTheirFieldsInOrder) {
    // Compares neighbours and not fixed offsets, so padding may differ between platforms while a
    // swapped pair still fails.
    EXPECT_LT(offsetof(TJavaScriptVar, var_type), offsetof(TJavaScriptVar, int_value));
    EXPECT_LT(offsetof(TJavaScriptVar, int_value), offsetof(TJavaScriptVar, double_value));
    EXPECT_LT(offsetof(TJavaScriptVar, double_value), offsetof(TJavaScriptVar, string_value));
    EXPECT_LT(offsetof(TJavaScriptVar, string_value), offsetof(TJavaScriptVar, object_value));
    EXPECT_LT(offsetof(TJavaScriptVar, object_value), offsetof(TJavaScriptVar, array_value));
    EXPECT_LT(offsetof(TJavaScriptVar, array_value), offsetof(TJavaScriptVar, tagged_jso));
    EXPECT_EQ(sizeof(TScriptDebugInfo::name), 32u);
    EXPECT_EQ(sizeof(TScriptDebugInfo::debugString), 4096u);
    // The codes have gaps, with 6 and 8 unused in this list, so they cannot come from counting the
    // names. The two arrays are matched by index and must keep the same length.
    const int kinds[] = {jvkEmpty, jvkInteger, jvkDouble, jvkString, jvkObject, jvkBoolean, jvkDateTime, jvkArray};
    const int expected[] = {0, 1, 2, 3, 4, 5, 7, 9};
    for (size_t i = 0; i < std::size(kinds); ++i) EXPECT_EQ(kinds[i], expected[i]);
}

}  // namespace
}  // namespace kiv
