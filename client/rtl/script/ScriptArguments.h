// A script call's arguments as the house's variants: unassigned is an invalid QVariant, Null a
// QVariant of std::nullptr_t, arrays QVariantList (nested as the script's arrays nest).
#pragma once

#include <QVariant>
#include <cstdint>

#include "rtl/intf/script/runtime_intf.h"
#include "rtl/script/velmora_intf.h"

namespace kiv {

// Argument index of args by its type code. An object argument is Null when nil, the provider's
// interface for an IControlParameterProvider (given host first), the value of an IRuntimeField;
// any other object, and any other code, raise Exception "Невозможно преобразовать тип данных".
// An array element of a code other than 0 to 5 and 9 raises "Невозможно преобразовать тип данных: "
// and the code.
QVariant ArgumentToVariant(IArguments* args, int32_t index, IControlParametersHost* host);

}  // namespace kiv

Q_DECLARE_METATYPE(kiv::ComPtr<kiv::IControlParameterProvider>)
