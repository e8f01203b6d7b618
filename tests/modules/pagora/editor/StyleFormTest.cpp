// The list styles dialog: the selected style shown in the fields, type changes and edits, the
// preview, adding and deleting (not a style a marker uses), cancelling, confirming with the markers
// moved onto their styles' new numbers, and the editor's "Стили списков" through the dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../../../support/ImagePickerDouble.h"
#include "EditorOnKernel.h"
#include "modules/pagora/editor/dd_style_form.h"
#include "modules/pagora/rt/RVItem.h"
#include "platform/ui/ImageList.h"
#include "rtl/gui/grids/EventGrid.h"

namespace pagora {
namespace {

// Runs the list styles dialog over small documents built from one-level styles and marked
// paragraphs. A marker names its style by its index in the document's ListStyles, so deleting a
// style means renumbering the markers behind it, and several tests check both together. The usual
// path is Document to build the state, a form made by the test, and Run to open it modally and act
// on it from a queued script. Inside the script `Styles()` shows the dialog's working copy; the
// document's own styles are read after Run, when Ok has written them back or Cancel has left them
// alone.
rt::TRVListInfo ListStyle(const std::string& name, int32_t type, const std::string& format, int32_t start = 1,
                          int32_t marker = 0, int32_t left = 0) {
    rt::TRVListInfo style;
    style.StyleName = name;
    rt::TRVListLevel level;
    level.ListType = type;
    level.FormatString = format;
    level.StartFrom = start;
    level.MarkerIndent = marker;
    level.LeftIndent = left;
    style.Levels.push_back(level);
    return style;
}

// A style's name, first level's type, format and start, to compare sheets by.
std::string Describe(const rt::TRVListInfo& style) {
    // A style without levels makes `at` throw instead of reading past the end. The indents and the
    // Standard flag are left out of the text, so two styles differing only in those compare as
    // equal.
    const rt::TRVListLevel& level = style.Levels.at(0);
    return style.StyleName + "|" + std::to_string(level.ListType) + "|" + level.FormatString + "|" +
           std::to_string(level.StartFrom);
}
std::vector<std::string> Describe(const std::vector<rt::TRVListInfo>& styles) {
    std::vector<std::string> described;
    for (const rt::TRVListInfo& style : styles) described.push_back(Describe(style));
    return described;
}

class StyleForm : public test::EditorOnKernel {
protected:
    // The document: these list styles and one marked paragraph for each list number given.
    void Document(std::vector<rt::TRVListInfo> styles, const std::vector<int32_t>& markedWith) {
        // The old items go first, so no marker from an earlier case is left pointing into the new
        // style list.
        editor.Document().Items().Clear();
        editor.Document().Style().ListStyles = std::move(styles);
        rt::TCustomRVData& items = editor.Document().Items();
        for (int32_t list : markedWith) {
            items.AddItem(std::make_unique<rt::TRVMarkerItemInfo>(list, 0, 1, false));
            auto text = std::make_unique<rt::TRVTextItemInfo>();
            text->SetText("пункт " + std::to_string(list));
            // Keeps the text in the marker's paragraph; without it the text would start a
            // paragraph of its own beside an empty marked one.
            text->SameAsPrev = true;
            items.AddItem(std::move(text));
        }
        // Handed to the editor last, when both the styles and the markers that refer to them are
        // in place.
        editor.SetDocument(&items);
    }
    std::vector<int32_t> MarkerLists() {
        std::vector<int32_t> lists;
        // Text items are skipped by the cast, so the result has one number per marker, in the
        // order the items are visited.
        editor.Document().Items().EnumItems([&](rt::TCustomRVItemInfo& item, rt::TCustomRVData&, size_t) {
            if (auto* marker = dynamic_cast<rt::TRVMarkerItemInfo*>(&item)) lists.push_back(marker->ListNo);
        });
        return lists;
    }
    // Runs the dialog over the document; the script acts on it once it is shown.
    int32_t Run(TStyleForm& form, std::function<void(TStyleForm&)> script, int32_t current = -10) {
        // The form belongs to the calling test and SelectStyle does not return before the dialog
        // closes, so holding it by reference is enough. The timer has to be queued first, because
        // the modal loop blocks this function.
        QTimer::singleShot(0, [&form, script] {
            ASSERT_EQ(QApplication::activeModalWidget(), &form);
            script(form);
        });
        // The answer is the number of the chosen style, or -1 when the dialog is cancelled.
        return form.SelectStyle(editor.Document().Items(), current);
    }
    static void Select(TStyleForm& form, int32_t row) { form.grdStyles->SetRow(row); }
};

TEST_F(StyleForm, TheSelectedStyleIsShownInTheFields) {
    struct Case {
        const char* name;
        rt::TRVListInfo style;
        int kindItem;
        bool startShown, imageShown, extraEnabled;
        QString extra;
        int start, marker, gap;
    };
    // The last number is a gap and not the stored left indent: 30 - 10 gives 20 for the bullets
    // and 24 - 4 gives 20 for the numbering. The extra text is the format without its counter, so
    // "%s." shows as ".". The type box offers two kinds only, so letters fall back to item 0,
    // while an image list selects no item and disables the text field.
    const Case cases[] = {
        {"bullets", ListStyle("Маркеры", rt::rvlstBullet, "•", 1, 10, 30), 0, false, false, true, "•", 1, 10, 20},
        {"numbering", ListStyle("Номера", rt::rvlstDecimal, "%s.", 5, 4, 24), 1, true, false, true, ".", 5, 4, 20},
        {"another kind shows as bullets", ListStyle("Буквы", rt::rvlstLowerAlpha, "%s)", 1, 0, 12), 0, false, false,
         true, ")", 1, 0, 12},
        {"images", ListStyle("Картинки", rt::rvlstImageList, "", 1, 0, 40), -1, false, true, false, "", 1, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document({c.style}, {});
        TStyleForm form;
        form.Init(kernel.Get());
        Run(form, [&c](TStyleForm& f) {
            EXPECT_EQ(f.cbxType->currentIndex(), c.kindItem);
            // Asks whether the field itself is hidden within the form, which does not depend on
            // the form being on the screen.
            EXPECT_EQ(f.edtStartFrom->isVisibleTo(&f), c.startShown);
            EXPECT_EQ(f.btnImgSelect->isVisibleTo(&f), c.imageShown);
            EXPECT_EQ(f.edtAdvText->isEnabled(), c.extraEnabled);
            EXPECT_EQ(f.edtAdvText->text(), c.extra);
            EXPECT_EQ(f.edtStartFrom->value(), c.start);
            EXPECT_EQ(f.edtIndent->value(), c.marker);
            EXPECT_EQ(f.edtIndentAnother->value(), c.gap);
            EXPECT_TRUE(f.chkAlwaysSave->isChecked());
            f.btnCancel->click();
        });
    }
}

TEST_F(StyleForm, TheDialogsTexts) {
    TStyleForm form;
    EXPECT_EQ(form.windowTitle(), "Стили списков");
    EXPECT_EQ(form.chkAlwaysSave->text(), "Всегда сохранять");
    EXPECT_EQ(form.chkAlwaysSave->toolTip(), "Временные стили не будут сохранены, если не используются в документе");
    EXPECT_EQ(form.cbxType->count(), 2);
    EXPECT_EQ(form.cbxType->itemText(0), "Маркеры");
    EXPECT_EQ(form.cbxType->itemText(1), "Нумерация");
    EXPECT_EQ(form.edtStartFrom->minimum(), 1);
    EXPECT_EQ(form.edtStartFrom->maximum(), 999);
    EXPECT_EQ(form.edtIndent->maximum(), 999);
    EXPECT_EQ(form.edtIndentAnother->maximum(), 999);
    QStringList labels;
    for (QLabel* label : form.findChildren<QLabel*>()) labels << label->text();
    // Only these labels are required; the form may hold others, such as ones showing no fixed
    // caption.
    for (const char* text : {"Тип:", "начать с:", "изображение:", "Доп. текст:", "Перед маркером:", "Маркер-текст:"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(form.action_add->text(), "Добавить");
    EXPECT_EQ(form.action_del->text(), "Удалить");
    EXPECT_EQ(form.btnOk->text(), "ОК");
    EXPECT_TRUE(form.btnOk->isDefault());
    EXPECT_EQ(form.btnCancel->text(), "Отмена");
}

TEST_F(StyleForm, AStyleAMarkerUsesCannotBeDeleted) {
    // Both markers use style 0 and none uses style 1, so one style is locked and the other is
    // free.
    Document({ListStyle("первый", rt::rvlstBullet, "•"), ListStyle("второй", rt::rvlstDecimal, "%s.")}, {0, 0});
    TStyleForm form;
    Run(form, [](TStyleForm& f) {
        Select(f, 0);
        EXPECT_TRUE(f.StyleUsed(0));
        EXPECT_FALSE(f.action_del->isEnabled());
        EXPECT_EQ(f.action_del->toolTip(), "Стиль используется");
        // Triggering the action in spite of its state must still leave both styles in the list.
        f.action_del->trigger();
        EXPECT_EQ(f.Styles().size(), 2u);
        Select(f, 1);
        EXPECT_FALSE(f.StyleUsed(1));
        EXPECT_TRUE(f.action_del->isEnabled());
        EXPECT_NE(f.action_del->toolTip(), "Стиль используется");
        f.btnCancel->click();
    });
}

TEST_F(StyleForm, CancellingKeepsTheDocumentsStyles) {
    // Kept as a separate copy, because the document's own list is what the test compares with it
    // afterwards.
    const std::vector<rt::TRVListInfo> styles = {ListStyle("первый", rt::rvlstDecimal, "%s."),
                                                  ListStyle("второй", rt::rvlstBullet, "•")};
    Document(styles, {0});
    TStyleForm form;
    const int32_t answer = Run(form, [](TStyleForm& f) {
        Select(f, 0);
        f.ChangeKind(TStyleForm::lkBullets);
        Select(f, 1);
        f.action_del->trigger();
        f.action_add->trigger();
        // One style was deleted and one added, so the count is back at two although the contents
        // differ. That is why the check after the run compares descriptions and not sizes.
        EXPECT_EQ(f.Styles().size(), 2u);
        f.btnCancel->click();
    });
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(Describe(editor.Document().Style().ListStyles), Describe(styles));
    EXPECT_EQ(MarkerLists(), std::vector<int32_t>{0});
}

TEST_F(StyleForm, TypeChangesKeepTheExtraText) {
    struct Case {
        const char* name;
        rt::TRVListInfo style;
        int32_t kind;
        int32_t type;
        std::string format;
        bool startShown;
    };
    // The extra text survives each change and only the counter comes or goes: "%s." becomes "."
    // for bullets, ")" becomes "%s)" for numbering, and "%s-" becomes "-" for images.
    const Case cases[] = {
        {"numbering to bullets drops the counter", ListStyle("н", rt::rvlstDecimal, "%s."), TStyleForm::lkBullets,
         rt::rvlstBullet, ".", false},
        {"bullets to numbering puts it first", ListStyle("м", rt::rvlstBullet, ")"), TStyleForm::lkNumbering,
         rt::rvlstDecimal, "%s)", true},
        {"to images", ListStyle("к", rt::rvlstDecimal, "%s-"), TStyleForm::lkImages, rt::rvlstImageList, "-", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document({c.style}, {});
        TStyleForm form;
        Run(form, [&c](TStyleForm& f) {
            f.ChangeKind(c.kind);
            // The working copy already holds the new type and format before Ok is clicked.
            const rt::TRVListLevel& level = f.Styles()[0].Levels[0];
            EXPECT_EQ(level.ListType, c.type);
            EXPECT_EQ(level.FormatString, c.format);
            EXPECT_EQ(f.edtStartFrom->isVisibleTo(&f), c.startShown);
            if (c.kind == TStyleForm::lkImages) {
                // A style just turned into an image bullet has no image chosen yet, which -1
                // stands for.
                EXPECT_EQ(level.ImageIndex, -1);
            }
            f.btnOk->click();
        });
        // After Ok the document's own style must carry the same format as the working copy did.
        EXPECT_EQ(editor.Document().Style().ListStyles[0].Levels[0].FormatString, c.format);
    }
}

TEST_F(StyleForm, EditsReachTheSelectedStyle) {
    Document({ListStyle("н", rt::rvlstDecimal, "%s.", 1, 5, 25)}, {0});
    TStyleForm form;
    Run(form, [](TStyleForm& f) {
        // As the user types it: the field reports the edit.
        f.edtAdvText->setText(")");
        // QLineEdit emits textEdited for user input but not for setText, so the signal is sent by
        // hand. The spin boxes and the check box below need no such help, since changing their
        // values from code emits their signals.
        emit f.edtAdvText->textEdited(")");
        f.edtStartFrom->setValue(7);
        f.edtIndent->setValue(12);
        f.edtIndentAnother->setValue(30);
        f.chkAlwaysSave->setChecked(false);
        f.btnOk->click();
    });
    const rt::TRVListInfo& style = editor.Document().Style().ListStyles.at(0);
    const rt::TRVListLevel& level = style.Levels[0];
    // The field held only ")"; the counter is put back in front of it because the style is
    // numbered.
    EXPECT_EQ(level.FormatString, "%s)");
    EXPECT_EQ(level.StartFrom, 7);
    EXPECT_EQ(level.MarkerIndent, 12);
    // The second field is the distance from marker to text, so the stored left indent is the sum
    // 12 + 30.
    EXPECT_EQ(level.LeftIndent, 42);
    EXPECT_FALSE(style.Standard);
    // The marker starts at its level's new start.
    bool found = false;
    editor.Document().Items().EnumItems([&](rt::TCustomRVItemInfo& item, rt::TCustomRVData&, size_t) {
        if (auto* marker = dynamic_cast<rt::TRVMarkerItemInfo*>(&item)) {
            found = true;
            EXPECT_EQ(marker->StartFrom, 7);
        }
    });
    // The check on the start number sits inside the visit and would pass unnoticed if no marker
    // were visited.
    EXPECT_TRUE(found);
}

TEST_F(StyleForm, TheImageButtonPicksTheBulletsImage) {
    struct Case {
        const char* name;
        int32_t imageBefore, listBefore;
        std::optional<int32_t> answer;
        int32_t preselected, imageAfter, listAfter;
    };
    // An image index of 0 counts as none and is passed to the picker as -1, while 5 and 7 are
    // preselected as they are. An unset list, -1, becomes the 16 x 16 one only when an image is
    // chosen; cancelling leaves both values untouched.
    const Case cases[] = {
        {"chosen; the list defaults to the kernel's small one", 5, -1, 2250, 5, 2250, kiv::size16x16},
        {"chosen; a list already set stays", 7, kiv::size32x32, 31, 7, 31, kiv::size32x32},
        {"no image yet: nothing preselected", 0, -1, 12, -1, 12, kiv::size16x16},
        {"cancelled", 5, -1, std::nullopt, 5, 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rt::TRVListInfo style = ListStyle("к", rt::rvlstImageList, "");
        style.Levels[0].ImageIndex = c.imageBefore;
        style.Levels[0].ImageList = c.listBefore;
        Document({style}, {});
        kiv::ComPtr<kivtest::TPickerDouble> picker(new kivtest::TPickerDouble);
        picker->answer = c.answer;
        // Set before Init and Run, so the picker is in place when the script clicks the button.
        kernel->imageSelector = kiv::ComPtr<kiv::IImageSelector>(picker.Get());
        TStyleForm form;
        form.Init(kernel.Get());
        Run(form, [](TStyleForm& f) {
            ASSERT_TRUE(f.btnImgSelect->isVisibleTo(&f));
            f.btnImgSelect->click();
            f.btnOk->click();
        });
        EXPECT_EQ(picker->runs, 1);
        // A mask with one bit per size: just the 16 x 16 bit is set, even in the case whose style
        // already names the 32 x 32 list.
        EXPECT_EQ(picker->sizes, 1u << kiv::size16x16);
        EXPECT_EQ(picker->selected, c.preselected);
        const rt::TRVListLevel& level = editor.Document().Style().ListStyles.at(0).Levels[0];
        EXPECT_EQ(level.ImageIndex, c.imageAfter);
        EXPECT_EQ(level.ImageList, c.listAfter);
    }
}

TEST_F(StyleForm, ThePreviewShowsFourMarkedParagraphsOfTheSelectedStyle) {
    Document({ListStyle("м", rt::rvlstBullet, "•"), ListStyle("н", rt::rvlstDecimal, "%s.", 3)}, {});
    TStyleForm form;
    Run(form, [](TStyleForm& f) {
        Select(f, 1);
        rt::TCustomRVData& preview = f.PreviewItems();
        // Four paragraphs of two items each, a marker followed by its text, which is also why the
        // loop steps by two.
        ASSERT_EQ(preview.ItemCount(), 8u);
        std::vector<std::string> shown;
        for (size_t i = 0; i < preview.ItemCount(); i += 2) {
            auto* marker = dynamic_cast<rt::TRVMarkerItemInfo*>(&preview.Item(i));
            ASSERT_NE(marker, nullptr);
            // The style shown is row 1 of the dialog, yet its preview markers carry list number 0,
            // so they do not use the document's numbering of styles.
            EXPECT_EQ(marker->ListNo, 0);
            // Only the first marker restarts the count, at the style's start of 3; the others
            // continue it, giving 4, 5 and 6.
            EXPECT_EQ(marker->Reset, i == 0);
            EXPECT_EQ(preview.Item(i + 1).Text(), "текст текст текст");
            shown.push_back(marker->DisplayString);
        }
        EXPECT_EQ(shown, (std::vector<std::string>{"3.", "4.", "5.", "6."}));
        f.btnCancel->click();
    });
}

namespace {

// A kernel whose 16 x 16 list holds four images, the fourth red.
class TImages : public QObject, public kiv::platform::TImageList {
public:
    TImages() : kiv::platform::TImageList(16, 16) {
        // The position in this list is the image's index, so red is index 3 and the three white
        // ones cannot be mistaken for it when red pixels are counted.
        for (QColor color : {Qt::white, Qt::white, Qt::white, Qt::red}) {
            QPixmap face(16, 16);
            face.fill(color);
            Add(face);
        }
    }
};
// The list is a member, so the pointer handed out stays valid as long as the kernel does. Sizes
// other than 16 x 16 get null, which is the case of a list the kernel lacks.
class TKernelWithImages : public kiv::test::TKernelDouble {
public:
    TImages images;
    void GetImageList(QObject*& list, kiv::TImageSize size) override {
        list = size == kiv::size16x16 ? &images : nullptr;
    }
};

int RedPixels(const QImage& shot) {
    int red = 0;
    // Adds one for each pixel that is exactly red, so a blended or recoloured pixel does not
    // count.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) red += shot.pixelColor(x, y) == QColor(Qt::red);
    return red;
}

}  // namespace

// An image bullet is drawn from the kernel's list the level names; an image the kernel lacks draws
// nothing.
TEST_F(StyleForm, ThePreviewDrawsImageBulletsFromTheKernelsLists) {
    // `drawn` means that red pixels are expected. Index 1 is an image the list has, but a white
    // one, so it counts as not drawn here, while index 9 and the 32 x 32 list have no image to
    // draw at all.
    const struct {
        const char* kernel;
        int32_t list, index;
        bool drawn;
    } cases[] = {
        {"with the list", kiv::size16x16, 3, true},
        {"another image", kiv::size16x16, 1, false},
        {"an index past the list", kiv::size16x16, 9, false},
        {"a list it lacks", kiv::size32x32, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kernel);
        rt::TRVListInfo style = ListStyle("к", rt::rvlstImageList, "", 1, 0, 24);
        style.Levels[0].ImageList = c.list;
        style.Levels[0].ImageIndex = c.index;
        Document({style}, {0});
        // Declared before the form, so it is released after the form that was initialised with it.
        kiv::ComPtr<TKernelWithImages> images{new TKernelWithImages};
        TStyleForm form;
        form.Init(images.Get());
        Run(form, [&](TStyleForm& f) {
            Select(f, 0);
            const QImage shot = f.rvPreview->grab().toImage();
            // Four paragraphs, each with its 16 x 16 bullet.
            EXPECT_EQ(RedPixels(shot), c.drawn ? 4 * 16 * 16 : 0);
            f.btnCancel->click();
        });
    }
}

TEST_F(StyleForm, DeletingAnUnusedStyleMovesTheLaterMarkers) {
    // Style 1 is the one no marker uses. Deleting it moves the third style from 2 to 1, so the
    // markers {0, 2, 2} have to become {0, 1, 1} to keep their style.
    Document({ListStyle("первый", rt::rvlstBullet, "•"), ListStyle("лишний", rt::rvlstBullet, "-"),
              ListStyle("третий", rt::rvlstDecimal, "%s.")},
             {0, 2, 2});
    TStyleForm form;
    const int32_t answer = Run(form, [](TStyleForm& f) {
        Select(f, 1);
        f.action_del->trigger();
        // The new style is appended as number 2, the number the third style had before. A marker
        // left at 2 would therefore point at a valid but wrong style, which only the comparison of
        // the numbers reveals.
        f.action_add->trigger();
        EXPECT_EQ(f.Styles().size(), 3u);
        EXPECT_EQ(f.Styles()[2].Levels.size(), 1u);
        EXPECT_EQ(f.Styles()[2].Levels[0].ImageList, kiv::size16x16);
        // The selected row decides the answer, so choosing row 0 is what makes Run return 0.
        Select(f, 0);
        f.btnOk->click();
    });
    EXPECT_EQ(answer, 0);
    const std::vector<rt::TRVListInfo>& styles = editor.Document().Style().ListStyles;
    ASSERT_EQ(styles.size(), 3u);
    EXPECT_EQ(styles[0].StyleName, "первый");
    EXPECT_EQ(styles[1].StyleName, "третий");
    EXPECT_EQ(MarkerLists(), (std::vector<int32_t>{0, 1, 1}));
    // The markers count again in their new list.
    std::vector<std::string> shown;
    editor.Document().Items().EnumItems([&](rt::TCustomRVItemInfo& item, rt::TCustomRVData&, size_t) {
        if (auto* marker = dynamic_cast<rt::TRVMarkerItemInfo*>(&item)) shown.push_back(marker->DisplayString);
    });
    // The two moved markers are numbered from the start of their style, 1, and not from their
    // position in the document.
    EXPECT_EQ(shown, (std::vector<std::string>{"•", "1.", "2."}));
}

TEST_F(StyleForm, TheSelectionModeStartsAtTheCurrentListAndConfirmsOnADoubleClick) {
    Document({ListStyle("м", rt::rvlstBullet, "•"), ListStyle("н", rt::rvlstDecimal, "%s.")}, {});
    TStyleForm form;
    const int32_t answer = Run(form, [](TStyleForm& f) {
        EXPECT_EQ(f.grdStyles->Row(), 1);
        // The double click alone closes the dialog as confirmed, with no button pressed, and the
        // answer is the row the dialog opened on.
        emit f.grdStyles->DblClick();
    }, 1);
    EXPECT_EQ(answer, 1);
}

TEST_F(StyleForm, TheEditorsListStylesCommandRunsTheDialog) {
    struct Case {
        const char* name;
        bool confirm;
        bool modified;
    };
    for (const Case& c : {Case{"confirmed", true, true}, Case{"cancelled", false, false}}) {
        SCOPED_TRACE(c.name);
        Document({ListStyle("м", rt::rvlstBullet, "•")}, {0});
        // Cleared after the document is built, so the flag read at the end tells only what the
        // command did.
        editor.SetModified(false);
        editor.ActionLStyleEdit->Update();
        ASSERT_TRUE(editor.ActionLStyleEdit->Enabled());
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<TStyleForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            shown = true;
            (c.confirm ? form->btnOk : form->btnCancel)->click();
        });
        // The command reports success even when the dialog is cancelled; only the editor's
        // modified flag tells the two outcomes apart.
        EXPECT_TRUE(editor.ActionLStyleEdit->Execute());
        EXPECT_TRUE(shown);
        EXPECT_EQ(editor.Modified(), c.modified);
    }
}

}  // namespace
}  // namespace pagora
