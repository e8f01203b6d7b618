/*
 * Wraps the Qt file dialogs so that callers deal in plain strings. Both choosers configure the
 * dialog through Prepare, which sets suffix, filters and start folder, and after an accepted
 * choice store the file's folder for the group, where the next dialog of that group finds it. A
 * cancelled dialog changes neither the group's folder nor the caller's values.
 */
#include "rtl/gui/files/PathDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include "platform/shell/DesktopShell.h"
#include "rtl/tools/sync/UriExists.h"

namespace kiv {

namespace {

// "Text (*.txt)|*.txt;*.text|All|*.*" -> {"Text (*.txt) (*.txt *.text)", "All (*.*)"}
QStringList NameFilterList(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList filters;
    // Parts are taken in pairs, so a last description without patterns is dropped: "A|*.a|B" gives
    // one filter. An empty text gives an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + " (" + parts[i + 1].split(';', Qt::SkipEmptyParts).join(' ') + ")";
    return filters;
}

void Prepare(QFileDialog& dialog, const std::string& defaultExt, const std::string& filter, TTempPathGroup group) {
    SanitizeLastVisitedMRU();
    std::string ext = defaultExt;
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    dialog.setDefaultSuffix(QString::fromStdString(ext));
    if (!filter.empty()) dialog.setNameFilters(NameFilterList(filter));
    std::string start = DialogStartFolder(group);
    if (!start.empty()) dialog.setDirectory(QString::fromStdString(start));
}

void Remember(const QString& file, TTempPathGroup group) {
    SetGroupPath(QFileInfo(file).absolutePath().toStdString(), group);
}

}  // namespace

std::string DialogStartFolder(TTempPathGroup group) {
    std::string folder = GetGroupPath(group);
    if (folder.empty()) return {};
    // The check comes before the dialog sees the folder, so one that does not answer is never
    // handed to it.
    if (isUriExists(folder)) return folder;
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
}

bool ChooseOpenFileName(const std::string& defaultExt, const std::string& filter, TTempPathGroup group,
                        bool multiSelect, std::vector<std::string>& files) {
    QFileDialog dialog;
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    Prepare(dialog, defaultExt, filter, group);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    // The first file stands for all of a multiple choice when the folder is stored.
    Remember(chosen.first(), group);
    for (const QString& f : chosen) files.push_back(f.toStdString());
    return true;
}

bool ChooseSaveFileName(const std::string& defaultExt, const std::string& filter, TTempPathGroup group,
                        std::string& fileName, int* filterIndex) {
    QFileDialog dialog;
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    Prepare(dialog, defaultExt, filter, group);
    // Built from the same text as in Prepare, so the strings equal those the dialog holds and can
    // be used to select a filter and to find it again.
    const QStringList filters = NameFilterList(filter);
    if (filterIndex && *filterIndex >= 1 && *filterIndex <= filters.size())
        dialog.selectNameFilter(filters[*filterIndex - 1]);
    if (!fileName.empty()) dialog.selectFile(QString::fromStdString(fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    const QString chosen = dialog.selectedFiles().first();
    fileName = chosen.toStdString();
    // Entry value 2 selects filters[1]; if that stays chosen, indexOf gives 1 and 2 goes back. A
    // filter not in the list gives -1 and thus 0.
    if (filterIndex) *filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    Remember(chosen, group);
    return true;
}

bool OpenFolderAndSelectFile(const std::string& filePath) { return platform::ShowInFolder(filePath); }

}  // namespace kiv
