// The library's own log lines: appended to the host's log file, named by the template and tail
// the host gives at start-up (with a tail, the daily file "<template>-yyyy-mm-dd.log", else
// "<template>.log"). Any thread; never raises.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

void SetLogFile(std::string fileNameTemplate, int tail);
// The file a line written now goes to; empty while the library has no template.
std::string LogFileName();
void Log(std::string_view text) noexcept;

}  // namespace velmora
