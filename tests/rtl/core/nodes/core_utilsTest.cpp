#include "rtl/core/nodes/core_utils.h"

#include <gtest/gtest.h>

#include <Qt>
#include <string>
#include <utility>
#include <vector>

#include "../../KernelDouble.h"
#include "rtl/core/nodes/core_consts.h"

namespace kiv {
namespace {

TEST(NodeTypes, NamesInBothCasesAndImages) {
    struct Case {
        int32_t type;
        const char* nominative;
        const char* genitive;
        int32_t image;
    };
    const Case cases[] = {
        {NODE_FOLDER, "папка", "папки", 2},
        {NODE_SYMLINK, "symlink", "symlink-а", 5},
        {NODE_USER_GROUP, "группа пользователей", "группы пользователей", 14},
        {NODE_ROLE, "роль", "роли", 3256},
        {NODE_CONST, "константы", "констант", 23},
        {NODE_FILES, "внешние файлы", "внешних файлы", 25},  // only the first word changes
        {NODE_REPAIR, "график ремонта", "графика ремонта", 2501},
        {NODE_QUERY, "запрос", "запроса", 0},
        {13, "13", "13", 0},  // not a node type
        {-4, "-4", "-4", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(GetNodeTypeName(c.type, wcNominative), c.nominative);
        EXPECT_EQ(GetNodeTypeName(c.type, wcGenivive), c.genitive);
        EXPECT_EQ(GetNodeTypeImgIndex(c.type), c.image);
    }
}

TEST(NodeTypes, AnotherCaseGivesTheStemsOfTheName) {
    EXPECT_EQ(GetNodeTypeName(NODE_FOLDER, 2), "папк_");
    EXPECT_EQ(GetNodeTypeName(NODE_USER_GROUP, 7), "групп_ пользователей_");
    EXPECT_EQ(GetNodeTypeName(NODE_SERVER, -1), "сервер_");
}

// Every node type has a constant name, a name and its own number.
TEST(NodeTypes, TheConstantTableCoversEveryNamedType) {
    std::vector<int32_t> seen;
    for (const TNodeTypeName& entry : NodeTypeNames) {
        SCOPED_TRACE(entry.name);
        EXPECT_NE(GetNodeTypeName(entry.id, wcNominative), std::to_string(entry.id));
        EXPECT_EQ(std::count(seen.begin(), seen.end(), entry.id), 0);
        seen.push_back(entry.id);
    }
    EXPECT_EQ(NodeTypeNames[5].id, NODE_ROLE);
    EXPECT_STREQ(NodeTypeNames[5].name, "NODE_ROLE");
}

// Records what it is told; the other operations are not called by the reflection.
class TConsumer : public TImplements<TInterfacedObject, IReflectionConsumer> {
public:
    std::vector<std::pair<std::string, std::string>> properties;
    void AddProperty(const std::string& name, const std::string& type) override { properties.emplace_back(name, type); }
    void AddProperty(const std::string&, IReflectionProvider*) override { ADD_FAILURE(); }
    void AddProperty(const std::string&, QObject*) override { ADD_FAILURE(); }
    void AddMethod(const std::string&, const std::string&, const std::string&) override { ADD_FAILURE(); }
    void AddMethod(const std::string&, const std::string&, IReflectionProvider*) override { ADD_FAILURE(); }
    void AddBulkFields(const TFieldInfo*, int32_t) override { ADD_FAILURE(); }
    TScriptType GetScriptType() override { return stJavaScript; }
};

TEST(NodeTypes, ReflectionTellsEveryConstantWithItsName) {
    ComPtr<TConsumer> consumer(new TConsumer);
    NodeTypeReflection(consumer.Get());
    ASSERT_EQ(consumer->properties.size(), 44u);
    EXPECT_EQ(consumer->properties[0], (std::pair<std::string, std::string>{"NODE_FOLDER", "папка"}));
    EXPECT_EQ(consumer->properties[5], (std::pair<std::string, std::string>{"NODE_ROLE", "роль"}));
    EXPECT_EQ(consumer->properties[43], (std::pair<std::string, std::string>{"NODE_QUERY", "запрос"}));
}

// An ini environment of "node_type" sections, each with an ID and the module it belongs to.
class TSection : public TImplements<TInterfacedObject, ISection> {
public:
    TSection(int32_t id, std::string module) : id_(id), module_(std::move(module)) {}
    std::string SectionType() override { return "node_type"; }
    std::string Name() override { return {}; }
    int32_t ID() override { return id_; }
    int32_t ParamCount() override { return 0; }
    int32_t IniFileID() override { return 0; }
    std::string IniFileName() override { return {}; }
    std::string ModuleName() override { return module_; }
    TObjectDescriptorDynArray GetNames() override { return {}; }
    int32_t IndexOf(const std::string&) override { return -1; }
    std::string ParamName(int32_t) override { return {}; }
    std::string ParamByIndex(int32_t) override { return {}; }
    std::string ParamByName(const std::string&) override { return {}; }
    std::string ParamAsPath(int32_t) override { return {}; }
    TValueList ParamAsValList(int32_t) override { return {}; }
    ComPtr<ISection> ParamAsSection(int32_t, const std::string&) override { return nullptr; }
    ComPtr<ISectionList> ParamAsSectionList(int32_t, const std::string&) override { return nullptr; }
    int32_t ParamAsObjectID(int32_t, const std::string&) override { return 0; }
    TObjectIDList ParamAsObjectIDList(int32_t, const std::string&) override { return {}; }

private:
    int32_t id_;
    std::string module_;
};

class TSections : public TImplements<TInterfacedObject, ISectionList, IIniEnvironment> {
public:
    std::vector<ComPtr<ISection>> items;
    std::vector<std::string> askedTypes;
    int32_t Count() override { return static_cast<int32_t>(items.size()); }
    ComPtr<ISection> ByIndex(int32_t index) override { return items.at(static_cast<size_t>(index)); }
    ComPtr<ISectionList> GetTypedSections(const std::string& type) override {
        askedTypes.push_back(type);
        return ComPtr<ISectionList>(this);
    }
    ComPtr<ISectionList> GetAllSections() override { return ComPtr<ISectionList>(this); }
    ComPtr<ISection> GetSection(const std::string&, const std::string&) override { return nullptr; }
};

class TFormModule : public TImplements<TInterfacedObject, IModuleAction> {
public:
    void Invoke(int32_t) noexcept override {}
};

TEST(NodeTypes, TheModuleOfANodeTypeIsTheOneItsFirstSectionNames) {
    ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();
    ComPtr<TSections> sections(new TSections);
    sections->items = {ComPtr<ISection>(new TSection(NODE_TABLE, "tables")),
                       ComPtr<ISection>(new TSection(NODE_FORM, "forms")),
                       ComPtr<ISection>(new TSection(NODE_FORM, "other"))};
    kernel->iniEnvironment = ComPtr<IIniEnvironment>(sections.Get());
    ComPtr<TFormModule> forms(new TFormModule);
    kernel->modules["forms"] = ComPtr<IUnknown>(static_cast<IModuleAction*>(forms.Get()));
    kernel->modules["other"] = ComPtr<IUnknown>(static_cast<IModuleAction*>(forms.Get()));

    ComPtr<IModuleAction> action;
    GetModuleInterfaceForNodeType(kernel.Get(), NODE_FORM, IModuleAction::IID, reinterpret_cast<void**>(action.Put()));
    EXPECT_EQ(action.Get(), static_cast<IModuleAction*>(forms.Get()));
    EXPECT_EQ(sections->askedTypes, std::vector<std::string>{"node_type"});

    // The module of the table type lacks the interface; no section names the report type.
    for (int32_t type : {NODE_TABLE, NODE_REPORT}) {
        ComPtr<IModuleAction> none;
        GetModuleInterfaceForNodeType(kernel.Get(), type, IModuleAction::IID, reinterpret_cast<void**>(none.Put()));
        EXPECT_FALSE(none) << type;
    }
}

TEST(ScriptText, OnlyTabsAndLineBreaksMayStandBelowBlank) {
    struct Case {
        std::string text;
        bool valid;
        int position;
    };
    const Case cases[] = {
        {"var a;\tb\r\nc\n", true, 0},
        {std::string("ab\x01"
                     "cd"),
         false, 3},
        {std::string("\x1F"), false, 1},
        {std::string("x\x0Cy\x02"), false, 2},  // the first offending character counts
        {"Ёлка", true, 0},                      // bytes of UTF-8 letters are above 127
        {"", true, 0},
    };
    for (const Case& c : cases) {
        int position = 0;
        EXPECT_EQ(IsValidScript(c.text, position), c.valid) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
    }
}

TEST(ScriptText, EachOffendingCharacterReportsItsLine) {
    std::string report = "before\r\n";
    EXPECT_FALSE(IsValidScript({"ok\tline",
                                std::string("a\x01"
                                            "b\x02"),
                                "", std::string("\x03")},
                               report));
    EXPECT_EQ(report, std::string("before\r\n") +
                          "[pos: 2]: a\x01"
                          "b\x02\r\n" +
                          "[pos: 2]: a\x01"
                          "b\x02\r\n" +
                          "[pos: 4]: \x03\r\n");
    std::string clean;
    EXPECT_TRUE(IsValidScript({"a", "b\r"}, clean));
    EXPECT_EQ(clean, "");
}

// A keystroke through its stored bits, its text and its Qt key, and back.
TEST(Keystrokes, RoundTripThroughBitsTextAndQtKeys) {
    struct Case {
        TShortCut shortcut;
        uint32_t stored;
        const char* text;
        QKeyCombination qt;
    };
    const Case cases[] = {
        {'A', 0x41, "A", Qt::Key_A},
        {scCtrl | 'S', 0x14053, "Ctrl+S", Qt::ControlModifier | Qt::Key_S},
        {scShift | scCtrl | 0x74, 0x56074, "Shift+Ctrl+F5", Qt::ShiftModifier | Qt::ControlModifier | Qt::Key_F5},
        {scAlt | 0x2E, 0x2802E, "Alt+Del", Qt::AltModifier | Qt::Key_Delete},
        {scShift | scAlt | 0x0D, 0x6A00D, "Shift+Alt+Enter", Qt::ShiftModifier | Qt::AltModifier | Qt::Key_Return},
        {0x87, 0x87, "F24", Qt::Key_F24},
        {scCtrl | 0xBC, 0x140BC, "Ctrl+,", Qt::ControlModifier | Qt::Key_Comma},
        {'7', 0x37, "7", Qt::Key_7},
        {0x21, 0x21, "PgUp", Qt::Key_PageUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ShortCutToKeyStoke(c.shortcut), c.stored);
        EXPECT_EQ(KeyStokeToShortCut(c.stored), c.shortcut);
        EXPECT_EQ(KeystrokeToStr(c.stored), c.text);
        EXPECT_EQ(StrToKeystroke(c.text), c.stored);
        EXPECT_EQ(ShortCutToQtKey(c.shortcut), c.qt);
        EXPECT_EQ(QtKeyToShortCut(c.qt), c.shortcut);
    }
}

TEST(Keystrokes, ModifierBitsOfEitherFormMeanTheSame) {
    // The modifiers given only in the upper bits come back as shortcut bits.
    EXPECT_EQ(KeyStokeToShortCut(0x70000 | 'K'), scShift | scCtrl | scAlt | 'K');
    EXPECT_EQ(BuildKeystroke(SetOf({ssCtrl, ssAlt}), 'K'), 0x3004Bu);
    EXPECT_EQ(BuildKeystroke(SetOf({ssShift}), 'K'), 0x4004Bu);

    TShiftState shift = 0;
    uint16_t key = 0;
    ParseKeystroke(0x5004B, shift, key);
    EXPECT_EQ(key, 'K');
    EXPECT_EQ(shift, SetOf({ssShift, ssCtrl}));
    // The shortcut bits of the low half stay with the key.
    ParseKeystroke(ShortCutToKeyStoke(scAlt | 'K'), shift, key);
    EXPECT_EQ(key, scAlt | 'K');
    EXPECT_EQ(shift, SetOf({ssAlt}));
}

TEST(Keystrokes, EveryShortcutSurvivesTheStoredForm) {
    for (uint32_t s = 0; s <= 0xFFFF; ++s) {
        // Bits 8 to 12 are not modifiers; the stored form keeps them as they are.
        if (KeyStokeToShortCut(ShortCutToKeyStoke(static_cast<TShortCut>(s))) != s) {
            ADD_FAILURE() << s;
            break;
        }
    }
}

TEST(Keystrokes, TextsAreReadInAnyLetterCaseAndUnknownKeysGiveNothing) {
    EXPECT_EQ(TextToShortCut("ctrl+shift+a"), scCtrl | scShift | 'A');
    EXPECT_EQ(TextToShortCut("ALT+f4"), scAlt | 0x73);
    EXPECT_EQ(TextToShortCut("Ctrl+"), 0);
    EXPECT_EQ(TextToShortCut("Ctrl+Nothing"), 0);
    EXPECT_EQ(ShortCutToText(scCtrl | 0x07), "");  // no such key
    EXPECT_EQ(ShortCutToQtKey(0x07), QKeyCombination::fromCombined(0));
    EXPECT_EQ(QtKeyToShortCut(Qt::Key_Launch0), 0);
}

}  // namespace
}  // namespace kiv
