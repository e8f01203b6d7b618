// The commands on one inspected request that reach beyond the inspector: who may use them, when
// each is offered, the request the SQL console asks for a request's SQL text and where the reply
// holds it, and the request numbers the server-module inspector opens with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rtl/inspect/rq_inspector_core.h"

namespace kiv {

// Request 28's text comes from servers of version 5.2.1 on (the packing of the server version).
inline constexpr uint32_t kStoredProcTextVersion = 0x05020001;

namespace rqcode {
inline constexpr int32_t kRecordsText = 36;
inline constexpr int32_t kQueryText = 505;
inline constexpr int32_t kCalculated = 504;
inline constexpr int32_t kQuery = 506;
}  // namespace rqcode

// The user's interface settings grant the administrator's role; false without a kernel (nil: the
// process's kernel).
bool IsFullAccess(IKivoraKernel* kernel = nullptr);

struct TRequestCommandStates {
    bool params = false;
    bool sqlConsole = false;
    bool run = false;
    bool serverRequests = false;
};
// For the request r of the current row (nil: none). serverVersion is the session's packed
// version (0 without a session); serverData: the frame is live or shows a file that carried
// server request data.
TRequestCommandStates RequestCommandStates(const TInspecting* r, bool hasKernel, uint32_t serverVersion,
                                           bool fullAccess, bool serverData);

// The request that asks the server for the SQL text of r: 28 for 28 (its parameter items copied
// one by one, then an empty 22), 36 for 31 and 505 for 506 (r's parameters unchanged, node in the
// header for 505 only); session word −1. Nothing for other codes.
struct TSqlTextRequest {
    TRequestHeader header;
    std::vector<uint8_t> body;
};
std::optional<TSqlTextRequest> SqlTextRequest(const TInspecting& r, double node);
// The SQL text in the reply of the asked code: 28's item 22 (a string), 36's item 25 (8-bit), 505's
// item 1 and, when present and not empty, "\r\n" and item 2 (8-bit). UTF-8.
std::string SqlTextOfReply(uint32_t askedCode, const std::vector<uint8_t>& reply);
// The node's stored content that a 31 or 506 carried: the first item 14 of its parameters.
std::optional<std::vector<uint8_t>> StoredNodeContent(const TInspecting& r);

// The name of the data source uid in a form's translated content: the item after the first one
// tagged 152 holds the form's data sources (1 id, 5 name in 8-bit text, 3 end of an entry);
// nothing when the form has no such source.
std::optional<std::string> FormDatasourceName(const std::vector<uint8_t>& content, int32_t uid);

// Per request in the given order, its parent request's number when not 0, else its own.
std::vector<int32_t> ServerRequestNumbers(const std::vector<const TInspecting*>& requests);

}  // namespace kiv
