// The paragraph proxies over an editing view of a small document: what they read of the paragraph
// at the caret, the interval rules, applying a changed paragraph (an equal style of the sheet is
// reused, else one is added), the names and options the inspector gets, and letting go of the
// editor when it goes.
#include "modules/pagora/inspect/dd_paragraph.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../model/DocumentBuilder.h"
#include "modules/pagora/model/dd_style.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/rtview/RtEditView.h"
#include "modules/pagora/style/dd_doc_style_nodes.h"

namespace pagora::test {
namespace {

// The spacing type is left at its default, which the interval test reads as percent: 150 comes out
// as one and a half lines.
rt::TParaInfo Percent(int32_t spacing, int32_t first = 0) {
    rt::TParaInfo para;
    para.LineSpacing = spacing;
    para.FirstIndent = first;
    return para;
}

// The document has three paragraphs of one text item each, so an item's index is also its
// paragraph's number.
class Paragraph : public ::testing::Test {
protected:
    void SetUp() override {
        kiv::testing::App();
        RegisterDocumentItemClasses();
        // Styles 0 and 2 are equal on purpose, to show which of two equal styles an edit picks.
        // Style 1 differs in both the spacing and the first-line indent.
        doc.Style().ParaStyles = {Percent(100), Percent(150, 20), Percent(100)};
        Builder(doc).Text("первый", 0, 0).Text("второй", 0, 1).Text("третий", 0, 2);
        view = std::make_unique<rt::RtEditView>();
        view->resize(400, 300);
        view->SetDocument(&doc.Items());
        // The main proxy passes the editor on to its indents and interval proxies, so the tests
        // set it once here.
        proxy.SetEditor(view.get());
    }
    // The caret into paragraph n (each text is 6 characters, one more place per paragraph start).
    void Into(int n) {
        // The positions are 1, 8 and 15 for paragraphs 0, 1 and 2, each one place past the start
        // of its paragraph.
        view->SetCaretPos(n * 7 + 1);
        // The style number comes from the view, so the caret has to be placed first; the other way
        // round the proxy would get the style of the previous paragraph.
        proxy.SetParagraph(&Sheet().ParaStyles[static_cast<size_t>(view->CurParaStyleNo())]);
    }
    rt::TRVStyle& Sheet() { return doc.Style(); }
    // ParaNo is an index into the sheet's paragraph styles. An edit can give the item another
    // index, so the tests ask again after each change.
    int32_t ParaOf(int item) const { return doc.Items().Items()[static_cast<size_t>(item)]->ParaNo; }
    uint32_t Flags(kiv::IInspectable& object, const char* prop) {
        kiv::TPropOptions options;
        object.GetPropOptions(prop, options);
        return options.flags;
    }

    // Members are destroyed in reverse order: the proxy goes before the view it edits through, and
    // the view before the document it displays.
    TDocumentText doc;
    std::unique_ptr<rt::RtEditView> view;  // made once the application is
    TOIObject proxy;
};

}  // namespace

TEST_F(Paragraph, TheIntervalTypeFollowsTheSpacingAndCustomSpacingShowsItsValue) {
    // The sub-proxy gets its paragraph through the main one, so calling Into is enough to set up
    // both.
    TOIInterval& interval = *proxy.IntervalProxy();
    Into(1);
    EXPECT_EQ(interval.GetIType(), TOIRoot::it15);
    EXPECT_EQ(Flags(interval, "Interval") & 1, 1u) << "a standard spacing hides its value";

    // Only the meaning of the number changes: the 150 that was a percentage is kept as 150 pixels.
    interval.SetIType(TOIRoot::itPx);
    EXPECT_EQ(interval.GetIType(), TOIRoot::itPx);
    EXPECT_EQ(interval.GetInterval(), 150);
    EXPECT_EQ(Flags(interval, "Interval") & 1, 0u);
    // The style is looked up through the item because the edit moved paragraph 1 to another style;
    // style 1 of the sheet is not the one to examine.
    const rt::TParaInfo& applied = Sheet().ParaStyles[static_cast<size_t>(ParaOf(1))];
    EXPECT_EQ(applied.LineSpacingType, rt::rvlsSpaceBetween);
    EXPECT_EQ(applied.LineSpacing, 150) << "150 pixels between the lines";

    // The types by their spacing: the standard percentages name their type unless custom.
    const struct {
        int32_t type, spacing;
        TInterval expected;
    } cases[] = {
        {rt::rvlsPercent, 100, TOIRoot::it10},      {rt::rvlsPercent, 200, TOIRoot::it20},
        {rt::rvlsPercent, 120, TOIRoot::itPc},      {rt::rvlsSpaceBetween, 100, TOIRoot::itPx},
        {rt::rvlsSpaceBetween, 7, TOIRoot::itPx},
    };
    for (const auto& c : cases) {
        rt::TParaInfo para = Percent(c.spacing);
        para.LineSpacingType = c.type;
        // Each row gets a new proxy, so the types chosen on the first one above cannot influence
        // the answer. The paragraph is a local one outside the sheet, as it is only read.
        TOIInterval fresh;
        fresh.SetEditor(view.get());
        fresh.SetParagraph(&para);
        EXPECT_EQ(fresh.GetIType(), c.expected) << c.type << " " << c.spacing;
    }

    // Back to a standard type: percent spacing again, its value hidden.
    interval.SetIType(TOIRoot::it20);
    // Choosing double spacing writes its own percentage, 200, over the 150 pixels set before.
    EXPECT_EQ(Sheet().ParaStyles[static_cast<size_t>(ParaOf(1))].LineSpacing, 200);
    EXPECT_EQ(Sheet().ParaStyles[static_cast<size_t>(ParaOf(1))].LineSpacingType, rt::rvlsPercent);
    EXPECT_EQ(interval.GetIType(), TOIRoot::it20);
    EXPECT_EQ(Flags(interval, "Interval") & 1, 1u);
}

TEST_F(Paragraph, AccessorsReadAndApplyTheParagraphAtTheCaret) {
    TOIIndents& indents = *proxy.Indents();
    Into(1);
    // The property is a yes or no over a number: the indent of 20 reads as yes and 0 as no.
    EXPECT_TRUE(indents.GetFIndent()) << "a first-line indent of 20";
    indents.SetFIndent(true);
    // Setting yes writes the fixed indent of 50 even where the 20 already read as yes, so writing
    // back the value just read can change the paragraph.
    EXPECT_EQ(Sheet().ParaStyles[static_cast<size_t>(ParaOf(1))].FirstIndent, 50);
    EXPECT_TRUE(indents.GetFIndent());
    indents.SetFIndent(false);
    EXPECT_EQ(Sheet().ParaStyles[static_cast<size_t>(ParaOf(1))].FirstIndent, 0);
    EXPECT_FALSE(indents.GetFIndent());

    // Each property is paired with the style field it has to reach. The values differ, so two
    // crossed properties would not go unnoticed.
    const struct {
        const char* prop;
        int value;
        int32_t rt::TParaInfo::*field;
    } cases[] = {
        {"LIndent", 30, &rt::TParaInfo::LeftIndent},
        {"RIndent", 12, &rt::TParaInfo::RightIndent},
        {"TIndent", 5, &rt::TParaInfo::SpaceBefore},
        {"BIndent", 9, &rt::TParaInfo::SpaceAfter},
    };
    for (const auto& c : cases) {
        // The write goes by name through Qt's property system, as an inspector does it;
        // setProperty returns false when the class declares no such property.
        ASSERT_TRUE(indents.setProperty(c.prop, c.value)) << c.prop;
        EXPECT_EQ(Sheet().ParaStyles[static_cast<size_t>(ParaOf(1))].*c.field, c.value) << c.prop;
        EXPECT_EQ(indents.property(c.prop).toInt(), c.value) << c.prop;
    }
    proxy.SetAlign(TOIObject::rvaCenter);
    EXPECT_EQ(Sheet().ParaStyles[static_cast<size_t>(ParaOf(1))].Alignment, rt::rvaCenter);
    EXPECT_EQ(proxy.GetAlign(), TOIObject::rvaCenter);
    // Only the caret's paragraph moved to other styles. Editing a style in place would have been
    // visible in any paragraph sharing it.
    EXPECT_EQ(ParaOf(0), 0) << "the other paragraphs keep their styles";
    EXPECT_EQ(ParaOf(2), 2);
}

TEST_F(Paragraph, TwoParagraphsEditedAlikeShareOneStyle) {
    Into(0);
    // No style equals the changed paragraph, so a copy with the indent is added as number 3, and
    // the sheet grows from three to four.
    proxy.Indents()->SetLIndent(40);
    const size_t styles = Sheet().ParaStyles.size();
    EXPECT_EQ(styles, 4u) << "a new style for the first";
    Into(2);
    proxy.Indents()->SetLIndent(40);
    EXPECT_EQ(Sheet().ParaStyles.size(), styles) << "no duplicate for the second";
    // Paragraph 2 started from style 2, which equals style 0, so the same edit gives an equal
    // result and finds style 3.
    EXPECT_EQ(ParaOf(0), ParaOf(2));
    EXPECT_EQ(Sheet().ParaStyles[static_cast<size_t>(ParaOf(2))].LeftIndent, 40);

    // Back to the values of an existing style: that style serves.
    proxy.Indents()->SetLIndent(0);
    // Without the indent the paragraph equals both style 0 and style 2. The first match is taken,
    // so it ends at 0 and not at the 2 it began with.
    EXPECT_EQ(ParaOf(2), 0);
    // The sheet does not shrink either; style 3 still serves paragraph 0.
    EXPECT_EQ(Sheet().ParaStyles.size(), styles);
}

TEST_F(Paragraph, NamesTranslationsAndOptionsAreTheInspectorsRules) {
    Into(0);
    EXPECT_EQ(proxy.GetObjectName(), "Стиль");
    EXPECT_EQ(proxy.Indents()->GetObjectName(), "");
    // The pairs are compared in the order the proxy gives them, so reordering its names makes
    // these checks fail too.
    const auto names = [](kiv::IInspectable& object) {
        kiv::TTranslationArray translations;
        object.GetTranslations(translations);
        std::vector<std::string> pairs;
        for (const auto& t : translations) pairs.push_back(t.name + "=" + t.translation);
        return pairs;
    };
    // Property names and the names of enumeration values share one list, so an alignment value is
    // translated by the same lookup as a property.
    EXPECT_EQ(names(proxy), (std::vector<std::string>{"Checkpoint=Якорь", "rvaLeft=По левому краю",
                                                      "rvaCenter=По центру", "rvaRight=По правому краю",
                                                      "rvaJustify=По ширине", "Indents=Отступы",
                                                      "Interval=Межстрочный интервал"}));
    EXPECT_EQ(names(*proxy.Indents()),
              (std::vector<std::string>{"Checkpoint=Якорь", "LIndent=Слева", "RIndent=Справа", "TIndent=Сверху",
                                        "BIndent=Снизу", "FIndent=Красная строка"}));
    EXPECT_EQ(names(*proxy.IntervalProxy()),
              (std::vector<std::string>{"Checkpoint=Якорь", "it10=Одинарный", "it15=Полуторный", "it20=Двойной",
                                        "itPx=в пикселах ...", "itPc=в процентах ...", "Interval=Интервал",
                                        "IType=Тип"}));
    // The indents are not handed out by this call, although the main proxy does have a sub-proxy
    // for them.
    EXPECT_EQ(proxy.GetPropObject("Indents"), nullptr);

    for (const char* prop : {"Name", "Tag"}) EXPECT_EQ(Flags(proxy, prop), 1u) << prop;
    EXPECT_EQ(Flags(proxy, "Align"), 0u);
    // The flag is compared whole here: hidden is the only bit set while the sheet has no library.
    EXPECT_EQ(Flags(proxy, "Checkpoint"), 1u) << "the item at the caret has no checkpoint";
    EXPECT_EQ(proxy.GetCheckpoint().toStdString(), "");
}

// The checkpoint of the item at the caret is renamed keeping its tag and its raise-event flag.
TEST_F(Paragraph, CheckpointRenamesTheCaretItemsCheckpoint) {
    TDocumentText marked;
    marked.Style().ParaStyles = {Percent(100)};
    // The checkpoint is added before the text because it attaches to the item that comes next; the
    // check below finds it on the first item.
    marked.Items().AddNamedCheckpointExTag("начало", true, "тег");
    Builder(marked).Text("первый");
    view->SetDocument(&marked.Items());
    view->SetCaretPos(1);
    // The paragraph has to come from the sheet of the document now in the view, not from the
    // fixture's.
    proxy.SetParagraph(&marked.Style().ParaStyles[0]);
    EXPECT_EQ(proxy.GetCheckpoint().toStdString(), "начало");
    EXPECT_EQ(Flags(proxy, "Checkpoint") & 1, 0u) << "shown where there is one";
    proxy.SetCheckpoint("конец");
    // The checkpoint is fetched from the item after the renaming, so the check does not depend on
    // whether the object was changed or replaced.
    const rt::TRVCheckpoint* renamed = marked.Items().Items().front()->Checkpoint.get();
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(*renamed, (rt::TRVCheckpoint{"конец", "тег", true}));
    EXPECT_EQ(proxy.GetCheckpoint().toStdString(), "конец");
    // The view outlives the local document, so it is given back the fixture's one before the local
    // one is destroyed.
    view->SetDocument(&doc.Items());
}

TEST_F(Paragraph, ABoundLibraryMakesEveryParagraphPropertyReadOnly) {
    // The loader is installed before the number is set, because binding the library calls for it.
    // It answers any number with a bare root node, so the test needs no stored library.
    doc.Style().SetLibraryLoader([](double id) { return std::make_unique<style::TRootNode>(id); });
    doc.Style().SetLibraryID(42);
    // Without a bound library the flags below would fail for a reason that has nothing to do with
    // them, so the test stops here.
    ASSERT_EQ(doc.Style().LibraryID(), 42);
    Into(0);
    const struct {
        kiv::IInspectable* object;
        std::vector<const char*> props;
    } proxies[] = {
        {&proxy, {"Align", "Indents", "Interval", "Checkpoint"}},
        {proxy.Indents(), {"FIndent", "LIndent", "RIndent", "TIndent", "BIndent"}},
        {proxy.IntervalProxy(), {"IType", "Interval"}},
    };
    // Only the read-only bit, 8, is examined. Other bits may be set as well: Interval is also
    // hidden under the standard spacing of paragraph 0, and Checkpoint because the item has none.
    for (const auto& p : proxies)
        for (const char* prop : p.props) EXPECT_EQ(Flags(*p.object, prop) & 8, 8u) << prop;
}

TEST_F(Paragraph, TheProxiesLetGoOfAnEditorThatWent) {
    // A second view of the same document, owned by the test so that it can be destroyed while the
    // proxy lives on.
    auto editor = std::make_unique<rt::RtEditView>();
    editor->SetDocument(&doc.Items());
    proxy.SetEditor(editor.get());
    proxy.SetParagraph(&Sheet().ParaStyles[1]);
    EXPECT_TRUE(proxy.Indents()->GetFIndent()) << "the sub-proxies got the paragraph and the editor";
    editor.reset();
    // Destroying the view clears the paragraph too, in the main proxy and in its sub-proxies,
    // although the style itself is still in the sheet.
    EXPECT_EQ(proxy.Paragraph(), nullptr);
    EXPECT_EQ(proxy.Indents()->Paragraph(), nullptr);
    EXPECT_FALSE(proxy.Indents()->GetFIndent());
    proxy.Indents()->SetLIndent(70);  // nothing to apply to
    // An edit could have changed a style or added one, so the whole sheet is searched for the
    // value.
    for (const auto& para : Sheet().ParaStyles) EXPECT_NE(para.LeftIndent, 70);
    // With no paragraph the properties are hidden, which keeps the inspector from offering an edit
    // that would have no effect.
    EXPECT_EQ(Flags(proxy, "Align") & 1, 1u) << "nothing to show";
    EXPECT_EQ(Flags(*proxy.IntervalProxy(), "IType") & 1, 1u);
}

}  // namespace pagora::test
