// The HTML writer: the showcase document as its reviewed golden page, hostile texts and names
// escaped, lists nested as the markers say, the running image number, and the file form with its
// pictures under names of the writer's own in the folder the caller names.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../../../support/GoldenBytes.h"
#include "../../../support/ImageBytes.h"
#include "../../../support/ScratchFolders.h"
#include "../rtview/RtDocuments.h"
#include "modules/pagora/rt/RtHtmlWriter.h"

namespace pagora::rt {
namespace {

using test::TDoc;

// Counts occurrences that do not overlap, since each search resumes past the end of the last
// match. The searched text must not be empty: an empty one is found again at the same position and
// the loop never ends.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Every picture at "p" + its number.
TRtHtmlOptions NumberedPictures(const std::string& title) {
    // The hook accepts every picture and makes the location from the number alone, so the src in
    // the page shows which number the writer passed: number 0 gives "p0".
    TRtHtmlOptions options;
    options.Title = title;
    options.SaveImage = [](const TRVGraphicItemInfo&, int32_t imageNo, std::string& location) {
        location = "p" + std::to_string(imageNo);
        return true;
    };
    return options;
}

TEST(RtHtmlWriter, TheShowcaseIsItsGoldenPage) {
    test::TShowcase s;
    const std::string page = WriteHtml(s.doc.data, NumberedPictures("Справка"));
    EXPECT_TRUE(kiv::test::MatchesGoldenBytes(std::vector<uint8_t>(page.begin(), page.end()),
                                              QStringLiteral("pagora/html/showcase.html")));
    // What the golden page must show, read apart from the review: the merged cell spans its 2 x 2
    // positions and the three it covers write no cell (6 of 9 in the outer table, 2 nested), the
    // hidden cell's borders are none, the list is numbered from 1 and the picture is number 0.
    EXPECT_NE(page.find("<td rowspan=\"2\" colspan=\"2\""), std::string::npos);
    // An opening tag is matched by its start, so cells count whatever attributes they carry, while
    // "</td>" does not match. 6 outer cells and 2 nested ones give 8.
    EXPECT_EQ(Count(page, "<td"), 8u);
    EXPECT_NE(page.find("border-top:none;border-right:none;border-bottom:none;border-left:none;"), std::string::npos);
    EXPECT_NE(page.find("<ol style=\"list-style-type:decimal\" start=\"1\">"), std::string::npos);
    EXPECT_EQ(Count(page, "<li "), 2u);
    EXPECT_NE(page.find("<img src=\"p0\" alt=\"\" width=\"40\" height=\"24\""), std::string::npos);
    // The Cyrillic title must be in the page as the same bytes that were passed in, not as
    // character references.
    EXPECT_NE(page.find("<title>Справка</title>"), std::string::npos);
    EXPECT_NE(page.find("font-weight:bold;"), std::string::npos);
    EXPECT_NE(page.find("vertical-align:super;"), std::string::npos);
    EXPECT_NE(page.find("background-color:#ffff00;"), std::string::npos);
    EXPECT_NE(page.find("text-align:center;"), std::string::npos);
}

// Each case makes one input hostile and keeps the others plain, so a failure points at one
// escaping path. The expected fragment proves the text was kept in escaped form; the counts after
// it prove that no raw form slipped in elsewhere.
TEST(RtHtmlWriter, HostileTextsNamesAndLocationsAreEscaped) {
    struct Case {
        const char* name;
        std::string text, title, font, location;
        std::vector<std::string> present;  // as the page must hold them
    };
    // The font name passes through two layers: first CSS escapes, then HTML ones for the
    // attribute, so the quotes around the name come out as &#39;. Each CSS escape ends in a space,
    // which is part of it. Without that space the "}" before "body" would give \7dbody, and the b
    // would be read as another hex digit. The control case appends "b" separately for a similar
    // reason, as C++ would read \x1bb as a single escape.
    const Case cases[] = {
        {"text", "<script>alert('x')</script> & \"q\"", "t", "Arial", "p",
         {"&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot;"}},
        {"title", "t", "</title><script>alert(1)</script>", "Arial", "p",
         {"<title>&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;</title>"}},
        // The font name cannot end the attribute, the CSS string or the declaration.
        {"font attribute", "t", "t", "Arial\"><script>x</script>", "p",
         {"font-family:&#39;Arial\\22 \\3e \\3c script\\3e x\\3c \\2f script\\3e &#39;;"}},
        {"font declaration", "t", "t", "A';}body{color:red", "p",
         {"font-family:&#39;A\\27 \\3b \\7d body\\7b color\\3a red&#39;;"}},
        {"location", "t", "t", "Arial", "x\" onerror=\"alert(1)", {"src=\"x&quot; onerror=&quot;alert(1)\""}},
        // Control characters are not HTML: they are dropped.
        {"control", std::string("a\x01\x1b") + "b", "t", "Arial", "p", {">ab</span>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDoc doc;
        doc.style.TextStyles[0].FontName = c.font;
        doc.Text(c.text);
        // The picture is what makes the writer call the hook; without it the hostile location
        // would never reach the page.
        doc.Picture(4, 4, 0, false);
        TRtHtmlOptions options;
        options.Title = c.title;
        options.SaveImage = [&](const TRVGraphicItemInfo&, int32_t, std::string& location) {
            location = c.location;
            return true;
        };
        const std::string page = WriteHtml(doc.data, options);
        for (const std::string& fragment : c.present) EXPECT_NE(page.find(fragment), std::string::npos) << page;
        EXPECT_EQ(Count(page, "<script"), 0u) << page;
        // The raw quote is part of the searched text, so the escaped onerror=&quot; of the
        // location case does not count.
        EXPECT_EQ(Count(page, "onerror=\""), 0u) << page;
        // The hostile title must not open or repeat the element: its own "</title>" is text by
        // now.
        EXPECT_EQ(Count(page, "<title>"), 1u);
    }
}

// The tags of lists and paragraphs in order, styles left out.
std::string Structure(const std::string& page) {
    // The space or ">" after the name keeps longer tag names that begin with the same letters from
    // matching. The first group holds the slash of a closing tag, the second the name.
    static const std::regex tag("<(/?)(ol|ul|li|p)[ >]");
    std::string out;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), tag); it != std::sregex_iterator(); ++it)
        out += (out.empty() ? "" : " ") + (*it)[1].str() + (*it)[2].str();
    return out;
}

TEST(RtHtmlWriter, ListsNestByLevelAndEndWhereTheMarkersDo) {
    TDoc doc;
    const int32_t numbered = doc.AddDecimalList();
    // The second level starts as a copy of the first and then differs only in its type, so the
    // nested list must become a ul inside the ol.
    doc.style.ListStyles[numbered].Levels.push_back(doc.style.ListStyles[numbered].Levels[0]);
    doc.style.ListStyles[numbered].Levels[1].ListType = rvlstBullet;
    const struct {
        int32_t level;
        const char* text;
    } items[] = {{0, "a"}, {1, "b"}, {1, "c"}, {0, "d"}};
    for (const auto& item : items) {
        doc.Marker(numbered, item.level);
        doc.Text(item.text, 0, 0, false);
    }
    doc.Text("plain");
    doc.Marker(numbered, 0, 0, true, 5);
    doc.Text("e", 0, 0, false);
    // A marker of a list the sheet does not have is a bullet.
    doc.Marker(7, 0);
    doc.Text("f", 0, 0, false);

    const std::string page = WriteHtml(doc.data, {});
    // Item "b" opens its ul inside the li of "a", which stays open until "d" returns to level 0.
    // The plain paragraph closes the whole ol, so the next marker of the same list opens a new
    // one.
    EXPECT_EQ(Structure(page), "ol li ul li /li li /li /ul /li li /li /ol p /p ol li /li /ol ul li /li /ul");
    EXPECT_NE(page.find("<ol style=\"list-style-type:decimal\" start=\"1\">"), std::string::npos);
    EXPECT_NE(page.find("<ol style=\"list-style-type:decimal\" start=\"5\">"), std::string::npos);
    // One ul is the nested level of "b" and "c", the other comes from the marker with the unknown
    // list number 7.
    EXPECT_EQ(Count(page, "<ul style=\"list-style-type:disc\">"), 2u);
}

// The tag carries each picture's place in the document, so the record can set it against the
// number the hook was given.
TEST(RtHtmlWriter, TheImageNumberAdvancesOnlyForPicturesWritten) {
    TDoc doc;
    for (int i = 0; i < 4; ++i) doc.Picture(8, 8, 0, i == 0).Tag = std::to_string(i);
    std::vector<std::pair<std::string, int32_t>> asked;
    TRtHtmlOptions options;
    options.SaveImage = [&](const TRVGraphicItemInfo& picture, int32_t imageNo, std::string& location) {
        asked.emplace_back(picture.Tag, imageNo);
        location = "n" + std::to_string(imageNo);
        // The location is filled in even for the refused picture, so the return value alone
        // decides whether an img is written.
        return picture.Tag != "1";  // the second is left out
    };
    const std::string page = WriteHtml(doc.data, options);
    // Picture 1 is offered number 1 and refused, so picture 2 is offered number 1 again and
    // picture 3 gets 2. Numbers in the page therefore have no gaps.
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, int32_t>>{{"0", 0}, {"1", 1}, {"2", 1}, {"3", 2}}));
    EXPECT_EQ(Count(page, "<img "), 3u);
    EXPECT_NE(page.find("src=\"n2\""), std::string::npos);
    // A single n1 shows that the refused picture left no tag behind, though it was given the same
    // location.
    EXPECT_EQ(Count(page, "src=\"n1\""), 1u);
    // Without a hook no picture is written.
    EXPECT_EQ(Count(WriteHtml(doc.data, {}), "<img "), 0u);
}

TEST(RtHtmlWriter, BestWidthsArePixelsOrPercentages) {
    // Positive values are pixels, negative ones percentages capped at 100, so -250 gives 100%.
    // Zero sets no width.
    const struct {
        int32_t best;
        const char* css;  // nullptr: no width
    } cases[] = {{120, "width:120px;"}, {-50, "width:50%;"}, {-250, "width:100%;"}, {0, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.best);
        TDoc doc;
        TRVTableItemInfo& table = doc.Table(1, 1);
        // The table and its only cell get the same value, so a correct page holds the declaration
        // twice. In the zero case the text "width:" must not occur at all, not even as the end of
        // a longer property name.
        table.BestWidth = c.best;
        table.Cell(0, 0)->BestWidth = c.best;
        const std::string page = WriteHtml(doc.data, {});
        if (c.css)
            EXPECT_EQ(Count(page, c.css), 2u) << page;
        else
            EXPECT_EQ(Count(page, "width:"), 0u) << page;
    }
}

// The test's own web form: PNG and JPEG bytes as they are, nothing for the rest.
std::optional<TRtWebPicture> ByMagic(const TRVGraphicItemInfo& picture) {
    const auto& b = picture.Image;
    // Only the first two bytes are compared, and the size test comes first so that short data is
    // never indexed. The second member is the file extension that the writer puts after the
    // number.
    if (b.size() > 4 && b[0] == 0x89 && b[1] == 'P') return TRtWebPicture{b, "png"};
    if (b.size() > 4 && b[0] == 0xFF && b[1] == 0xD8) return TRtWebPicture{b, "jpg"};
    return std::nullopt;
}

// Lists direct entries only, folders included, without looking inside them. The set makes the
// comparison independent of the order in which the file system returns names.
std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(RtHtmlWriter, PicturesGoIntoTheNamedFolderUnderTheWritersOwnNames) {
    kiv::test::ScratchFolder scratch;
    TDoc doc;
    const std::vector<uint8_t> png = kiv::test::PngBytes(kiv::test::Square(6, 0xFF112233));
    const std::vector<uint8_t> jpeg = kiv::test::EncodedImage(kiv::test::Square(6, 0xFF445566), "JPEG");
    doc.Text("../../evil.png");
    TRVGraphicItemInfo& first = doc.Picture(6, 6);
    first.Image = png;
    // The path-like name stands both in the text and in the tag; neither may influence where the
    // picture is stored or what it is called.
    first.Tag = "../../evil.png";
    // These bytes are no picture to ByMagic, so this one is left out and takes no number: the JPEG
    // after it becomes img1, not img2.
    doc.Picture(6, 6).Image = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    doc.Picture(6, 6).Image = jpeg;

    const std::string pagePath = scratch.Path("doc.html");
    ASSERT_TRUE(SaveHtmlFile(doc.data, pagePath, "Документ", scratch.Path("doc_files"), "img", ByMagic));
    // Comparing the full listings also proves that no extra file was left in the scratch folder or
    // the picture folder.
    EXPECT_EQ(Listing(scratch.Dir()), (std::set<std::string>{"doc.html", "doc_files"}));
    EXPECT_EQ(Listing(scratch.Path("doc_files")), (std::set<std::string>{"img0.png", "img1.jpg"}));
    EXPECT_EQ(scratch.Read("doc_files/img0.png"), png);
    EXPECT_EQ(scratch.Read("doc_files/img1.jpg"), jpeg);
    const std::vector<uint8_t> written = scratch.Read("doc.html");
    const std::string page(written.begin(), written.end());
    // The folder was passed as a full path, but the page refers to it by a path relative to
    // itself, so the two can be moved together.
    EXPECT_NE(page.find("src=\"doc_files/img0.png\""), std::string::npos) << page;
    EXPECT_NE(page.find("src=\"doc_files/img1.jpg\""), std::string::npos);
    EXPECT_EQ(Count(page, "<img "), 2u);
    EXPECT_NE(page.find("<title>Документ</title>"), std::string::npos);
}

TEST(RtHtmlWriter, APrefixThatLeavesTheFolderIsRefusedAndNothingIsWritten) {
    // Both kinds of slash are tried, and a bare "..", which has no separator at all.
    for (const char* prefix : {"../img", "sub/img", "sub\\img", ".."}) {
        SCOPED_TRACE(prefix);
        kiv::test::ScratchFolder scratch;
        TDoc doc;
        // The picture is a valid one that would otherwise be saved, so the empty folder afterwards
        // is due to the prefix. Not even the page or the picture folder may be left behind.
        doc.Picture(6, 6, 0, true).Image = kiv::test::PngBytes(kiv::test::Square(6, 0xFF000000));
        EXPECT_FALSE(SaveHtmlFile(doc.data, scratch.Path("doc.html"), "t", scratch.Path("doc_files"), prefix, ByMagic));
        EXPECT_TRUE(Listing(scratch.Dir()).empty());
    }
}

TEST(RtHtmlWriter, APageThatCannotBeWrittenSaysSo) {
    kiv::test::ScratchFolder scratch;
    TDoc doc;
    doc.Text("t");
    // The parent folder "missing" does not exist, and the document has no pictures, so the failure
    // can only come from the page itself.
    EXPECT_FALSE(SaveHtmlFile(doc.data, scratch.Path("missing/doc.html"), "t", scratch.Path("doc_files"), "img", ByMagic));
}

}  // namespace
}  // namespace pagora::rt
