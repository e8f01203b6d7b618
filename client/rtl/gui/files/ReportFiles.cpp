/*
 * Finds a free place for a generated report in the cache, writes its bytes and opens the result.
 * CreateDocumentFilePath runs first and returns folder and name apart; the caller joins them with
 * the format's extension for the other two functions. Failures to make a folder or write a file
 * end in assertions with a readable text, while a failure to open is only logged and shown, since
 * the document already exists.
 */
#include "rtl/gui/files/ReportFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QString>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "rtl/gui/forms/AppUiConfirm.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/gui/files/ExtDef.h"
#include "rtl/tools/files/PathUtils.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

// A full document path longer than this is shortened at the end of the name.
constexpr qsizetype kMaxDocumentPath = 210;

std::string FolderText(const std::string& folder) { return "Папка '" + folder + "'" + " не может быть создана."; }

void ForceCacheFolder(const std::string& folder) { KIV_ASSERT_MSG(MakeCacheFolder(folder), FolderText(folder)); }

// lstat does not follow links, so a link to a folder is not taken for a folder.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A dangling link counts as existing here, so the caller removes it before using the name.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool NumberedByVariant(TFilterType format) { return format == ftExcelHtml || format == ftExcelBif || format == ftXLSX; }

}  // namespace

void CreateDocumentFilePath(const std::string& folder, double nodeId, TFilterType format, std::string& path,
                            std::string& name) {
    // The format indexes ReportExportDescs below, so it must be in range.
    KIV_ASSERT(format >= 0 && format < kFilterTypeCount);
    if (!folder.empty()) {
        // Only a folder the user chose: a relative one would land wherever the program runs.
        KIV_ASSERT_MSG(folder.front() == '/', FolderText(folder));
        std::error_code ec;
        if (!IsFolder(folder)) std::filesystem::create_directories(folder, ec);
        // The error code is not looked at; what counts is whether the folder is there afterwards.
        KIV_ASSERT_MSG(IsFolder(folder), FolderText(folder));
    }
    const TReportExportDesc& desc = ReportExportDescs[format];
    std::string base = GetTempKivCachePath() + desc.folder;
    ForceCacheFolder(base);
    // The bound keeps the number to 18 digits and a sign, which fits the buffer. 1234.7 becomes
    // the folder "1234".
    KIV_ASSERT_MSG(std::isfinite(nodeId) && std::fabs(nodeId) < 1e18, FolderText(base));
    char whole[32];
    std::snprintf(whole, sizeof whole, "%.0f", std::trunc(nodeId));
    base += "/";
    base += whole;
    ForceCacheFolder(base);

    QString shortName = QString::fromStdString(SafeBaseName(GetValidFileName(name)));
    const QString ext = QString::fromUtf8(desc.fileExt);
    QString suffix;
    std::string taken;
    // Each round tries one subfolder and moves on only when an old file of that name cannot be
    // removed. If "0" holds such a spreadsheet, the next try is "1" with " Вариант 1" in the name.
    // A subfolder that does not exist yet ends the search.
    for (int n = 0;; ++n) {
        if (NumberedByVariant(format) && n > 0) suffix = " Вариант " + QString::number(n);
        const std::string numbered = base + "/" + std::to_string(n);
        const qsizetype length =
            QString::fromStdString(numbered).size() + 1 + shortName.size() + suffix.size() + ext.size();
        if (length > kMaxDocumentPath) {
            // Only the name gives way; suffix and extension stay whole. A length of 230 in
            // subfolder 0 cuts 19 characters before the dots are added. Lengths count QString
            // characters, not UTF-8 bytes, and a shortened name stays so in later rounds.
            const qsizetype cut = length - (n == 0 ? kMaxDocumentPath + 1 : kMaxDocumentPath);
            shortName.chop(std::min(cut, shortName.size()));
            shortName += n == 0 ? "... " : "...";
        }
        if (!IsFolder(numbered)) {
            // A subfolder made just now cannot hold the file, so no check of the name is needed.
            ForceCacheFolder(numbered);
            taken = numbered;
            break;
        }
        const std::string candidate = numbered + "/" + (shortName + suffix + ext).toStdString();
        if (!Exists(candidate)) {
            taken = numbered;
            break;
        }
        ::chmod(candidate.c_str(), 0600);
        if (::unlink(candidate.c_str()) == 0) {
            taken = numbered;
            break;
        }
    }
    path = taken + "/";
    name = (shortName + suffix).toStdString();
}

void CreateAndFillFile(const std::string& fileName, const std::vector<uint8_t>& content) {
    KIV_ASSERT_MSG(WriteCacheFile(fileName, content.data(), content.size()),
                   "Файл " + fileName + " не может быть создан");
}

void OpenReportFile(const std::string& fileName) {
    KIV_ASSERT(!fileName.empty());
    std::string error;
    if (OpenFileWithDesktop(fileName, error)) return;
    const std::string message = "Отчет сформирован, но произошла ошибка при открытии файла:  \"" + error + "\" \r" +
                                "Расположение файла: \"" + fileName + "\"";
    // Logged before the warning appears, so the log has the reason whatever the user does with the
    // message.
    WriteCallStackToLog(message, TLogLevel::ERROR);
    std::string description;
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0) {
        char attributes[16];
        // The mode bits stand where the system's file attributes would.
        std::snprintf(attributes, sizeof attributes, "%08X", static_cast<unsigned>(st.st_mode));
        // The time is shown in the user's local time zone.
        const QDateTime modified = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
        description = "Информация о файле \"" + fileName + "\"" + "\rразмер:" + std::to_string(st.st_size) +
                      "\rдата:" + modified.toString("dd.MM.yyyy hh:mm:ss").toStdString() + "\rатрибуты:" + attributes;
    } else {
        description = "Файл не найден";
    }
    Put(TLogLevel::INFO, description);
    AppUi::AlertWarning(QString::fromStdString(message), QString::fromStdString(description));
}

}  // namespace kiv
