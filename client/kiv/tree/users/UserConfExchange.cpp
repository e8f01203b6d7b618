/*
 * Exports, imports and deletes a user's configurations on named actions. Run picks the action and
 * is the place where its exceptions are caught and displayed; the methods below it simply throw.
 * The action methods ask their questions through replaceable function members and leave the file
 * work to ExportTo and ImportFrom. Once an import or a deletion has completed, the quick access
 * tree is reloaded to match.
 */
#include "kiv/tree/users/UserConfExchange.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <exception>
#include <map>

#include "kiv/mainwindow/window/Configuration.h"
#include "kiv/tree/quickaccess/Favourites.h"
#include "kiv/tree/frame/QuickAccessPanel.h"
#include "kiv/tree/frame/TreeFrame.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

constexpr TBinTag kTagName = 1;
constexpr TBinTag kTagContent = 2;

// "Caption (*.ext)|*.ext" as a file dialog's filter.
QString DialogFilter(const QString& filter) { return filter.section('|', 0, 0); }

QString FileErrorText(const char* what, const QString& fileName, const QString& reason) {
    return QString::fromUtf8(what) + fileName + ": " + reason;
}

}  // namespace

// Looks for the dot in the last path component alone, so one in a folder name does not count:
// "my.dir/set" becomes "my.dir/set.auc". "set.AUC" is returned unchanged, and "set.txt" becomes
// "set.txt.auc".
QString AucFileName(const QString& chosen) {
    const QString name = QFileInfo(chosen).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0 && name.mid(dot).compare(".auc", Qt::CaseInsensitive) == 0) return chosen;
    return chosen + ".auc";
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> ReadAucItems(const std::vector<uint8_t>& bytes) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> items;
    // Maps a name to its index in items, so a repeated name replaces the content in place and the
    // order of first appearance is kept: A=1, B=2, A=3 gives A=3, B=2.
    std::map<std::string, size_t> byName;
    TMemoryTaggedReader reader(bytes);
    std::string name;
    // A flag of its own rather than a test for an empty name, so an empty name read from the file
    // still counts as one.
    bool named = false;
    while (TBinTag tag = reader.NextTag()) {
        if (tag == kTagName) {
            name = reader.GetAnsi();
            named = true;
        } else if (tag == kTagContent) {
            std::vector<uint8_t> content = reader.GetBytes();
            if (!named) continue;
            // When the name is already known, emplace inserts nothing and returns the earlier
            // entry, whose index is used below.
            auto [it, added] = byName.emplace(name, items.size());
            if (added)
                items.emplace_back(name, std::move(content));
            else
                items[it->second].second = std::move(content);
        }
    }
    return items;
}

// Installs the real dialogs as defaults. They capture the frame as a plain pointer, so it must
// outlive this object's use of them.
TUserConfExchange::TUserConfExchange(IKivoraSession* session, TMetaTreeFrame* frame)
    : session_(session), frame_(frame) {
    AskSaveFile = [frame](const QString& filter) {
        QFileDialog dialog(frame, {}, {}, DialogFilter(filter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The replace question is asked for the name that is written, with ".auc" behind it.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        // Lets the user type the name of a file that does not exist yet.
        dialog.setFileMode(QFileDialog::AnyFile);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                       : QString();
    };
    AskOpenFile = [frame](const QString& filter) {
        return QFileDialog::getOpenFileName(frame, {}, {}, DialogFilter(filter));
    };
    ConfirmReplace = [](const QString& fileName) {
        return AppUi::ConfirmYes(QFileInfo(fileName).fileName() + QStringLiteral(" уже существует.\nЗаменить?"));
    };
    ConfirmDelete = [](const QString& text) { return AppUi::ConfirmDelete(text); };
}

// A name that matches none of the three does nothing. The catch takes exceptions of any type, so
// none from an action reaches the caller.
void TUserConfExchange::Run(const QString& action) {
    try {
        if (action == "action_ExportUserConf")
            action_ExportUserConfExecute();
        else if (action == "action_ImportUserConf")
            action_ImportUserConfExecute();
        else if (action == "action_DeleteUserConf")
            action_DeleteUserConfExecute();
    } catch (...) {
        AppUi::HandleApplicationException(std::current_exception());
    }
}

void TUserConfExchange::action_ExportUserConfExecute() {
    const QString chosen = AskSaveFile(QString::fromUtf8(kAucFilter));
    if (chosen.isEmpty()) return;
    const QString fileName = AucFileName(chosen);
    // Tests the completed name: if "set" was chosen and "set.auc" exists, the question concerns
    // "set.auc". Declining ends the export with nothing written.
    if (QFileInfo::exists(fileName) && !ConfirmReplace(fileName)) return;
    ExportTo(fileName);
}

void TUserConfExchange::ExportTo(const QString& fileName) {
    TMemoryTaggedWriter writer;
    ExportUserConfigurations(session_.Get(), writer);
    const std::vector<uint8_t> bytes = writer.ToByteArray();
    // QSaveFile writes to a temporary file and replaces the target on commit. Leaving by an
    // exception before that discards the temporary file and keeps the old target.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(FileErrorText("Не удалось создать файл ", fileName, file.errorString()).toStdString());
    // A short write counts as a failure too, and commit is not attempted after one.
    if (file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file.commit())
        throw Exception(FileErrorText("Не удалось записать файл ", fileName, file.errorString()).toStdString());
}

void TUserConfExchange::action_ImportUserConfExecute() {
    const QString fileName = AskOpenFile(QString::fromUtf8(kAucFilter));
    if (fileName.isEmpty()) return;
    ImportFrom(fileName);
    ReloadQuickAccess();
}

void TUserConfExchange::ImportFrom(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(FileErrorText("Не удалось открыть файл ", fileName, file.errorString()).toStdString());
    if (file.size() > kMaxAucFileSize)
        throw Exception(("Файл " + fileName + " слишком велик для файла настроек пользователя").toStdString());
    // Reads one byte past the limit, so a file that grew after the size check, or whose size was
    // reported too low, is still refused. With the limit at 67108864 bytes, a file of exactly that
    // size is accepted.
    const QByteArray data = file.read(kMaxAucFileSize + 1);
    if (data.size() > kMaxAucFileSize)
        throw Exception(("Файл " + fileName + " слишком велик для файла настроек пользователя").toStdString());
    const std::vector<uint8_t> bytes(data.begin(), data.end());
    // The whole file is checked before anything is stored.
    try {
        // The returned items are dropped; this pass matters for the exception a malformed file
        // raises. The import below starts again with a reader of its own.
        ReadAucItems(bytes);
    } catch (const std::exception& e) {
        throw DetailedException(("Файл " + fileName + " не является файлом настроек пользователя").toStdString(),
                                e.what());
    }
    TMemoryTaggedReader reader(bytes);
    const std::vector<std::string> failures = ImportUserConfigurations(session_.Get(), reader);
    if (failures.empty()) return;
    std::string list;
    // Puts a line break between entries but not before the first: "a" and "b" become "a\nb".
    for (const std::string& f : failures) list += (list.empty() ? "" : "\n") + f;
    throw DetailedException("Не все настройки пользователя загружены", list);
}

void TUserConfExchange::action_DeleteUserConfExecute() {
    if (!ConfirmDelete(QStringLiteral("Удалить настройки пользователя?"))) return;
    DeleteUserConfigurations(session_.Get());
    ReloadQuickAccess();
}

// Does nothing when there is no frame, panel or root, as there is then no tree to refresh.
void TUserConfExchange::ReloadQuickAccess() {
    TQuickAccessPanel* panel = frame_ ? frame_->QuickAccess() : nullptr;
    if (!panel || !panel->Root()) return;
    TTreeGrid* grid = panel->QuickGrid();
    grid->BeginUpdate();
    try {
        panel->Root()->ForcedReload();
    } catch (...) {
        // The update is ended on the failure path as well, so BeginUpdate stays paired before the
        // error travels on to Run.
        grid->EndUpdate();
        throw;
    }
    grid->EndUpdate();
    grid->viewport()->update();
    panel->SelectedNode();
}

}  // namespace kiv
