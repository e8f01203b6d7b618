// The program's process level: the main block and the start-up routine with its numbered stages,
// the choice of one run mode, the closing stages and the exit code. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kiv {

// The stage main has entered; 0 before the first.
extern int32_t mainStage;

// Exit codes: a completed run, and a start that failed (no kernel, an exception in main, failed
// environment checks).
inline constexpr int kExitCompleted = 0;
inline constexpr int kExitFailedStart = 1;

// The start-up routine; the exit code. Raises what a stage raised outside the interactive start.
int main();
// The main block: the standalone single-instance test, main and its last-resort handler; the exit
// code. Takes the process's arguments; the application object must have been made.
int MainBlock(int argc, char** argv);

// The dump a "--dump[=m|d|md]" argument asks of the running client: 0 a plain dump, else bit 0
// with the cache and bit 1 with the datamodels; -1 for any other argument, -2 for another value.
int DumpChoice(const std::string& argument);
// The node ids of a "--with-db" value: items separated by commas and blanks (double quotes group
// one), each that is a decimal number, in the order of the text.
std::vector<double> ParseNodeIdList(const std::string& text);
// The environment checks: the runtime library's version and the temporary folder ($TMPDIR, else
// /tmp). The first failure's message, empty when all pass.
std::string CheckEnvironment();

}  // namespace kiv
