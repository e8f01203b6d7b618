/*
 * Implements a script type's provider as a stored name and a stored listing procedure, with
 * Reflector as the shortcut that creates one.
 */
#include "rtl/core/objects/Reflector.h"

#include <utility>

namespace kiv {

TReflectionProvider::TReflectionProvider(std::string name, TReflectionProc fields)
    : FName(std::move(name)), FFields(std::move(fields)) {}

void TReflectionProvider::GetName(std::string& Name) { Name = FName; }

void TReflectionProvider::GetFields(IReflectionConsumer* Consumer) {
    // Calling an empty std::function would throw, so a provider without a procedure lists nothing.
    if (FFields) FFields(Consumer);
}

ComPtr<IReflectionProvider> Reflector(std::string name, TReflectionProc fields) {
    return ComPtr<IReflectionProvider>(new TReflectionProvider(std::move(name), std::move(fields)));
}

}  // namespace kiv
