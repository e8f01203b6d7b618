// Script completion's providers made from a name and a listing procedure: the catalogue of script
// types describes each type this way instead of with a class of its own.
#pragma once

#include <functional>
#include <string>

#include "rtl/intf/design/reflection_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

// Reports the members of one script type to the consumer it is given.
using TReflectionProc = std::function<void(IReflectionConsumer* consumer)>;

// Answers its name and runs its procedure anew on every listing: nothing is cached, so a listing
// reports what the procedure reports at that moment. What the procedure raises passes on to the
// caller of GetFields.
class TReflectionProvider : public TImplements<TInterfacedObject, IReflectionProvider> {
public:
    TReflectionProvider(std::string name, TReflectionProc fields);

    void GetName(std::string& Name) override;
    void GetFields(IReflectionConsumer* Consumer) override;

private:
    std::string FName;
    TReflectionProc FFields;
};

// A new provider of the script type `name` listed by `fields`.
ComPtr<IReflectionProvider> Reflector(std::string name, TReflectionProc fields);

}  // namespace kiv
