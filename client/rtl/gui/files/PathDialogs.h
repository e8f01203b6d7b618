// The open and save dialogs that start in the folder remembered for a group of files and
// remember the folder the user ends in, and showing a file in the desktop's file manager. The
// only unit of the folder that uses widgets; callers see plain strings.
#pragma once

#include <string>
#include <vector>

#include "rtl/tools/files/PathUtils.h"

namespace kiv {

// filter: "description|patterns|description|patterns...", patterns separated by ";".
// True on OK with at least one file; the files are appended to the caller's list.
bool ChooseOpenFileName(const std::string& defaultExt, const std::string& filter, TTempPathGroup group,
                        bool multiSelect, std::vector<std::string>& files);
// Asks before overwriting; fileName holds the proposed name and receives the chosen one. With
// filterIndex, the filter the user chose, counting the filter's pairs from 1 (its value on entry,
// when it names one, is the filter offered first).
bool ChooseSaveFileName(const std::string& defaultExt, const std::string& filter, TTempPathGroup group,
                        std::string& fileName, int* filterIndex = nullptr);

// The folder a dialog starts in: the group's folder when it answers in time; else, when one was
// remembered but is gone or does not answer, the user's desktop; else empty (the dialog's own).
std::string DialogStartFolder(TTempPathGroup group);

// Shows the file selected in the desktop's file manager (its D-Bus service), else opens the
// file's folder; the path is passed as a URL, never through a shell.
bool OpenFolderAndSelectFile(const std::string& filePath);

}  // namespace kiv
