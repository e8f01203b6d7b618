/*
 * Turns the filter index of the save dialog into a writer and a file name built on the chosen
 * name. RTF is built in memory and written here, while the HTML and text writers write their own
 * files and answer with a bool. Each failure they report, and each failed write here, becomes one
 * EFOpenError through CannotWrite, which ExecuteSaveToFile shows as an alert.
 */
#include "modules/pagora/editor/document_save.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "modules/pagora/editor/document_core.h"
#include "modules/pagora/rt/RtHtmlWriter.h"
#include "modules/pagora/rt/RtRtfWriter.h"
#include "modules/pagora/rt/RtTextWriter.h"
#include "rtl/gui/files/PathDialogs.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/files/PathUtils.h"
#include "rtl/tools/streams/Streams.h"

namespace pagora {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void CannotWrite(const std::string& path) {
    throw kiv::EFOpenError("Не удалось сохранить файл \"" + path + "\"");
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk may show only now. Stream errors stick, so the
    // one check after it also covers a failed open or write.
    out.close();
    if (!out) CannotWrite(path);
}

}  // namespace

// Only the last extension goes: "plan.v2.doc" gives "plan.v2".
std::string SaveBaseName(const std::string& chosenName) { return fs::path(chosenName).replace_extension().string(); }

std::string SaveDocumentToFile(TDocumentCore& editor, const std::string& chosenName, int filterIndex) {
    const std::string base = SaveBaseName(chosenName);
    rt::TCustomRVData& items = editor.Document().Items();
    switch (filterIndex) {
        case sfRtf: {
            const std::string path = base + ".rtf";
            WriteFile(path, rt::WriteRtf(items, editor.Document().Style()));
            return path;
        }
        case sfHtml: {
            const std::string path = base + ".html";
            const std::string images = base + "_files";
            // Beside the page, in the folder the user chose, which must exist.
            std::error_code error;
            // create_directory answers false for a folder that is already there, so a second save
            // under the same name passes by the is_directory check.
            if (!fs::create_directory(images, error) && !fs::is_directory(images, error)) CannotWrite(images);
            if (!rt::SaveHtmlFile(items, path, editor.Title(), images, kSavedImagePrefix, WebPicture)) CannotWrite(path);
            return path;
        }
        case sfText: {
            const std::string path = base + ".txt";
            if (!rt::SaveTextFile(items, path, rt::kRtTextLineWidth)) CannotWrite(path);
            return path;
        }
        default:
            return {};
    }
}

void ExecuteSaveToFile(TDocumentCore& editor) {
    std::string name = editor.Title();
    kiv::CorrectFileNameWithoutPath(name, '_');
    int filter = sfRtf;
    // The filter goes in as RTF, the preset, and comes back as the user's choice.
    if (!kiv::ChooseSaveFileName("", kSaveToFileFilter, kiv::TTempPathGroup::tpDefault, name, &filter)) return;
    try {
        SaveDocumentToFile(editor, name, filter);
    } catch (const kiv::EFOpenError& e) {
        kiv::AppUi::AlertError(e.what());
    }
}

}  // namespace pagora
