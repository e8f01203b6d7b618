/*
 * Keeps one checker and one list of listeners for the process; holding a checker is what being
 * switched on means. A change of the switch sets the checker first and then runs NotifyAll, which
 * hands the living listeners the new pointer, null for off. Finalize empties both.
 */
#include "rtl/gui/text/GlobalSpellCheck.h"

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/gui/forms/SafeNotifications.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv::GlobalSpellCheck {

namespace {

constexpr std::string_view kTopic = "SpellChecker";
constexpr TBinTag kTagActive = 1;

struct TState {
    ComPtr<ISpellChecker> checker;
    TSafeNotifications<TSetSpellCheckerProc> listeners;
};

TState& State() {
    static TState state;
    return state;
}

ComPtr<ISpellChecker> FetchChecker() { return GetKernelComponent<ISpellChecker>(QuorvelKernel.Get(), "spell_checker"); }

// Views gone without unregistering are dropped, as an unregistering of a stranger would be told.
void DropGoneReceivers() {
    std::vector<TSetSpellCheckerProc>& items = State().listeners.items;
    for (auto it = items.begin(); it != items.end();)
        if (it->receiver.isNull()) {
            it = items.erase(it);
            safe_notifications::ReportNotRegistered();
        } else {
            ++it;
        }
}

void NotifyAll() {
    TState& state = State();
    // The list isn't pruned while a notification is walking it, since erasing would shift the
    // entries under that walk; the null test below covers receivers gone by then.
    if (!state.listeners.notifying) DropGoneReceivers();
    state.listeners.Notify([&state](const TSetSpellCheckerProc& proc) {
        if (!proc.receiver.isNull()) proc(state.checker.Get());
    });
}

}  // namespace

void RegisterSpellCheckable(const TSetSpellCheckerProc& proc) {
    proc(State().checker.Get());
    State().listeners.RegisterListener(proc);
}

void UnregisterSpellCheckable(const TSetSpellCheckerProc& proc) { State().listeners.UnregisterListener(proc); }

bool IsSpellCheckActive() { return State().checker != nullptr; }

void SetSpellCheckActive(bool active) {
    TState& state = State();
    if (active) {
        // The old checker goes first, so the switch is left off if FetchChecker throws.
        state.checker.Reset();
        state.checker = FetchChecker();
        if (state.checker && state.checker->IsReady(true)) return NotifyAll();
    }
    // Reached for off and also when the checker is missing or not ready; listeners get null either
    // way.
    state.checker.Reset();
    NotifyAll();
}

void LoadConfiguration(IConfiguration& configuration) {
    TState& state = State();
    TMemoryTaggedReader reader(configuration.GetTopic(kTopic));
    while (const TBinTag tag = reader.NextTag()) {
        if (tag != kTagActive) continue;
        state.checker.Reset();
        state.checker = FetchChecker();
        if (state.checker && state.checker->IsReady(false))
            NotifyAll();
        else
            state.checker.Reset();
    }
}

void SaveConfiguration(IConfiguration& configuration) {
    // Off is stored as an empty topic, on as a bare tag without a value, so LoadConfiguration
    // looks only for its presence.
    if (!IsSpellCheckActive()) return configuration.SetTopic(kTopic, {});
    TMemoryTaggedWriter writer;
    writer.PutEmpty(kTagActive);
    configuration.SetTopic(kTopic, writer.ToByteArray());
}

void Finalize() {
    TState& state = State();
    state.listeners.items.clear();
    state.checker.Reset();
}

}  // namespace kiv::GlobalSpellCheck
