// The export of the logged-in user's configurations to a ".auc" file, their import from one and
// their emptying, as the tree frame's three actions run them. A ".auc" file is a plain sequence of
// tagged items: tag 1 a configuration's name, tag 2 its content.
//
// An import reads and checks the whole file before it sends anything, so a file that is not one
// is refused with nothing changed; a configuration the server refuses to store is named in the
// error raised after the others were stored. An export writes the file only once every
// configuration was read, so a failed listing leaves an existing file as it was.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

class TMetaTreeFrame;

inline constexpr char kAucFilter[] = "Настройки пользователя (*.auc)|*.auc";
// Larger files are refused unread: no configuration set comes near it.
inline constexpr int64_t kMaxAucFileSize = 64ll << 20;

// The chosen name with ".auc" behind it unless its extension is ".auc" in any letter case.
QString AucFileName(const QString& chosen);

// The (name, content) pairs of a ".auc" file's bytes: a content before any name is dropped, the
// same name again keeps the later content, other tags are skipped. A broken file raises.
std::vector<std::pair<std::string, std::vector<uint8_t>>> ReadAucItems(const std::vector<uint8_t>& bytes);

class TUserConfExchange {
public:
    TUserConfExchange(IKivoraSession* session, TMetaTreeFrame* frame);

    // The frame's actions by name ("action_ExportUserConf", "action_ImportUserConf",
    // "action_DeleteUserConf"); errors go to the application's error display.
    void Run(const QString& action);
    void action_ExportUserConfExecute();
    void action_ImportUserConfExecute();
    void action_DeleteUserConfExecute();

    // Writes the configurations to that file (the name as given).
    void ExportTo(const QString& fileName);
    // Reads that file back into the user's configurations.
    void ImportFrom(const QString& fileName);

    // Seams for the dialogs: the file to save into and to open (empty: cancelled), the question
    // before a file is replaced and the delete confirmation.
    std::function<QString(const QString& filter)> AskSaveFile;
    std::function<QString(const QString& filter)> AskOpenFile;
    std::function<bool(const QString& fileName)> ConfirmReplace;
    std::function<bool(const QString& text)> ConfirmDelete;

private:
    void ReloadQuickAccess();

    ComPtr<IKivoraSession> session_;
    TMetaTreeFrame* frame_;
};

}  // namespace kiv
