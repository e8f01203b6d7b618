// Printing the editor's document as the print dialog answers: the whole 30-page document, a page
// range, nothing for a selection, the job titled Документ:"name" after the control's name, and the
// page taken from the printer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPrintDialog>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "EditorOnKernel.h"
#include "modules/pagora/editor/document_print.h"

namespace pagora {
namespace {

class DocumentPrint : public test::EditorOnKernel {
protected:
    void SetUp() override {
        EditorOnKernel::SetUp();
        ASSERT_TRUE(folder.isValid());
        // Thirty chapters, each a heading on a new page and a few paragraphs (a chapter fits an A4
        // page in any font).
        std::vector<std::string> paragraphs;
        for (int chapter = 1; chapter <= 30; ++chapter) {
            if (chapter > 1) paragraphs.push_back({});
            paragraphs.push_back("Глава " + std::to_string(chapter));
            for (int i = 0; i < 5; ++i) paragraphs.push_back("Текст главы, абзац " + std::to_string(i) + ", несколько слов.");
        }
        Paragraphs(paragraphs);
        editor.setObjectName(QStringLiteral("Письмо"));
    }

    // Prints into a PDF file of that name: the pages printed.
    int Print(const QString& name, QPrinter::PrintRange range, int from = 0, int to = 0) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.filePath(name));
        return PrintDocument(editor, printer, range, from, to);
    }
    QByteArray Pdf(const QString& name) const {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static int PageCount(const QByteArray& pdf) {
        static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
        return static_cast<int>(QString::fromLatin1(pdf).count(page));
    }

    QTemporaryDir folder;
};

// The text as a PDF string of UTF-16 (big-endian) code units.
QByteArray Utf16Be(const QString& text) {
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() >> 8));
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
    }
    return bytes;
}

TEST_F(DocumentPrint, TheTitleNamesTheControl) {
    EXPECT_EQ(PrintTitle(editor), QStringLiteral("Документ:\"Письмо\""));
    editor.setObjectName(QStringLiteral("DocumentEditor1"));
    EXPECT_EQ(PrintTitle(editor), QStringLiteral("Документ:\"DocumentEditor1\""));
}

TEST_F(DocumentPrint, AllPagesPrintTheThirtyPagesUnderTheTitle) {
    QPrinter printer(QPrinter::HighResolution);
    EXPECT_EQ(DocumentPageCount(editor, printer), 30);
    ASSERT_EQ(Print("all.pdf", QPrinter::AllPages, 5, 6), 30) << "all pages, whatever range the printer held";
    const QByteArray pdf = Pdf("all.pdf");
    EXPECT_EQ(PageCount(pdf), 30);
    EXPECT_TRUE(pdf.contains(Utf16Be(QStringLiteral("Документ:\"Письмо\"")))) << "the job's title";
}

TEST_F(DocumentPrint, ARangePrintsOnlyItsPagesAndASelectionNothing) {
    const struct {
        const char* name;
        QPrinter::PrintRange range;
        int from, to;
        int pages;  // -1: no file at all
    } cases[] = {
        {"range.pdf", QPrinter::PageRange, 2, 4, 3},
        {"one.pdf", QPrinter::PageRange, 30, 30, 1},
        {"past.pdf", QPrinter::PageRange, 29, 99, 2},
        {"selection.pdf", QPrinter::Selection, 1, 30, -1},
        {"current.pdf", QPrinter::CurrentPage, 1, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(Print(name, c.range, c.from, c.to), std::max(c.pages, 0));
        if (c.pages < 0) {
            EXPECT_FALSE(QFileInfo::exists(folder.filePath(name)));
        } else {
            EXPECT_EQ(PageCount(Pdf(name)), c.pages);
        }
    }
}

TEST_F(DocumentPrint, ThePageIsThePrintersPaperOrientationAndMargins) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(20, 15, 10, 5),
                                      QPageLayout::Millimeter));
    const kiv::TPageMetrics metrics = PrinterPageMetrics(printer);
    EXPECT_NEAR(metrics.size.width, 210, 0.5);
    EXPECT_NEAR(metrics.size.height, 148, 0.5);
    EXPECT_EQ(metrics.orientation, kiv::poLandscape);
    EXPECT_NEAR(metrics.margins.left, 20, 0.01);
    EXPECT_NEAR(metrics.margins.top, 15, 0.01);
    EXPECT_NEAR(metrics.margins.right, 10, 0.01);
    EXPECT_NEAR(metrics.margins.bottom, 5, 0.01);
    // A page lower than a chapter: the chapters go on over more pages.
    QPrinter low(QPrinter::HighResolution);
    low.setPageLayout(QPageLayout(QPageSize(QSizeF(120, 30), QPageSize::Millimeter), QPageLayout::Portrait,
                                  QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
    EXPECT_GT(DocumentPageCount(editor, low), 30);
}

// The print command's dialog over a PDF printer: the pages offered are 1 to the count, the range
// preset to all; accepted, it prints what it was left with.
TEST_F(DocumentPrint, ThePrintDialogOffersThePagesAndPrintsWhatItIsLeftWith) {
    const struct {
        const char* name;
        bool accept;
        QPrinter::PrintRange range;
        int from, to;
        int pages;  // -1: no file
    } cases[] = {
        {"dialog-all.pdf", true, QPrinter::AllPages, 0, 0, 30},
        {"dialog-range.pdf", true, QPrinter::PageRange, 3, 7, 5},
        {"dialog-cancel.pdf", false, QPrinter::AllPages, 0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.filePath(QString::fromLatin1(c.name)));
        int minPage = 0, maxPage = 0, presetTo = 0;
        QAbstractPrintDialog::PrintRange presetRange = QAbstractPrintDialog::Selection;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            minPage = dialog->minPage();
            maxPage = dialog->maxPage();
            presetTo = dialog->toPage();
            presetRange = dialog->printRange();
            if (!c.accept) return dialog->reject();
            // What the user leaves the dialog with: the page range's button and numbers.
            if (c.range == QPrinter::PageRange) {
                auto* range = dialog->findChild<QRadioButton*>("printRange");
                auto* from = dialog->findChild<QSpinBox*>("from");
                auto* to = dialog->findChild<QSpinBox*>("to");
                ASSERT_TRUE(range && from && to);
                EXPECT_EQ(to->maximum(), 30);
                range->click();
                to->setValue(c.to);
                from->setValue(c.from);
            }
            dialog->accept();
        });
        EXPECT_EQ(ExecutePrint(editor, printer), c.accept);
        EXPECT_EQ(minPage, 1);
        EXPECT_EQ(maxPage, 30);
        EXPECT_EQ(presetTo, 30) << "to the last page";
        EXPECT_EQ(presetRange, QAbstractPrintDialog::AllPages);
        if (c.pages < 0) {
            EXPECT_FALSE(QFileInfo::exists(printer.outputFileName()));
        } else {
            EXPECT_EQ(PageCount(Pdf(QString::fromLatin1(c.name))), c.pages);
        }
    }
}

}  // namespace
}  // namespace pagora
