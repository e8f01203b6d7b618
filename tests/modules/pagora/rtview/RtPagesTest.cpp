// Documents cut into pages and printed: page breaks give pages, tables break between rows and
// never through a row or a merged cell, and a 30-page document printed by QPrinter to a PDF file
// has its 30 pages (or the range asked for) and its title.
#include <gtest/gtest.h>

#include <QFile>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "RtDocuments.h"
#include "modules/pagora/rtview/RtPages.h"

namespace pagora::rt {
namespace {

using test::TDoc;

// Builds documents in memory, formats them with TRtLayout or hands them to the page functions, and
// checks where the pages fall. CutPages is tested on a formatted layout, so its cuts can be
// compared with paragraph tops and table row positions. CountPages and PrintPages start from the
// document data and page metrics, and the PDF files they lead to are read back from disk. The
// fixture loads the document fonts before each test, because line heights, and with them the cuts,
// depend on the font.
class RtPagesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::UseDocumentFonts()); }
};

kiv::TPageMetrics A4() {
    kiv::TPageMetrics metrics;
    kiv::SetPageFormat(kiv::pfA4, metrics);
    // The order is left, top, right, bottom: the geometry test gets its 76 units on the left from
    // the 20 and its 38 on the right from the 10.
    metrics.margins = {20, 15, 10, 15};
    return metrics;
}

// Thirty chapters, each a heading on a new page and a few paragraphs.
void ThirtyChapters(TDoc& doc) {
    for (int chapter = 0; chapter < 30; ++chapter) {
        // The first heading asks for no break, so no empty page comes before it. With its five
        // paragraphs a chapter takes six, and chapter i (from 0) starts at paragraph 6 * i.
        doc.Text("Глава " + std::to_string(chapter + 1)).PageBreakBefore = chapter > 0;
        for (int i = 0; i < 5; ++i) doc.Text("Текст главы, абзац " + std::to_string(i) + ", несколько слов подряд.");
    }
}

int PdfPages(const QString& path) {
    QFile file(path);
    // -1 can equal no expected page count, so a file that was not written fails the comparison.
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray bytes = file.readAll();
    // The lookahead leaves out the /Pages nodes of the page tree, which would otherwise be counted
    // as pages. Latin-1 turns each byte into one character, so binary streams in the file do no
    // harm to the search.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    return static_cast<int>(QString::fromLatin1(bytes).count(page));
}

TEST_F(RtPagesTest, PageGeometryFromMillimetres) {
    const TRtPageGeometry g = TRtPageGeometry::FromMetrics(A4());
    EXPECT_EQ(g.width, 797);    // 210 mm / (212 / 805)
    EXPECT_EQ(g.height, 1128);  // 297 mm
    EXPECT_EQ(g.left, 76);
    EXPECT_EQ(g.right, 38);
    EXPECT_EQ(g.ContentWidth(), 797 - 76 - 38);
    // The 57 is one 15 mm margin: 15 * 805 / 212 = 56.96, rounded up.
    EXPECT_EQ(g.ContentHeight(), 1128 - 2 * 57);
}

TEST_F(RtPagesTest, PageBreaksStartPagesAndLongTextFlowsOn) {
    TDoc doc;
    ThirtyChapters(doc);
    TRtLayout layout(doc.data);
    layout.Format(600);
    // 2000 is far more than six short paragraphs need, so only the page breaks can cut here.
    std::vector<TRtPage> pages = CutPages(layout, 2000);
    ASSERT_EQ(pages.size(), 30u);
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].top, layout.Paras()[i * 6].top) << "page " << i << " starts with its chapter";
        if (i + 1 < pages.size()) {
            EXPECT_EQ(pages[i].bottom, pages[i + 1].top);
        }
    }
    // Pages lower than a chapter: the chapter goes on over several, each page whole lines.
    const int32_t line = layout.Paras()[0].height;
    pages = CutPages(layout, line * 4);
    // Six one-line paragraphs on pages of four lines give 4 + 2, two pages a chapter, and 30 * 2 =
    // 60.
    EXPECT_EQ(pages.size(), 60u);
    for (const TRtPage& page : pages) EXPECT_LE(page.bottom - page.top, line * 4);
}

TEST_F(RtPagesTest, ATableBreaksBetweenRowsAndKeepsMergedRowsTogether) {
    TDoc doc;
    doc.Text("Таблица на нескольких страницах");
    TRVTableItemInfo& table = doc.Table(40, 2);
    for (size_t r = 0; r < 40; ++r) test::CellText(*table.Cell(r, 1), "строка " + std::to_string(r));
    for (size_t r = 0; r + 1 < 40; r += 5) {
        // Joins rows r and r + 1 in the first column, for r = 0, 5, ... 35. The second column
        // keeps its separate cells, so a row boundary still exists inside each merged pair.
        ASSERT_TRUE(table.MergeCells(static_cast<int>(r), 0, 1, 2, true));
        test::CellText(*table.Cell(r, 0), "две строки");
    }
    doc.Text("После таблицы");
    TRtLayout layout(doc.data);
    layout.Format(500);
    const TRtPara& para = layout.Paras()[1];
    const TRtTableBox& box = *para.table;
    // Row positions are relative to the table, page tops to the layout; ty is the table's top in
    // layout coordinates.
    const int32_t ty = para.top + para.contentTop;
    const std::vector<TRtPage> pages = CutPages(layout, 250);
    ASSERT_GT(pages.size(), 3u);
    for (size_t i = 1; i < pages.size(); ++i) {
        const int32_t cut = pages[i].top;
        // Cuts outside the table or exactly on its edges have no row to respect.
        if (cut <= ty || cut >= ty + box.height) continue;
        bool onRow = false;
        for (size_t r = 0; r < 40; ++r)
            if (cut == ty + box.rowY[r]) {
                onRow = true;
                // Row r % 5 == 1 is the lower half of a merged pair: a cut at the top of row 6
                // would split the cell that covers rows 5 and 6.
                EXPECT_NE(r % 5, 1u) << "a cut between the rows of a merged cell";
            }
        EXPECT_TRUE(onRow) << "a cut through a row at " << cut;
    }
    for (const TRtPage& page : pages) EXPECT_LE(page.bottom - page.top, 250);
}

TEST_F(RtPagesTest, APrintedThirtyPageDocumentHasThirtyPages) {
    TDoc doc;
    ThirtyChapters(doc);
    EXPECT_EQ(CountPages(doc.data, A4()), 30);
    kiv::TPageMetrics low = A4();
    // The 15 mm margins above and below leave 10 mm for text.
    low.size.height = 40;  // a page lower than a chapter
    EXPECT_GT(CountPages(doc.data, low), 30);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        // The inner block destroys the printer before the file is read back, so the PDF is
        // complete by then.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.filePath("all.pdf"));
        EXPECT_EQ(PrintPages(doc.data, A4(), printer, QStringLiteral("doc-title")), 30);
    }
    EXPECT_EQ(PdfPages(folder.filePath("all.pdf")), 30);
    QFile file(folder.filePath("all.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The title is searched as UTF-16 with the high byte first: nine characters, 18 bytes. The
    // length must be given, since the literal begins with a zero byte.
    const QByteArray utf16Title("\0d\0o\0c\0-\0t\0i\0t\0l\0e", 18);
    EXPECT_TRUE(file.readAll().contains(utf16Title)) << "the job's title";
    // A range, and a range past the end.
    {
        QPdfWriter writer(folder.filePath("range.pdf"));
        EXPECT_EQ(PrintPages(doc.data, A4(), writer, QStringLiteral("range"), 2, 4), 3);
    }
    EXPECT_EQ(PdfPages(folder.filePath("range.pdf")), 3);
    {
        QPdfWriter writer(folder.filePath("past.pdf"));
        // Page numbers count from 1 and both ends are included: 29 to 99 is cut off at page 30,
        // which leaves two pages.
        EXPECT_EQ(PrintPages(doc.data, A4(), writer, QStringLiteral("past"), 29, 99), 2);
    }
    EXPECT_EQ(PdfPages(folder.filePath("past.pdf")), 2);
}

}  // namespace
}  // namespace pagora::rt
