// The first id of a new block of row ids for a session (request 118): kva takes appended rows only
// with ids of the blocks the session holds.
#pragma once

#include <cstdint>
#include <memory>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/requests/Request.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivtest {

// 0 when the request fails.
inline double SessionIdBlock(uint32_t route) {
    std::unique_ptr<kivnet::Request, kivnet::RequestDestroyer> request(new kivnet::Request());
    request->SetCommand(118);
    request->SetRoute(route);
    kiv::IError* error = nullptr;
    const bool done = request->Execute(&error, true);
    if (error) error->Release();
    if (!done) return 0;
    adt::MemoryBuffer result;
    request->CopyResult(result);
    adt::TaggedBufferReader reader(result);
    double base = 0;
    while (const uint8_t tag = reader.NextTag())
        if (tag == 1) reader.ReadExpected(1, &base, 8);
    return base;
}

}  // namespace kivtest
