// The commands on one inspected request that reach beyond the inspector: who may use them, when
// each is offered, the request the SQL console asks for a request's SQL text and where the reply
// holds it, and the request numbers the server-module inspector opens with.
#pragma once

#include <cstdint>
#include <functional>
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

// The run of a data request again in a form: the kind of data form the "forms" module writes for
// it and the mode its launcher opens such a built form with.
inline constexpr int32_t kRunFormKind = 18;
inline constexpr int32_t kRunLaunchMode = 1;
// The caption of the run's form for the node: "Таблица ", "Поиск ", "Расчетная таблица " or
// "Запрос " by its type, its name and its id in square brackets; nothing for another type.
std::optional<std::string> RunCaption(const TKivNodeInfo& info, double node);
// Reads a parameter stream of a request into target: an id (tag 1) the template knows takes
// target's parameter of that id (added when missing) with its values cleared, the template's
// data type and format and its ignored mark off; the items that follow belong to it, up to the
// next id: 2 a null, 3 an integer, 4 a float, 5 a date-time, 6 an 8-bit and 11 a wide text, 10
// bytes, 7 the ignored mark, 8 a period's start (its end, 9, is dropped), 12 the date function
// (one byte), 13 the constant. Items while no known parameter is current are dropped. Each
// parameter's values are stored when the next id or the end comes.
void LoadDataParams(const TParametersList& templ, TParametersList& target, TTaggedReader& reader);
// The kernel's module "forms" writes data forms and launches them, so a run can act.
bool RunModulesAnswer(IKivoraKernel* kernel);
// Runs the data request r again in a form, for a request with parameters and a table: the node is
// its filter, else its table, as the tree knows it (nothing done when it does not, or for a node
// of another kind). mayRun (when given) is asked then and false stops the run. The form saver of
// "forms" writes the node's data form with r's returned fields and the ids of the parameters
// whose values r carried; the launcher of "forms" opens what it wrote with the parameter manager's
// object of those values. A module the kernel cannot give raises.
void RunDataRequest(const TRequestInspectorModel& model, ITreeManipulator* tree, const TInspecting& r,
                    const std::function<bool()>& mayRun);

}  // namespace kiv
