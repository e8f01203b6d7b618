// The folders of the scheme primitive libraries and of the scheme templates: decided once at the
// start from the defaults and the user's small settings file "<config>/<program>/<program>.cfg"
// (a tagged stream of compact texts: 1 and 2 the system folders, 3 and 4 the user folders; the
// client writes only 3 and 4), and changed by the user in TSettingUpGroupPathForm. GUI thread.
#pragma once

#include <functional>
#include <string>

namespace kiv {

class TSettingUpGroupPathForm;

// The settings file of the program in the user's configuration folder.
std::string GroupPathsFileName(const std::string& configFolder, const std::string& programFile);

class TGroupPaths {
public:
    TGroupPaths();

    // Decides the folders and keeps the settings file's name.
    void ConfigureGoupPaths();
    // The dialog; true unless cancelled or the settings file's folder cannot be made. False before
    // ConfigureGoupPaths. Raises when a chosen folder cannot be made or the old file not deleted.
    bool ExecuteSettingUpGroupPathsDialog();
    // Empty until ConfigureGoupPaths has run.
    const std::string& FileName() const { return file_; }

    // Shows the dialog modally; true when it was saved (its own run unless a test replaces it).
    std::function<bool(TSettingUpGroupPathForm& dialog)> RunDialog;

private:
    std::string file_;
};

}  // namespace kiv
