// What the program shows of itself and of node paths and times: the edition text, the path join of
// node names and a node's time as text.
#pragma once

#include <string>

namespace kiv {

// Shown in parentheses behind the program's version number.
extern std::string EditionText;

// path + "/", every doubled "/" then made single: "" gives "/", "a//b/" gives "a/b/".
void IncludeTrailingSlash(const std::string& path, std::string& result);

// The fixed settings of the program's date texts: "dd.mm.yyyy" and "hh:mm", whatever the
// process locale says.
struct TFormatSettings;
const TFormatSettings& ProgramFormatSettings();

// "Неизвестно" for 0 and below (no time known); otherwise the date and, unless midnight, the time
// in the program's format settings; a value no calendar date holds as a plain number.
void DateTimeToStrOrUnknown(double value, std::string& text);

}  // namespace kiv
