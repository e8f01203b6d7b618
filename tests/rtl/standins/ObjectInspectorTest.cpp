#include "rtl/standins/ObjectInspector.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <array>

#include "../../QtTestApp.h"
#include "../../support/PropertyEditorDoubles.h"
#include "platform/ui/ImageList.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/core/objects/DesignObjects.h"
#include "rtl/intf/design/DesignTypes.h"
#include "rtl/tools/collections/ZvCollections.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv::test {

// Types whose properties get editors of their own.
struct TPickMark {};
struct TTextMark {};

namespace {

// The properties cover the kinds of row: a check box, a combo box, line edits, a read-only label
// and two marker types for registered editors. Labels come from "TR:" class info or
// GetTranslations, and "OI:" class info with 1 hides a row. Q_OBJECT in a source file needs the
// .moc include at the end.
class TSample : public TImplements<TComponentWithInterface, IInspectable> {
    Q_OBJECT
    Q_PROPERTY(bool Flag MEMBER flag)
    Q_PROPERTY(Kind Mode MEMBER mode)
    Q_PROPERTY(QString Caption MEMBER caption)
    Q_PROPERTY(int Count MEMBER count)
    Q_PROPERTY(int Id READ Id)
    Q_PROPERTY(kiv::test::TPickMark Pick READ Pick)
    Q_PROPERTY(kiv::test::TTextMark Text READ Text)
    Q_PROPERTY(QString Secret MEMBER secret)
    Q_PROPERTY(QString Annotated MEMBER annotated)
    Q_CLASSINFO("TR:Caption", "Заголовок")
    Q_CLASSINFO("OI:Annotated", "1")

public:
    enum Kind { kindA, kindB };
    Q_ENUM(Kind)

    int Id() const { return 42; }
    TPickMark Pick() const { return {}; }
    TTextMark Text() const { return {}; }

    std::string GetObjectName() override { return "Образец"; }
    void GetTranslations(TTranslationArray& translations) override {
        translations.push_back({"Flag", "Флаг"});
        translations.push_back({"kindB", "Второй"});
    }
    // Answers from the object's present state, so a refresh after a change can show or hide Secret
    // and switch Count's highlight on at 0 and off at other values. Flags are added with |=,
    // leaving what the caller had set.
    void GetPropOptions(const std::string& propName, TPropOptions& options) override {
        if (propName == "Secret" && hideSecret) options.flags |= kOIHidden;
        if (propName == "Count" && count == 0) {
            options.flags |= kOIHighlighted;
            options.image_index = 5;
        }
    }
    QObject* GetPropObject(const std::string&) override { return nullptr; }

    bool flag = false;
    Kind mode = kindA;
    QString caption = "первый";
    int count = 3;
    QString secret, annotated;
    bool hideSecret = true;
};

// An object whose "Font" property leads to another object, which leads back to the first.
class TTextOwner : public TImplements<TComponentWithInterface, IInspectable> {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER caption)
    Q_PROPERTY(QString Empty MEMBER empty)
    Q_PROPERTY(QString Hidden MEMBER hidden)
    Q_PROPERTY(int Font MEMBER font)
    Q_PROPERTY(int Size MEMBER size)
    Q_CLASSINFO("TR:Caption", "Заголовок")
    Q_CLASSINFO("OI:Hidden", "1")

public:
    std::string GetObjectName() override { return {}; }
    void GetTranslations(TTranslationArray& translations) override { translations.push_back({"Font", "Шрифт"}); }
    void GetPropOptions(const std::string&, TPropOptions&) override {}
    // Just Font can lead to another object, and with a null link it is a plain integer row. The
    // link is borrowed; tests may point two owners at each other to form a cycle.
    QObject* GetPropObject(const std::string& propName) override { return propName == "Font" ? link : nullptr; }

    QString caption = "первый", empty, hidden = "скрытый";
    int font = 0, size = 7;
    QObject* link = nullptr;
};

// Ten images keep index 5, used by the sample and the fake editor, in range. Draw fills the square
// with one colour and ignores the index, because the tests ask whether an icon is there, not
// which.
class TImages : public QObject, public platform::TImageList {
public:
    TImages() : platform::TImageList(16, 16) {}
    int Count() const override { return 10; }
    void Draw(QPainter& painter, int x, int y, int, bool = true) const override {
        painter.fillRect(x, y, Width(), Height(), Qt::red);
    }
};

// An editor of the two marker types: a pick list of three rows (the second with an image) or a
// masked text, with an edit button; it records what the grid asks.
class TFakeEditor : public TImplements<TPropertyEditor, IPropertyPicklist, IPropertyTextEdit> {
public:
    explicit TFakeEditor(const TPropertyEditorEnv& env) : env(env) {}
    void GetOptions(TPropOptions& options) override { options.flags = kOIEditButton; }
    std::string GetValue() override { return "значение"; }
    void EditButtonClick() override {
        // Refuse comes before the change of state here and in UpdateValue and PickListClick, so a
        // refused call leaves the fake as it was and the tests can tell it from an accepted one.
        Refuse();
        ++buttonClicks;
    }
    void UpdateValue() override {
        Refuse();
        ++updates;
    }
    int32_t GetPickListCount() override { return 3; }
    int32_t PickListItemIndex() override { return picked; }
    void PickListClick(int32_t index) override {
        Refuse();
        picked = index;
    }
    void GetPickListRow(int32_t index, TPickListRow& row) override {
        row.text = "строка " + std::to_string(index);
        // Index 0 stands for no image, so row 1 alone gets an icon.
        row.image_index = index == 1 ? 5 : 0;
    }
    bool CanEditShow() override { return true; }
    std::string GetEditText() override { return text; }
    std::string GetEditMask() override { return "!99.99.9999\\ 99:99:99;1"; }
    void SetEditText(const std::string& value) override { text = value; }

    // While set, what the editor is asked to do raises.
    void Refuse() const {
        if (refuse) throw Exception("Отсутствуют метаданные таблицы 91");
    }
    TPropertyEditorEnv env;
    bool refuse = false;
    int updates = 0;
    int buttonClicks = 0;
    // Starts on the last row, so a combo box left at its first entry would be noticed.
    int32_t picked = 2;
    std::string text = "01.02.2024 10:00:00";
};

// A pick-list editor and a text editor: the same fake, seen through one interface each.
class TPickOnly : public TImplements<TPropertyEditor, IPropertyPicklist> {
public:
    // Exposes the pick-list side alone, so the grid cannot choose the text side. The fake is
    // borrowed from the factory, which has to keep it alive as long as this editor is used.
    explicit TPickOnly(TFakeEditor* fake) : fake_(fake) {}
    void GetOptions(TPropOptions& options) override { fake_->GetOptions(options); }
    std::string GetValue() override { return fake_->GetValue(); }
    void EditButtonClick() override { fake_->EditButtonClick(); }
    void UpdateValue() override { fake_->UpdateValue(); }
    int32_t GetPickListCount() override { return fake_->GetPickListCount(); }
    int32_t PickListItemIndex() override { return fake_->PickListItemIndex(); }
    void PickListClick(int32_t index) override { fake_->PickListClick(index); }
    void GetPickListRow(int32_t index, TPickListRow& row) override { fake_->GetPickListRow(index, row); }

private:
    TFakeEditor* fake_;
};
class TTextOnly : public TImplements<TPropertyEditor, IPropertyTextEdit> {
public:
    // GetOptions, UpdateValue and EditButtonClick are not forwarded, so the base class answers
    // them and refuse has no effect through this editor.
    explicit TTextOnly(TFakeEditor* fake) : fake_(fake) {}
    std::string GetValue() override { return fake_->GetValue(); }
    bool CanEditShow() override { return true; }
    std::string GetEditText() override { return fake_->GetEditText(); }
    std::string GetEditMask() override { return fake_->GetEditMask(); }
    void SetEditText(const std::string& value) override { fake_->SetEditText(value); }

private:
    TFakeEditor* fake_;
};

template <class E>
class TEditorFactory : public TImplements<TInterfacedObject, IPropertyEditorFactory> {
public:
    // Each call replaces the kept fake. A test must therefore take fake again after rows have been
    // rebuilt; a reference such as the one in the refusal test holds until the next editor is
    // made.
    ComPtr<IPropertyEditor> CreatePropertyEditor(const TPropertyEditorEnv& env) override {
        fake = std::make_unique<TFakeEditor>(env);
        return ComPtr<IPropertyEditor>(new E(fake.get()));
    }
    std::unique_ptr<TFakeEditor> fake;
};

class THost : public TImplements<TInterfacedObject, IObjectInspectorHost> {
public:
    IObjectInspector* inspector = nullptr;
    int changes = 0;
    // Refreshes the inspector from inside its own notification, so an edit has to survive the rows
    // being read again while its handler still runs. The plain pointer must be set before the
    // first edit.
    void PropertyChanged() override {
        ++changes;
        inspector->UpdateValues();
    }
};

class ObjectInspectorTest : public ::testing::Test {
protected:
    // App() comes first because Qt widgets need an application object. The cast to
    // TStandInObjectInspector holds because the factory makes that class; it gives the tests Row,
    // ValueWidget and the editor registration.
    ObjectInspectorTest() {
        testing::App();
        ComPtr<IObjectInspector> made;
        CreateStandInObjectInspectorFactory()->CreateObjectInspector(nullptr, made);
        inspector = made;
        grid = static_cast<TStandInObjectInspector*>(inspector.Get());
        host->inspector = inspector.Get();
        inspector->SetHost(host.Get());
        inspector->SetImages(&images);
        // The short name is registered although the property declares kiv::test::TPickMark, so the
        // grid has to match without the namespaces.
        grid->RegisterPropertyEditor("TPickMark", pickFactory.Get());
        grid->RegisterPropertyEditor("TTextMark", textFactory.Get());
    }
    // Empties the grid while the sample and the fakes still exist, since members are destroyed
    // after this body has run.
    ~ObjectInspectorTest() override { inspector->SetObjects({}); }
    template <class W>
    W* Value(const char* name) {
        // Gives null both for a missing row and for a widget of another class, so a check on
        // Value<QLabel> also tests the kind of widget.
        return qobject_cast<W*>(grid->ValueWidget(name));
    }
    QString Label(const char* name) { return grid->Row(name) ? grid->Row(name)->text(0) : QString("<hidden>"); }

    TSample sample;
    TImages images;
    ComPtr<THost> host{new THost};
    ComPtr<TEditorFactory<TPickOnly>> pickFactory{new TEditorFactory<TPickOnly>};
    ComPtr<TEditorFactory<TTextOnly>> textFactory{new TEditorFactory<TTextOnly>};
    ComPtr<IObjectInspector> inspector;
    TStandInObjectInspector* grid = nullptr;
};

TEST_F(ObjectInspectorTest, RowsFollowTheReflectionTheTranslationsAndTheHiddenFlag) {
    inspector->SetObjects({&sample});
    auto* tree = qobject_cast<QTreeWidget*>(inspector->GetControl());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->headerItem()->text(0).toStdString(), "Образец");
    const struct {
        const char* name;
        const char* label;
    } rows[] = {{"Flag", "Флаг"},          {"Mode", "Mode"},       {"Caption", "Заголовок"},
                {"Count", "Count"},        {"Id", "Id"},           {"Pick", "Pick"},
                {"Text", "Text"},          {"Secret", "<hidden>"}, {"Annotated", "<hidden>"},
                {"objectName", "<hidden>"}};
    // Label gives "<hidden>" when there is no row. That must hold for objectName too, which
    // QObject itself brings.
    for (const auto& row : rows) EXPECT_EQ(Label(row.name).toStdString(), row.label) << row.name;

    EXPECT_TRUE(Value<QCheckBox>("Flag"));
    ASSERT_TRUE(Value<QComboBox>("Mode"));
    EXPECT_EQ(Value<QComboBox>("Mode")->itemText(1).toStdString(), "Второй") << "enumeration names translated";
    EXPECT_EQ(Value<QLineEdit>("Caption")->text().toStdString(), "первый");
    EXPECT_EQ(Value<QLabel>("Id")->text().toStdString(), "42") << "read-only";

    // The object's say is asked again on every refresh.
    sample.hideSecret = false;
    inspector->UpdateValues();
    EXPECT_EQ(Label("Secret").toStdString(), "Secret");

    inspector->SetObjects({});
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_EQ(grid->ValueWidget("Flag"), nullptr);
}

TEST_F(ObjectInspectorTest, PlainEditsWriteThePropertyAndTellTheHost) {
    inspector->SetObjects({&sample});
    Value<QCheckBox>("Flag")->click();
    EXPECT_TRUE(sample.flag);
    QComboBox* mode = Value<QComboBox>("Mode");
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
    // signal is sent by hand.
    mode->setCurrentIndex(1);
    emit mode->activated(1);
    EXPECT_EQ(sample.mode, TSample::kindB);

    // A text that is no number leaves the property alone: after "abc" the count is still 17 and
    // the edit shows 17 again.
    const struct {
        const char* typed;
        int count;
    } counts[] = {{"17", 17}, {"abc", 17}, {"-2", -2}};
    for (const auto& c : counts) {
        QLineEdit* edit = Value<QLineEdit>("Count");
        edit->setText(c.typed);
        // setText clears the modified mark, so it is set afterwards to make the text look typed.
        edit->setModified(true);
        emit edit->editingFinished();
        EXPECT_EQ(sample.count, c.count) << c.typed;
        EXPECT_EQ(edit->text().toStdString(), std::to_string(c.count)) << "the value read back";
    }
    // One change for the check box, one for the combo box and three for the typed texts: the
    // refused "abc" is reported to the host as well.
    EXPECT_EQ(host->changes, 5);

    // Without host the grid reads its values again itself.
    inspector->SetHost(nullptr);
    sample.caption = "второй";
    Value<QCheckBox>("Flag")->click();
    EXPECT_EQ(Value<QLineEdit>("Caption")->text().toStdString(), "второй");
    EXPECT_EQ(host->changes, 5);
}

TEST_F(ObjectInspectorTest, RegisteredEditorsShowPickListsMaskedTextsAndTheEditButton) {
    inspector->SetObjects({&sample});
    ASSERT_TRUE(pickFactory->fake);
    EXPECT_EQ(pickFactory->fake->env.prop_name, "Pick");
    EXPECT_EQ(pickFactory->fake->env.objects, std::vector<QObject*>{&sample});

    QComboBox* pick = Value<QComboBox>("Pick");
    ASSERT_NE(pick, nullptr);
    ASSERT_EQ(pick->count(), 3);
    EXPECT_EQ(pick->itemText(2).toStdString(), "строка 2");
    EXPECT_EQ(pick->currentIndex(), 2);
    EXPECT_TRUE(pick->itemIcon(0).isNull());
    EXPECT_FALSE(pick->itemIcon(1).isNull()) << "the image of the inspector's list";
    // The index of the combo box is not touched here; it moves from 2 to 0 because the grid reads
    // the editor's choice back.
    emit pick->activated(0);
    EXPECT_EQ(pickFactory->fake->picked, 0);
    EXPECT_EQ(pick->currentIndex(), 0);

    // Flag 256: an edit button beside the value.
    auto* button = grid->Row("Pick")->treeWidget()->itemWidget(grid->Row("Pick"), 1)->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(pickFactory->fake->buttonClicks, 1);

    QLineEdit* text = Value<QLineEdit>("Text");
    ASSERT_NE(text, nullptr);
    // The editor's mask is turned into Qt's form: 9 becomes 0, a digit that may be left out, the
    // backslash before the blank goes, and so do the leading ! and the ;1. Qt reads what follows
    // the semicolon as the character for empty places.
    EXPECT_EQ(text->inputMask().toStdString(), "00.00.0000 00:00:00;_");
    EXPECT_EQ(text->text().toStdString(), "01.02.2024 10:00:00");
    text->setText("05.06.2025 11:12:13");
    text->setModified(true);
    emit text->editingFinished();
    EXPECT_EQ(textFactory->fake->text, "05.06.2025 11:12:13");
    // The pick, the button and the typed text count one each.
    EXPECT_EQ(host->changes, 3);

    // Without its editor the marker property is a plain, read-only value.
    grid->UnregisterPropertyEditor("TPickMark");
    // The rows are made in SetObjects, so the objects are set again for the missing editor to
    // show.
    inspector->SetObjects({&sample});
    EXPECT_TRUE(Value<QLabel>("Pick"));
}

// What an editor raises reaches the user as the inspector's message; the row stays as it showed,
// the host hears of no change, and nothing leaves the Qt handler.
TEST_F(ObjectInspectorTest, AnEditorsRefusalIsShownAndLeavesTheRowAsItWas) {
    std::vector<std::string> alerts;
    // The hook takes the messages that would go to the user. It refers to a local vector, so it is
    // removed at the end of the test.
    AppUi::SetAlertHook([&](const std::string& text, const std::string&) { alerts.push_back(text); });
    inspector->SetObjects({&sample});
    TFakeEditor& fake = *pickFactory->fake;
    EXPECT_GE(fake.updates, 1) << "the inspector reads the value through the editor";
    QComboBox* pick = Value<QComboBox>("Pick");
    ASSERT_NE(pick, nullptr);
    ASSERT_EQ(pick->currentIndex(), 2);
    auto* button = grid->Row("Pick")->treeWidget()->itemWidget(grid->Row("Pick"), 1)->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);

    fake.refuse = true;
    pick->setCurrentIndex(0);  // the user's choice, which the editor refuses
    emit pick->activated(0);
    button->click();
    inspector->UpdateValues();
    // One message each for the pick, the button and UpdateValues, which calls the editor's
    // UpdateValue.
    EXPECT_EQ(alerts, std::vector<std::string>(3, "Отсутствуют метаданные таблицы 91"));
    EXPECT_EQ(fake.picked, 2);
    // The combo box was already moved to 0, so the grid has put it back to the index the editor
    // still reports.
    EXPECT_EQ(pick->currentIndex(), 2);
    EXPECT_EQ(pick->count(), 3);
    EXPECT_EQ(fake.buttonClicks, 0);
    EXPECT_EQ(host->changes, 0);

    fake.refuse = false;
    emit pick->activated(1);
    EXPECT_EQ(fake.picked, 1);
    EXPECT_EQ(host->changes, 1);
    EXPECT_EQ(alerts.size(), 3u);
    AppUi::SetAlertHook({});
}

// Flag 64 makes the label stand out while it is given; the options' image stands before it.
TEST_F(ObjectInspectorTest, HighlightAndImageFollowTheOptionsOnEveryRefresh) {
    inspector->SetObjects({&sample});
    ASSERT_NE(grid->Row("Count"), nullptr);
    EXPECT_FALSE(grid->Row("Count")->font(0).bold());
    EXPECT_TRUE(grid->Row("Count")->icon(0).isNull());
    EXPECT_FALSE(grid->Row("Caption")->font(0).bold());
    // At 0 the sample asks for the highlight and image 5; the refresh at 2 below has to take both
    // away again.
    sample.count = 0;
    inspector->UpdateValues();
    EXPECT_TRUE(grid->Row("Count")->font(0).bold());
    EXPECT_FALSE(grid->Row("Count")->icon(0).isNull());
    EXPECT_FALSE(grid->Row("Caption")->font(0).bold());
    sample.count = 2;
    inspector->UpdateValues();
    EXPECT_FALSE(grid->Row("Count")->font(0).bold());
    EXPECT_TRUE(grid->Row("Count")->icon(0).isNull());
}

TEST_F(ObjectInspectorTest, TextWalkFollowsPropertyObjectsOnceAndSelectsByPath) {
    TTextOwner owner, font;
    owner.link = &font;
    font.link = &owner;  // a way back that the walked set stops
    font.caption = "вложенный";
    std::vector<std::array<std::string, 3>> seen;  // text, ref, title
    const TEnumTextCallback record = [&](const std::string& text, const TTextLocateFunc& locate) {
        std::string ref, title;
        // Starts at a value of its own, so that a write by locate would show.
        int32_t img = 5;
        locate(ref, title, img);
        EXPECT_EQ(img, 5);  // the stand-in's places have no image of their own
        seen.push_back({text, ref, title});
    };
    ZvIntegerSet walked;
    inspector->EnumTextProperties(&owner, walked, record);
    // The references join property names with dots, the titles join the translated labels. Empty
    // and Hidden give nothing, nor do the integers, and Font.Font leads back to an object already
    // walked.
    const std::vector<std::array<std::string, 3>> expected = {
        {"первый", "Caption", "Заголовок"},
        {"вложенный", "Font.Caption", "Шрифт.Заголовок"},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(walked.Count(), 2);
    seen.clear();
    // The walked set belongs to the caller and spans calls: font is in it, so a walk that starts
    // there reports nothing.
    inspector->EnumTextProperties(&font, walked, record);
    EXPECT_TRUE(seen.empty());

    inspector->SetObjects({&owner, &sample});
    std::vector<QObject*> shown;
    inspector->GetInspectedObjects(shown);
    EXPECT_EQ(shown, (std::vector<QObject*>{&owner, &sample}));
    // The semicolon path makes the row of its first name current; the dotted form is what names a
    // nested row.
    inspector->SelectProperty("Font;Caption");
    EXPECT_EQ(grid->Row("Font")->treeWidget()->currentItem(), grid->Row("Font"));
    inspector->SelectProperty("Size");
    EXPECT_EQ(grid->Row("Size")->treeWidget()->currentItem(), grid->Row("Size"));
    inspector->SetObjects({});  // before the objects go
}

TEST_F(ObjectInspectorTest, APropertysObjectShowsItsOwnRowsUnderIt) {
    TTextOwner owner, font, other;
    owner.link = &font;
    font.link = &owner;  // the way back is a plain row
    font.caption = "вложенный";
    other.caption = "другой";
    inspector->SetObjects({&owner});
    QTreeWidgetItem* fontRow = grid->Row("Font");
    ASSERT_NE(fontRow, nullptr);
    EXPECT_EQ(fontRow->text(0).toStdString(), "Шрифт");
    EXPECT_EQ(grid->ValueWidget("Font"), nullptr) << "the object's row has no value of its own";
    ASSERT_NE(grid->Row("Font.Caption"), nullptr);
    EXPECT_EQ(grid->Row("Font.Caption")->parent(), fontRow);
    EXPECT_EQ(Label("Font.Caption").toStdString(), "Заголовок") << "the object's own translations";
    EXPECT_EQ(Value<QLineEdit>("Font.Caption")->text().toStdString(), "вложенный");
    EXPECT_EQ(Label("Font.Hidden").toStdString(), "<hidden>") << "the object's own hidden flag";
    ASSERT_NE(Value<QLineEdit>("Font.Font"), nullptr) << "an object already shown is not walked again";
    EXPECT_EQ(Value<QLineEdit>("Font.Font")->text().toStdString(), "0");

    // An edit below writes the property's object and tells the host.
    QLineEdit* size = Value<QLineEdit>("Font.Size");
    ASSERT_NE(size, nullptr);
    size->setText("12");
    size->setModified(true);
    emit size->editingFinished();
    // Font.Size and Size belong to different objects: 12 goes to font, and owner keeps its 7.
    EXPECT_EQ(font.size, 12);
    EXPECT_EQ(owner.size, 7);
    EXPECT_EQ(host->changes, 1);

    // Another object behind the property: its rows are made again on the next refresh.
    owner.link = &other;
    inspector->UpdateValues();
    // Looked up anew, because the rows rebuilt by the refresh bring new widgets.
    ASSERT_NE(Value<QLineEdit>("Font.Caption"), nullptr);
    EXPECT_EQ(Value<QLineEdit>("Font.Caption")->text().toStdString(), "другой");
    owner.link = nullptr;
    inspector->UpdateValues();
    EXPECT_EQ(grid->Row("Font.Caption"), nullptr);
    ASSERT_NE(Value<QLineEdit>("Font"), nullptr) << "a plain row again";
    inspector->SetObjects({});
}

// Properties of the shared design types the inspector brings editors for.
class TDesignSample : public QObject {
    Q_OBJECT
    Q_PROPERTY(kiv::TDesignMetatreeNodeID Node MEMBER node)
    Q_PROPERTY(kiv::TDesignInteger Number MEMBER number)
    Q_PROPERTY(kiv::TDesignFileName File MEMBER file)
    Q_PROPERTY(kiv::TDesignStdImageIndex Image READ Image)

public:
    // A property with READ alone cannot be written, so its row becomes a label.
    TDesignStdImageIndex Image() const { return {12}; }
    TDesignMetatreeNodeID node{3.5};
    TDesignInteger number{7};
    TDesignFileName file{"отчёт.txt"};
};

std::vector<uint8_t> StateOf(IObjectInspector& inspector) {
    TMemoryTaggedWriter writer;
    inspector.StoreConfiguration(writer);
    return writer.ToByteArray();
}

void Load(IObjectInspector& inspector, const std::vector<uint8_t>& bytes) {
    TMemoryTaggedReader reader(bytes.data(), bytes.size());
    inspector.LoadConfiguration(reader);
}

// Has no host, images or registered editors, unlike the fixture's inspector, so the stored state
// must not depend on them.
ComPtr<IObjectInspector> NewInspector() {
    ComPtr<IObjectInspector> made;
    CreateStandInObjectInspectorFactory()->CreateObjectInspector(nullptr, made);
    return made;
}

QHeaderView* Header(IObjectInspector& inspector) {
    return qobject_cast<QTreeWidget*>(inspector.GetControl())->header();
}

// The state a window stores on closing comes back at the next opening: the names' column as the
// user sized it and the current property, made current when objects that have it are shown.
TEST_F(ObjectInspectorTest, StateStoredByOneInspectorIsTakenBackByTheNext) {
    inspector->SetObjects({&sample});
    const int fitted = Header(*inspector)->sectionSize(0);
    // The 37 extra pixels make a restored width differ from a newly fitted one, so the check below
    // cannot pass by fitting alone.
    Header(*inspector)->resizeSection(0, fitted + 37);  // as the user drags it
    inspector->SelectProperty("Count");
    const std::vector<uint8_t> state = StateOf(*inspector);

    ComPtr<IObjectInspector> next = NewInspector();
    // Loaded before there are objects: the current property has to be remembered until SetObjects
    // makes its row.
    Load(*next, state);
    next->SetObjects({&sample});
    auto* tree = qobject_cast<QTreeWidget*>(next->GetControl());
    EXPECT_EQ(tree->header()->sectionSize(0), fitted + 37);
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "Count");
    EXPECT_EQ(StateOf(*next), state) << "what was taken back is stored again";
    next->ClearInspectedObjects();

    // A fresh inspector stores no width: the column keeps fitting the names.
    ComPtr<IObjectInspector> fresh = NewInspector();
    Load(*fresh, StateOf(*NewInspector()));
    fresh->SetObjects({&sample});
    EXPECT_EQ(Header(*fresh)->sectionSize(0), fitted);
    fresh->ClearInspectedObjects();
}

// A stream the inspector cannot read leaves the state it had and raises nothing.
TEST_F(ObjectInspectorTest, AStreamItCannotReadIsIgnored) {
    inspector->SetObjects({&sample});
    Header(*inspector)->resizeSection(0, 90);
    inspector->SelectProperty("Caption");
    const std::vector<uint8_t> good = StateOf(*inspector);
    // Three bytes short, so the stream starts well and breaks off later; nothing of the readable
    // part may be taken over.
    std::vector<uint8_t> cut(good.begin(), good.end() - 3);
    TMemoryTaggedWriter other;  // another inspector's layout
    other.PutString(1, "columns");
    other.PutInt(2, 400);
    TMemoryTaggedWriter otherMark;
    otherMark.PutInt(1, 1);
    otherMark.PutInt(2, 400);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } streams[] = {
        {"empty", {}},
        {"cut short", cut},
        {"another's layout", other.ToByteArray()},
        {"another mark", otherMark.ToByteArray()},
        {"no tagged bytes", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& stream : streams) {
        ComPtr<IObjectInspector> next = NewInspector();
        // The state loaded first gives the inspector something to lose. Without it, unchanged and
        // reset to defaults would look alike.
        Load(*next, good);
        EXPECT_NO_THROW(Load(*next, stream.bytes)) << stream.what;
        EXPECT_EQ(StateOf(*next), good) << stream.what;
    }
}

TEST_F(ObjectInspectorTest, EditPropertySelectsItAndOpensItsEditor) {
    inspector->SetObjects({&sample});
    QWidget* tree = inspector->GetControl();
    // The widgets have to be shown for the pick list to open and count as visible.
    tree->show();
    inspector->EditProperty("Caption");
    QLineEdit* caption = Value<QLineEdit>("Caption");
    EXPECT_EQ(qobject_cast<QTreeWidget*>(tree)->currentItem(), grid->Row("Caption"));
    // Asking the window for its focus widget works even if the test's window is not the active
    // one.
    EXPECT_EQ(tree->window()->focusWidget(), caption);
    EXPECT_EQ(caption->selectedText().toStdString(), "первый") << "ready to be typed over";

    inspector->EditProperty("Pick");
    QComboBox* pick = Value<QComboBox>("Pick");
    EXPECT_EQ(tree->window()->focusWidget(), pick);
    EXPECT_TRUE(pick->view()->isVisible()) << "the pick list shows its rows";
    pick->hidePopup();

    // A path it does not show, or a hidden row, selects nothing.
    for (const char* path : {"Missing", "Secret"}) {
        inspector->EditProperty(path);
        // Pick is still current from the step before, so it shows that neither path moved the
        // selection.
        EXPECT_EQ(qobject_cast<QTreeWidget*>(tree)->currentItem(), grid->Row("Pick")) << path;
    }
    tree->hide();
}

TEST_F(ObjectInspectorTest, ClearInspectedObjectsShowsNothing) {
    inspector->SetObjects({&sample});
    ASSERT_NE(grid->Row("Flag"), nullptr);
    inspector->ClearInspectedObjects();
    // Filled beforehand, so the empty result shows that the call clears the caller's vector.
    std::vector<QObject*> shown{&sample};
    inspector->GetInspectedObjects(shown);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(qobject_cast<QTreeWidget*>(inspector->GetControl())->topLevelItemCount(), 0);
    EXPECT_EQ(grid->ValueWidget("Flag"), nullptr);
}

// The designer handed to the inspector reaches the editors it makes: an editor's change marks the
// window's document modified.
TEST_F(ObjectInspectorTest, TheDesignerReachesTheEditorsSetModified) {
    ComPtr<kivtest::CountingDesigner> designer{new kivtest::CountingDesigner};
    // Set before the objects, because the designer is passed to an editor in its environment when
    // the editor is made.
    inspector->SetDesigner(designer.Get());
    inspector->SetObjects({&sample});
    ASSERT_TRUE(pickFactory->fake);
    EXPECT_EQ(pickFactory->fake->env.designer.Get(), designer.Get());

    // The editors have to be registered before SetObjects makes the rows of the design types.
    CreateStandInObjectInspectorFactory()->RegisterStandardEditors(grid);
    TDesignSample design;
    inspector->SetObjects({&design});
    QLineEdit* number = Value<QLineEdit>("Number");
    ASSERT_NE(number, nullptr) << "the standard editor of TDesignInteger";
    number->setText("41");
    number->setModified(true);
    emit number->editingFinished();
    EXPECT_EQ(design.number.value, 41);
    EXPECT_EQ(designer->modified, 1);

    inspector->SetDesigner(nullptr);
    // The objects are set again so that new editors are made without the designer. The edit still
    // writes 42, and the count stays at 1.
    inspector->SetObjects({&design});
    number = Value<QLineEdit>("Number");
    number->setText("42");
    number->setModified(true);
    emit number->editingFinished();
    EXPECT_EQ(design.number.value, 42);
    EXPECT_EQ(designer->modified, 1) << "a forgotten designer hears nothing";
    inspector->ClearInspectedObjects();
}

// The standard editors show a design type's value as text and take a typed one; a text that is no
// value of the type leaves the property as it was.
TEST_F(ObjectInspectorTest, StandardEditorsEditTheDesignTypesAsText) {
    CreateStandInObjectInspectorFactory()->RegisterStandardEditors(grid);
    TDesignSample design;
    inspector->SetObjects({&design});
    const struct {
        const char* prop;
        const char* shown;
        const char* typed;
        const char* after;
    } cases[] = {
        {"Node", "3.5", "1201", "1201"},
        {"Node", "1201", "12,5", "1201"},
        {"Number", "7", " 15 ", "15"},
        {"Number", "15", "1.5", "15"},
        {"File", "отчёт.txt", "план.doc", "план.doc"},
    };
    // The cases build on one another: a row's shown text is what the case before left. "12,5" is
    // no node value, so 1201 stays; " 15 " is read without its blanks; "1.5" is no integer, so 15
    // stays.
    for (const auto& c : cases) {
        QLineEdit* edit = Value<QLineEdit>(c.prop);
        ASSERT_NE(edit, nullptr) << c.prop;
        EXPECT_EQ(edit->text().toStdString(), c.shown) << c.prop;
        edit->setText(QString::fromUtf8(c.typed));
        edit->setModified(true);
        emit edit->editingFinished();
        EXPECT_EQ(Value<QLineEdit>(c.prop)->text().toStdString(), c.after) << c.prop << " " << c.typed;
    }
    EXPECT_EQ(design.node.value, 1201);
    EXPECT_EQ(design.file.value, "план.doc");
    ASSERT_NE(Value<QLabel>("Image"), nullptr) << "a read-only one shows its value";
    EXPECT_EQ(Value<QLabel>("Image")->text().toStdString(), "12");
    // design is a local object and has to leave the inspector before it is destroyed.
    inspector->ClearInspectedObjects();
}

}  // namespace
}  // namespace kiv::test

#include "ObjectInspectorTest.moc"
