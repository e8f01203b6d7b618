/*
 * Counts references in one atomic counter and turns the last release into a call of the virtual
 * Destroy. What the end means is left to the derived class: an object may delete itself, while an
 * embedded part gives back the reference it held on its owner.
 */
#include "kivnet/adt/host/InterfacedObject.h"

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/memory/FixedText.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"

namespace adt {
namespace {

// The name both messages start with, the same for every class.
#define KIV_BASE_NAME "adt::_InterfacedObject*"
constexpr const char* kBaseName = KIV_BASE_NAME;
constexpr const char* kNoReferences = KIV_BASE_NAME " already has no references";
#undef KIV_BASE_NAME

}  // namespace

kiv::HRESULT _InterfacedObject::QueryInterface(const kiv::GUID&, void** out) noexcept {
    if (out) *out = nullptr;
    return kiv::E_NOINTERFACE;
}

uint32_t _InterfacedObject::AddRef() noexcept {
    return static_cast<uint32_t>(count_.fetch_add(1, std::memory_order_relaxed) + 1);
}

uint32_t _InterfacedObject::Release() noexcept {
    int32_t count = count_.load(std::memory_order_relaxed);
    // A failed exchange reloads count, so the test for 0 is repeated on the fresh value and racing
    // releases cannot take the counter below 0.
    do {
        if (count <= 0) {
            // The caller's bug, reported with its stack like a caught error; it must not throw
            // across the interface.
            try {
                StringBuilder text;
                AppendExceptionText(Exception(kNoReferences), text);
                LogWrite(kLogError, std::string_view(text.c_str(), text.Length()));
            } catch (...) {
            }
            return 0;
        }
    } while (!count_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel));
    // count still holds the value before the decrement, so 1 marks the last reference. Destroy may
    // delete the object, so only the local is used after it.
    if (count == 1) Destroy();
    return static_cast<uint32_t>(count - 1);
}

_InterfacedObject::~_InterfacedObject() {
    const int32_t count = count_.load(std::memory_order_acquire);
    if (count == 0) return;
    char buffer[128];
    FixedText text(buffer, sizeof buffer);
    text.Append(kBaseName).Append(" has ").AppendUnsigned(static_cast<uint32_t>(count)).Append(" reference(s)");
    LogWrite(kLogError, text.View());
}

uint32_t InterfacedObjectPart::AddRef() noexcept {
    // The owner is held before the part's own count leaves 0: going from 0 to 1 takes one owner
    // reference, from 1 to 2 none.
    if (count_.load(std::memory_order_acquire) == 0 && owner_) owner_->AddRef();
    return _InterfacedObject::AddRef();
}

void InterfacedObjectPart::Destroy() noexcept {
    if (owner_) owner_->Release();
}

}  // namespace adt
