// Saving the editor's document to a file: the filter chosen decides what is written beside the
// chosen name (RTF, HTML with its pictures in base + "_files", text in lines of 40 characters,
// nothing for "Все файлы"), through the save dialog too; a file that cannot be written is told.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../../rtl/tools/TempConfig.h"
#include "../../../support/ImageBytes.h"
#include "EditorOnKernel.h"
#include "modules/pagora/editor/document_save.h"
#include "modules/pagora/model/dd_items.h"
#include "rtl/gui/files/PathDialogs.h"
#include "rtl/tools/files/PathUtils.h"
#include "rtl/tools/streams/Streams.h"

namespace pagora {
namespace {

namespace fs = std::filesystem;

// Saves one small document in each format and compares what lands on disk with what is expected.
// The fixture builds an editor on a kernel with two paragraphs and a picture, and gives every test
// a "saved" folder under its temporary configuration folder. Direct tests call SaveDocumentToFile
// and read back the path it returns. Dialog tests queue an answer first, then call
// ExecuteSaveToFile, which blocks until that answer closes the dialog.
class DocumentSave : public test::EditorOnKernel {
protected:
    void SetUp() override {
        EditorOnKernel::SetUp();
        folder = config.Dir() + "/saved";
        fs::create_directories(folder);
        // The first paragraph is longer than forty characters, so saving as text has to wrap it;
        // the second is a short marker that the format tests search for.
        Paragraphs({"Отчёт о работе: длинная строка текста, которая не помещается в сорок знаков.", "Итог"});
        auto picture = std::make_unique<TDocumentPictureItem>(editor.Document().Items());
        picture->Init(kernel.Get(), &editor.Document());
        picture->LoadFromBytes(kiv::test::PngBytes(kiv::test::Square(8, qRgb(255, 0, 0))));
        editor.Document().Items().AddItem(std::move(picture));
        // The picture was appended straight to the item list, not through an editor command, so
        // the list is set as the document again.
        editor.SetDocument(&editor.Document().Items());
        editor.SetTitle("Отчёт");
    }

    // Every file and folder under the folder, relative to it, sorted.
    std::vector<std::string> Written() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            names.push_back(fs::relative(entry.path(), folder).string());
        // Directory iteration has no defined order, so the names are sorted to compare with
        // literal lists. '.' sorts before '_', which puts "Отчёт.html" ahead of "Отчёт_files".
        std::sort(names.begin(), names.end());
        return names;
    }
    // Reads in binary so that the PNG signature arrives unchanged. A file that cannot be opened
    // gives an empty string, which then fails the caller's content checks.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    kiv::test::TempConfig config;
    std::string folder;
};

using Names = std::vector<std::string>;

TEST_F(DocumentSave, TheChosenFilterDecidesWhatIsWritten) {
    const struct {
        int filter;
        const char* written;  // the document's file, relative; empty for none
        Names files;
    } cases[] = {
        {sfRtf, "Отчёт.rtf", {"Отчёт.rtf"}},
        {sfHtml, "Отчёт.html", {"Отчёт.html", "Отчёт_files", "Отчёт_files/img0.png"}},
        {sfText, "Отчёт.txt", {"Отчёт.txt"}},
        {sfAllFiles, "", {}},
        {0, "", {}},
        {5, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // Emptied for each case, so files left by the previous filter cannot count for this one.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The name given ends in ".doc" each time, yet the filter sets the extension: with sfHtml
        // "Отчёт.doc" becomes "Отчёт.html". The values 0 and 5 are expected to act like sfAllFiles
        // and write nothing.
        const std::string path = SaveDocumentToFile(editor, folder + "/Отчёт.doc", c.filter);
        // *c.written is the first character, zero for "", so a case that writes nothing expects an
        // empty path back.
        EXPECT_EQ(path, *c.written ? folder + "/" + c.written : std::string());
        EXPECT_EQ(Written(), c.files);
    }
}

TEST_F(DocumentSave, EachFormatHoldsTheDocument) {
    const std::string rtf = Read(SaveDocumentToFile(editor, folder + "/a", sfRtf));
    EXPECT_TRUE(rtf.starts_with("{\\rtf1")) << rtf.substr(0, 20);
    EXPECT_NE(rtf.find("\\par"), std::string::npos);

    // The picture folder is named after the base without its extension: "b.htm" gives "b_files".
    const std::string html = Read(SaveDocumentToFile(editor, folder + "/b.htm", sfHtml));
    EXPECT_NE(html.find("<title>Отчёт</title>"), std::string::npos) << "titled Title";
    EXPECT_NE(html.find("b_files/img0.png"), std::string::npos) << "the picture from the page's folder";
    EXPECT_NE(html.find("Итог"), std::string::npos);
    const std::string png = Read(folder + "/b_files/img0.png");
    // The escape \x89 ends at 'P', which is no hex digit, so the literal is the byte 0x89 followed
    // by "PNG".
    EXPECT_TRUE(png.starts_with("\x89PNG"));

    const std::string text = Read(SaveDocumentToFile(editor, folder + "/c", sfText));
    std::istringstream lines(text);
    int count = 0;
    // Length is taken from a QString because a Cyrillic letter is two bytes in UTF-8: a full line
    // of forty such letters would have a std::string size of 80.
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_LE(QString::fromStdString(line).size(), 40) << line;
    EXPECT_GT(count, 2) << "the long paragraph wraps";
    EXPECT_NE(text.find("Итог"), std::string::npos);
}

TEST_F(DocumentSave, AFileThatCannotBeWrittenRaises) {
    for (int filter : {sfRtf, sfHtml, sfText}) {
        SCOPED_TRACE(filter);
        // The parent folders do not exist and are not created by the save. A direct call lets the
        // exception out, while the dialog route turns a failure into an alert.
        EXPECT_THROW(SaveDocumentToFile(editor, folder + "/missing/sub/name.rtf", filter), kiv::EFOpenError);
    }
}

// Through the save dialog: the name proposed, the filter the user ends on, and the folder
// remembered for the default group.
class DocumentSaveDialog : public DocumentSave {
protected:
    void SetUp() override {
        DocumentSave::SetUp();
        // Load and store get the same test key, so a group path stored here is read back from the
        // same place.
        kiv::SetGroupPathKeys([](std::string& load, std::string& store) {
            load = store = "Software\\Norvane\\Quorvel\\Test";
            return true;
        });
        // Starts the group somewhere other than the save folder, so that finding the save folder
        // there later proves it was remembered.
        kiv::SetGroupPath(config.Dir(), kiv::TTempPathGroup::tpDefault);
    }
    void TearDown() override {
        kiv::SetGroupPathKeys({});
        DocumentSave::TearDown();
    }

    // Answers the dialog once it shows: the filter (from 1) chosen and the name typed, or cancel.
    void Answer(int filter, const std::string& name) {
        // Must be set up before ExecuteSaveToFile, since the modal dialog blocks the test; the
        // timer then fires inside the dialog's own event loop, at each tick until a file dialog is
        // active.
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [this, timer, filter, name] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d) return;
            timer->stop();
            // The timer is still emitting timeout here, so it is deleted later and not on the
            // spot.
            timer->deleteLater();
            // "fileNameEdit" is the name field inside Qt's own file dialog; a native dialog would
            // have no such child.
            proposed = d->findChild<QLineEdit*>("fileNameEdit")->text().toStdString();
            filters = d->nameFilters();
            if (filter == 0) return d->reject();
            d->selectNameFilter(d->nameFilters()[filter - 1]);
            d->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(name));
            // QFileDialog declares accept as protected, so the slot is invoked by name.
            QMetaObject::invokeMethod(d, "accept");
        });
        timer->start(5);
    }

    std::string proposed;
    QStringList filters;
};

TEST_F(DocumentSaveDialog, TheUsersFilterChoiceIsWhatIsWritten) {
    editor.SetTitle("Отчёт/май");
    Answer(sfAllFiles, folder + "/всё");
    ExecuteSaveToFile(editor);
    EXPECT_EQ(proposed, "Отчёт_май") << "the title made a file name";
    EXPECT_EQ(filters, (QStringList{"Файлы RTF (*.rtf)", "Файлы HTML (*.*htm*)", "Текстовые файлы (*.txt)",
                                    "Все файлы (*.*)"}));
    EXPECT_EQ(Written(), Names{}) << "\"Все файлы\" writes nothing";
    EXPECT_EQ(kiv::GetGroupPath(kiv::TTempPathGroup::tpDefault), folder) << "the folder chosen is the group's";

    Answer(sfHtml, folder + "/страница.html");
    ExecuteSaveToFile(editor);
    EXPECT_EQ(Written(), (Names{"страница.html", "страница_files", "страница_files/img0.png"}));

    fs::remove_all(folder);
    fs::create_directories(folder);
    // Filter 0 rejects the dialog after recording what it proposed; the name is not used.
    Answer(0, {});
    ExecuteSaveToFile(editor);
    EXPECT_EQ(Written(), Names{}) << "cancelled";
    EXPECT_TRUE(alerts.empty());
}

TEST_F(DocumentSaveDialog, AWriteErrorIsTold) {
    // The text goes to base + ".txt", which is a folder.
    fs::create_directories(folder + "/y.txt");
    // The text filter turns "y.rtf" into "y.txt", the folder just made, so opening it for writing
    // fails.
    Answer(sfText, folder + "/y.rtf");
    ExecuteSaveToFile(editor);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("y.txt"), std::string::npos) << alerts[0];
}

}  // namespace
}  // namespace pagora
