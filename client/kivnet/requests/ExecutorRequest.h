// What every executor does to a request before posting it: the header, the parameters, the
// context and the note of the executor.
#pragma once

#include <cstdint>
#include <string>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/requests/Request.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

// The commands whose parameters the request keeps a private copy of for the request inspector.
bool KeepsParametersForInspector(uint32_t command) noexcept;

// The context and the note that an executor attaches to its requests.
struct ExecutorTags {
    ExecutorTags(double owner, uint32_t route) noexcept : route(route) { context.owner = owner; }
    // Nil is ignored; otherwise the whole context is replaced.
    void SetContext(const kiv::TExecutorContext* replacement) noexcept;
    // The host's text, read through the host's string manager.
    void SetNote(const std::string& text) noexcept;

    kiv::TExecutorContext context;
    adt::String note;
    // The connection of the session that made the executor: its requests go there.
    uint32_t route;
};

// Copies the header and params into the request (it may outlive the caller's memory), keeps the
// inspector's copy for the commands that need one, and copies the context; note is attached when
// not nil.
void FillRequest(Request& request, const kiv::TRequestHeader& header, const void* params, uint32_t size,
                 const kiv::TExecutorContext& context, const char* note);

}  // namespace kivnet
