/*
 * Finds the library's own object behind an interface, without adding a reference to it.
 */
#include "velmora/Objects.h"

namespace velmora {

TOwnObject* OwnObjectOf(IUnknown* object) noexcept {
    if (!object) return nullptr;
    void* own = nullptr;
    if (object->QueryInterface(kOwnObjectIID, &own) != S_OK) return nullptr;
    return static_cast<TOwnObject*>(own);
}

}  // namespace velmora
