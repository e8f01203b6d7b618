// The font name and size pick lists on an object with the design types' font properties: the
// lists offered, a name found whatever its letter case, a size shown though not listed (the
// bitwise complement), typed sizes taken or ignored, and the designer told of every change.
#include "modules/pagora/editor/pe_fonts.h"

#include <gtest/gtest.h>

#include <QObject>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../support/PropertyEditorDoubles.h"
#include "modules/pagora/editor/document_core_act.h"
#include "rtl/intf/design/DesignTypes.h"

namespace pagora::test {
namespace {

// A plain target for the editors: MEMBER makes moc read and write the fields straight, with no
// setter to alter a write. Q_OBJECT in a .cpp file is why the .moc is included at the end.
class TFontSample : public QObject {
    Q_OBJECT
    Q_PROPERTY(kiv::TDesignFontName FontName MEMBER name)
    Q_PROPERTY(kiv::TDesignFontSize FontSize MEMBER size)

public:
    kiv::TDesignFontName name;
    kiv::TDesignFontSize size;
};

class Fonts : public ::testing::Test {
protected:
    void SetUp() override { kiv::testing::App(); }
    // Builds one editor for both samples at once. The order of the objects matters: the tests set
    // a value in sample alone and expect to see it, so the first object is the one read, while
    // writes go to both.
    template <class Factory>
    kiv::ComPtr<kiv::IPropertyEditor> Make(const char* prop) {
        kiv::TPropertyEditorEnv env;
        env.objects = {&sample, &second};
        env.prop_name = prop;
        env.designer = designer;
        kiv::ComPtr<Factory> factory(new Factory);
        return factory->CreatePropertyEditor(env);
    }

    TFontSample sample, second;
    kiv::ComPtr<kivtest::CountingDesigner> designer{new kivtest::CountingDesigner};
};

}  // namespace

TEST_F(Fonts, NamesAreTheEditorsScalableFamiliesFoundWhateverTheirCase) {
    const QStringList families = EditorFontNames();
    // Fatal, because families[0] and families[1] are indexed below.
    ASSERT_GE(families.size(), 2) << "the machine has the test fonts";
    for (const QString& name : families) EXPECT_LE(name.size(), 32) << name.toStdString();
    QStringList sorted = families;
    sorted.sort();
    EXPECT_EQ(families, sorted);

    const std::string listed = families[1].toStdString();
    sample.name = {families[1].toLower().toStdString()};
    kiv::ComPtr<kiv::IPropertyEditor> editor = Make<TFontNamePropertyEditorFactory>("FontName");
    auto list = editor.As<kiv::IPropertyPicklist>();
    ASSERT_TRUE(list);
    EXPECT_EQ(kivtest::PickListTexts(*list).size(), static_cast<size_t>(families.size()));
    EXPECT_EQ(kivtest::PickListTexts(*list)[1], listed);
    EXPECT_EQ(list->PickListItemIndex(), 1) << "found in another letter case";
    EXPECT_EQ(editor->GetValue(), listed) << "shown as the list spells it";

    // An unlisted name is not carried the way an unlisted size is: the index is -1 and the value
    // shown is empty.
    sample.name = {"Нет такого шрифта"};
    editor->UpdateValue();
    EXPECT_EQ(list->PickListItemIndex(), -1);
    EXPECT_EQ(editor->GetValue(), "");

    list->PickListClick(0);
    EXPECT_EQ(sample.name.value, families[0].toStdString());
    EXPECT_EQ(second.name.value, families[0].toStdString()) << "every inspected object";
    EXPECT_EQ(list->PickListItemIndex(), 0);
    // One click counts as one change, though it wrote two objects.
    EXPECT_EQ(designer->modified, 1);
    editor->ClearValue();
    EXPECT_EQ(sample.name.value, "");
    EXPECT_EQ(list->PickListItemIndex(), -1);
    EXPECT_FALSE(editor->IsReadOnly());
}

TEST_F(Fonts, SizesNotListedAreCarriedByTheirComplement) {
    kiv::ComPtr<kiv::IPropertyEditor> editor = Make<TFontSizePropertyEditorFactory>("FontSize");
    auto list = editor.As<kiv::IPropertyPicklist>();
    auto text = editor.As<kiv::IPropertyTextEdit>();
    ASSERT_TRUE(list && text);
    EXPECT_EQ(kivtest::PickListTexts(*list), (std::vector<std::string>{"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24",
                                                     "26", "28", "36", "48", "72"}));
    EXPECT_TRUE(text->CanEditShow());
    EXPECT_EQ(text->GetEditMask(), "");

    // A listed size gives its position: 12 is at 4, 72 at 15. An unlisted one gives its
    // complement, ~13 = -14 and ~100 = -101, from which ~ gets the size back. Size 0 means none:
    // its index -1 is also ~0, so no unlisted size above 0 can be taken for it.
    const struct {
        int32_t size;
        int32_t index;
        const char* shown;
    } reads[] = {{0, -1, ""}, {12, 4, "12"}, {72, 15, "72"}, {13, ~13, "13"}, {100, ~100, "100"}};
    for (const auto& r : reads) {
        sample.size = {r.size};
        editor->UpdateValue();
        EXPECT_EQ(list->PickListItemIndex(), r.index) << r.size;
        EXPECT_EQ(editor->GetValue(), r.shown) << r.size;
        EXPECT_EQ(text->GetEditText(), r.shown) << r.size;
    }

    // Typed texts: whole numbers above 0 are taken; anything else leaves the size as it was.
    sample.size = {13};
    editor->UpdateValue();
    // The rows run on one editor, so modified is a running total: five ignored texts leave it at
    // 0, then 15 and 9 raise it to 1 and 2. The spaces around 15 are accepted.
    const struct {
        const char* typed;
        int32_t size;
        int modified;
    } typed[] = {{"abc", 13, 0}, {"1.5", 13, 0}, {"", 13, 0}, {"0", 13, 0}, {"-4", 13, 0}, {" 15 ", 15, 1}, {"9", 9, 2}};
    for (const auto& t : typed) {
        text->SetEditText(t.typed);
        EXPECT_EQ(sample.size.value, t.size) << t.typed;
        // A size of 13 marks the ignored texts: second was never given a size, so it stays at 0
        // until the first text is taken.
        EXPECT_EQ(second.size.value, t.size == 13 ? 0 : t.size) << t.typed;
        EXPECT_EQ(designer->modified, t.modified) << t.typed;
    }
    EXPECT_EQ(list->PickListItemIndex(), 1);

    // The argument is a position, not a size: entry 13 of the list is 36.
    list->PickListClick(13);
    EXPECT_EQ(sample.size.value, 36);
    EXPECT_EQ(editor->GetValue(), "36");
    // Clearing writes size 0, which reads back as nothing selected.
    editor->ClearValue();
    EXPECT_EQ(sample.size.value, 0);
    EXPECT_EQ(list->PickListItemIndex(), -1);
}

}  // namespace pagora::test

#include "pe_fontsTest.moc"
