// The one process-wide spell-check switch. While it is on it holds the document module's spell
// checker (the kernel component "spell_checker"); views that can be spell-checked register a
// procedure and are told the current checker (nil while off) at once and on every change. The
// switch lives in the user's configuration topic "SpellChecker". GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include "rtl/intf/documents/document_intf.h"

namespace kiv {

class IConfiguration;

// A method of a receiver that takes the current checker. Two are equal when both the method and
// the receiver are: the same procedure of another view is another listener. The receiver is
// watched, so a view destroyed without unregistering is never called.
struct TSetSpellCheckerProc {
    QPointer<QObject> receiver;
    void (*code)(QObject* receiver, ISpellChecker* checker) = nullptr;

    template <auto M, class C>
    static TSetSpellCheckerProc Of(C* obj) {
        return {obj, [](QObject* r, ISpellChecker* checker) { (static_cast<C*>(r)->*M)(checker); }};
    }
    void operator()(ISpellChecker* checker) const { code(receiver.data(), checker); }
    friend bool operator==(const TSetSpellCheckerProc& a, const TSetSpellCheckerProc& b) noexcept {
        return a.code == b.code && a.receiver.data() == b.receiver.data();
    }
};

namespace GlobalSpellCheck {

// Calls proc with the current checker, then appends it to the listeners.
void RegisterSpellCheckable(const TSetSpellCheckerProc& proc);
// Removes the first equal listener; one that is not registered is only logged.
void UnregisterSpellCheckable(const TSetSpellCheckerProc& proc);
bool IsSpellCheckActive();
// On fetches the checker anew (alerting once when it has no dictionaries) and tells every
// listener; the kernel's error when there is no checker passes to the caller with the switch off.
void SetSpellCheckActive(bool active);
// Turns the switch on, silently, when the topic says so.
void LoadConfiguration(IConfiguration& configuration);
void SaveConfiguration(IConfiguration& configuration);
// Lets go of the checker and the listeners; the kernel calls it before it unloads the modules,
// since the checker's code lives in one of them.
void Finalize();

}  // namespace GlobalSpellCheck

}  // namespace kiv
