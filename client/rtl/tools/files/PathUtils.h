// Path helpers of the client: quotes and trailing separators, the cache
// folder, the folders remembered per group of files, window captions made of a path and a name,
// and a file-existence test that cannot hang its caller.
//
// The program's folder is GetModulePath of the client log, which knows how the program started.
// Paths are native ("/"); values that come from ini files or the server may use "\" and are taken
// as either. A path read from the registry or an ini file is data: it is never handed to a shell.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kiv {

enum class TTempPathGroup { tpDefault, tpExchange, tpSchemes, tpSchemeLibs, tpSchemeTemplates, tpSchemesImport };
inline constexpr int kTempPathGroups = 6;

// The two tables the main program fills at start; kept and returned only.
std::string GetSystemGroupPath(TTempPathGroup group);
void SetSystemGroupPath(TTempPathGroup group, const std::string& path);
std::string GetUserGroupPath(TTempPathGroup group);
void SetUserGroupPath(TTempPathGroup group, const std::string& path);

// The kernel's per-user registry keys: the one group folders are read from and the one they are
// written to. False while there is no kernel.
using TGroupPathKeys = std::function<bool(std::string& loadKey, std::string& storeKey)>;
void SetGroupPathKeys(TGroupPathKeys keys);
// The keys of the running kernel (QuorvelKernel): its load and its store path; false while there
// is none. The kernel installs it when it starts.
bool KernelGroupPathKeys(std::string& loadKey, std::string& storeKey);

// The folder remembered for the group ("GroupPath<ordinal>" under the user's keys); empty when
// there is no kernel or nothing is stored.
std::string GetGroupPath(TTempPathGroup group);
void SetGroupPath(const std::string& path, TTempPathGroup group);
// Stores the path only when the group has no folder yet.
void SetDefaultGroupPath(TTempPathGroup group, const std::string& path);

// Of a string of 3 characters or more: one leading and one trailing quote (double or single,
// each on its own) removed.
void UnquoteString(std::string& s);
// Unquoted, with a trailing "/" unless empty or already ending in a separator.
void CorrectPath(std::string& path);
std::string GetCorrectPath(std::string path);
// Every "\" made the native "/".
void NormalizePath(std::string& path);
// Whether one of the "/"-separated parts of the path is "..".
bool HasParentFolderPart(std::string_view path);
// Each of " * / : < > ? \ | replaced by the given character.
void CorrectFileNameWithoutPath(std::string& fileName, char replacement);

// The user's private cache folder plus "KIV_CACHE/", made when missing.
std::string GetTempKivCachePath();

// "path - name", else " ... " with the path cut from the left, else the name alone: at most about
// 100 characters; " <Только чтение>" appended for read-only.
std::string CreatePathCaption(const std::string& path, const std::string& name, bool readOnly);

// True when the path names an existing file and the system said so within timeoutMs. Up to 10
// tests that ran out of time are kept until they end; beyond that the test is made directly.
bool FileExistsTimeout(const std::string& path, int timeoutMs, bool& timedOut);

}  // namespace kiv
