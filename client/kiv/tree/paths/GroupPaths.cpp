/*
 * Settles the user and system folders for libraries and templates and hands them to the group path
 * functions. ConfigureGoupPaths begins with defaults, lets the settings file replace them one by
 * one, then passes on the result. ExecuteSettingUpGroupPathsDialog needs the file name found
 * there; it seeds the dialog with the current user folders and, on a change, makes the folders,
 * rewrites the file and only then updates the paths in memory. Errors while reading the file end
 * in the log, while a chosen folder that cannot be made or a failed write raises.
 */
#include "kiv/tree/paths/GroupPaths.h"

#include <QFileInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <QString>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "kiv/tree/paths/GroupPathForm.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/files/PathUtils.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

// A settings file is a few paths; anything longer is not one.
constexpr std::uintmax_t kMaxFileSize = 64 * 1024;

// The tags are the file's format and also the indexes into folders and fromFile, whose element 0
// stays unused.
enum : TBinTag { tagSystemLibs = 1, tagSystemTemplates = 2, tagUserLibs = 3, tagUserTemplates = 4 };

// An existing folder is a success too: create_directories returns false for it, so the error code
// and is_directory decide instead.
bool MakeFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return !ec && std::filesystem::is_directory(folder, ec);
}

void ForceFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw LastError("Не удалось создать папку " + folder, static_cast<uint32_t>(ec.value()));
}

std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    return path;
}

bool SameFolder(const std::string& a, const std::string& b) {
    return QString::fromStdString(WithoutTrailingSeparators(a))
               .compare(QString::fromStdString(WithoutTrailingSeparators(b)), Qt::CaseInsensitive) == 0;
}

std::vector<uint8_t> ReadBounded(const std::string& file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) throw Exception("Не удалось прочитать " + file + ": " + ec.message());
    // The size is tested before any content is read; an exception from here makes
    // ConfigureGoupPaths go on with the defaults.
    if (size > kMaxFileSize) throw Exception("Файл " + file + " слишком велик");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Exception("Не удалось открыть " + file);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// completeBaseName drops the folder and the last suffix: /opt/app/client.bin with the folder
// /home/u/.config gives /home/u/.config/client/client.cfg.
std::string GroupPathsFileName(const std::string& configFolder, const std::string& programFile) {
    const std::string program = QFileInfo(QString::fromStdString(programFile)).completeBaseName().toStdString();
    return GetCorrectPath(configFolder) + program + "/" + program + ".cfg";
}

TGroupPaths::TGroupPaths() {
    RunDialog = [](TSettingUpGroupPathForm& dialog) { return dialog.exec() == QDialog::Accepted; };
}

void TGroupPaths::ConfigureGoupPaths() {
    file_ = GroupPathsFileName(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString(),
                               GetModuleFileName());
    std::string folders[5];
    folders[tagSystemLibs] = GetModulePath() + "Libs";
    folders[tagSystemTemplates] = GetModulePath() + "Templates";
    const std::string documents = DocumentsFolder();
    SetDefaultGroupPath(TTempPathGroup::tpSchemes, documents);
    folders[tagUserLibs] = GetCorrectPath(documents + kUserLibsFolderName);
    folders[tagUserTemplates] = GetCorrectPath(documents + kUserTemplatesFolderName);
    bool fromFile[5] = {};

    std::error_code ec;
    if (std::filesystem::exists(file_, ec)) {
        try {
            const std::vector<uint8_t> bytes = ReadBounded(file_);
            TMemoryTaggedReader reader(bytes.data(), bytes.size());
            for (TBinTag tag = reader.NextTag(); tag != TagEof; tag = reader.NextTag()) {
                if (tag < tagSystemLibs || tag > tagUserTemplates) {
                    reader.Skip();
                    continue;
                }
                // Only a folder of the user's own choice that can be made replaces the default.
                const std::string folder = reader.GetString();
                // A repeated tag overwrites the earlier folder, while a rejected one leaves what
                // was there.
                if (!folder.empty() && folder.front() == '/' && MakeFolder(folder)) {
                    folders[tag] = folder;
                    fromFile[tag] = true;
                }
            }
        } catch (const std::exception& e) {
            // Folders accepted before the error stay in force; the others keep their defaults.
            PutException(e);
        }
    }

    const auto store = [&](TBinTag tag, TTempPathGroup group) {
        if (fromFile[tag])
            SetGroupPath(folders[tag], group);
        else
            SetDefaultGroupPath(group, folders[tag]);
        SetUserGroupPath(group, folders[tag]);
    };
    store(tagUserLibs, TTempPathGroup::tpSchemeLibs);
    store(tagUserTemplates, TTempPathGroup::tpSchemeTemplates);
    SetSystemGroupPath(TTempPathGroup::tpSchemeLibs, folders[tagSystemLibs]);
    SetSystemGroupPath(TTempPathGroup::tpSchemeTemplates, folders[tagSystemTemplates]);
}

bool TGroupPaths::ExecuteSettingUpGroupPathsDialog() {
    if (file_.empty()) return false;
    TSettingUpGroupPathForm dialog(nullptr);
    // Kept to tell after the dialog whether anything changed; without a change neither the file
    // nor the folders are touched.
    const std::string currentLibs = GetUserGroupPath(TTempPathGroup::tpSchemeLibs);
    const std::string currentTemplates = GetUserGroupPath(TTempPathGroup::tpSchemeTemplates);
    dialog.SetUserLibsPath(currentLibs);
    dialog.SetUserTemplatesPath(currentTemplates);
    if (!RunDialog(dialog)) return false;
    const std::string libs = dialog.UserLibsPath();
    const std::string templates = dialog.UserTemplatesPath();
    // The dialog's folders have no trailing separator, the ones in memory may have.
    if (SameFolder(libs, currentLibs) && SameFolder(templates, currentTemplates)) return true;

    // Both folders are made before the old file is removed, so a failure here leaves the file and
    // the paths in memory as they were.
    ForceFolder(libs);
    ForceFolder(templates);
    if (!MakeFolder(std::filesystem::path(file_).parent_path().string())) return false;
    std::error_code ec;
    // A missing file is no error for remove: ec stays clear and the result is ignored.
    std::filesystem::remove(file_, ec);
    if (ec) throw LastError("Не удалось удалить файл " + file_, static_cast<uint32_t>(ec.value()));
    // Both defaults: no file, so that the defaults apply at the next start.
    if (dialog.bDefault->isEnabled()) {
        TMemoryTaggedWriter writer;
        writer.PutStringIf(tagUserLibs, libs, dialog.DefaultLibsPath());
        writer.PutStringIf(tagUserTemplates, templates, dialog.DefaultTemplatesPath());
        const std::vector<uint8_t> bytes = writer.ToByteArray();
        std::ofstream out(file_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing first flushes the buffer, so the test below also catches a write that fails only
        // then.
        out.close();
        if (!out) throw LastError("Не удалось записать файл " + file_);
    }
    // The dialog strips trailing separators; GetCorrectPath puts one back, as ConfigureGoupPaths
    // does for the defaults.
    SetUserGroupPath(TTempPathGroup::tpSchemeLibs, GetCorrectPath(libs));
    SetUserGroupPath(TTempPathGroup::tpSchemeTemplates, GetCorrectPath(templates));
    return true;
}

}  // namespace kiv
