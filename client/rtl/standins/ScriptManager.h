// The "script_manager" component while no module of the installation provides one: editors of
// script texts over the code editor (read-only on demand, SQL texts highlighted as SQL) and the
// structured layout of SQL statements the inspectors show (client/rtl/standins/README.md gives
// the rule). The kernel serves it only when no ini file names a module for "script_manager".
#pragma once

#include <string>

#include "rtl/intf/design/design_intf.h"

namespace kiv {

// A new stand-in manager.
ComPtr<IScriptManager> CreateStandInScriptManager();

// The structured layout of an SQL text: every main clause on a line of its own, indented by the
// depth of the brackets it stands in; strings, quoted names and comments pass unchanged.
std::string FormatSqlStructured(const std::string& text);

}  // namespace kiv
