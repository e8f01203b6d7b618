/*
 * Tests how TIniLoader turns ini text into typed, named sections, first from a fixture folder and
 * then from short texts in memory. ModulesFolder loads the folder afresh for each of its tests and
 * looks sections up through Get, while LoadText feeds a single buffer to a new loader. Thrown
 * turns an exception into a string, so that error class and message are compared together.
 * Generated ids come from a counter shared by the loaders and restarted by a directory load, which
 * lets the fixture tests expect fixed numbers in whatever order they run.
 */
#include "rtl/tools/settings/IniLoader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "../../../support/TestPaths.h"
#include "../TempLog.h"

using namespace kiv;

namespace {

const std::string kModules = kivtest::FixturesDir() + "/ini/Modules";

// The message of what f throws, prefixed by its class; "none" when it throws nothing.
std::string Thrown(const std::function<void()>& f) {
    // Only the kiv Exception family is turned into text; other exceptions pass through and fail
    // the test. ClassName tells apart classes as similar as EParseError and EParserError.
    try {
        f();
    } catch (const Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
    return "none";
}

ComPtr<TIniLoader> Loader() { return ComPtr<TIniLoader>(new TIniLoader()); }

// ---------------------------------------------------------------------------------------------
// The fixture folder: UTF-8 and 1251 files, a subfolder two levels deep, a file that is no ini.

class ModulesFolder : public ::testing::Test {
protected:
    // The loader returns 0 on success. The assertion ends a test here when the folder did not
    // load, before it can use missing sections.
    void SetUp() override { ASSERT_EQ(loader->LoadFromDirectory(kModules), 0); }
    ComPtr<ISection> Get(const std::string& type, const std::string& name) { return loader->GetSection(type, name); }
    ComPtr<TIniLoader> loader = Loader();
};

// File ids count up in reading order: the files of a folder first, then its subfolders. Names
// compare without regard to case, so E.INI comes after b_reports.ini, and the upper-case extension
// is accepted too. A module section does not carry its own name as its module name.
TEST_F(ModulesFolder, FilesAreReadBreadthFirstInNameOrder) {
    const struct {
        const char* type;
        const char* name;
        int fileId;
        const char* file;
        const char* module;
    } cases[] = {
        {"module", "docs", 1, "/a_docs.ini", ""},
        {"component", "viewer", 1, "/a_docs.ini", "docs"},
        {"component", "editor", 1, "/a_docs.ini", "docs"},
        {"node_kind", "", 2, "/b_reports.ini", "reports"},
        {"component", "Viewer2", 3, "/E.INI", "extra"},
        {"component", "справочник", 4, "/sub/c_1251.ini", ""},  // no module section in its file
        {"component", "deep", 5, "/sub/deeper/d.ini", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<ISection> s = Get(c.type, c.name);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->IniFileID(), c.fileId);
        EXPECT_EQ(s->IniFileName(), kModules + "/" + std::string(c.file).substr(1));
        EXPECT_EQ(s->ModuleName(), c.module);
    }
    EXPECT_EQ(loader->GetAllSections()->Count(), 14);  // notes.txt is not read
}

// Types and names sort without regard to case: Viewer2 follows viewer although its type is written
// COMPONENT. This sorting belongs to the directory load; a text loaded from memory stays in file
// order.
TEST_F(ModulesFolder, SectionsAreSortedByTypeNameAndLoadOrder) {
    ComPtr<ISectionList> all = loader->GetAllSections();
    std::vector<std::string> order;
    for (int32_t i = 0; i < all->Count(); ++i)
        order.push_back(all->ByIndex(i)->SectionType() + ":" + all->ByIndex(i)->Name());
    const std::vector<std::string> expected = {
        "command:",          "component:deep",       "component:editor", "component:viewer",
        "COMPONENT:Viewer2", "component:справочник", "module:docs",      "Module:extra",
        "module:reports",    "node_kind:",           "node_type:folder", "node_type:folder",
        "node_type:report",  "node_type:report",
    };
    EXPECT_EQ(order, expected);
    // Equal type and name stand in load order: the docs folder (id 5) before the reports one.
    EXPECT_EQ(all->ByIndex(10)->ID(), 5);
    EXPECT_EQ(all->ByIndex(11)->ID(), 55);
}

// An explicit id replaces the generated one and may be hexadecimal: $10 is 16. The editor's names
// list then holds one descriptor made from its own id and name.
TEST_F(ModulesFolder, IdsAreGeneratedFromAMillionUnlessGiven) {
    EXPECT_EQ(Get("module", "docs")->ID(), 1000000);  // the first section of the load
    EXPECT_EQ(Get("component", "viewer")->ID(), 1000001);
    EXPECT_EQ(Get("component", "editor")->ID(), 16);  // id = $10
    EXPECT_EQ(Get("component", "editor")->GetNames(), (TObjectDescriptorDynArray{{16, "editor", ""}}));
}

TEST_F(ModulesFolder, LookupsIgnoreCaseButParameterNamesDoNot) {
    ComPtr<ISection> docs = Get("MODULE", "DOCS");
    EXPECT_EQ(docs->Name(), "docs");
    EXPECT_EQ(docs->ParamByName("title"), "Документы");
    EXPECT_EQ(docs->IndexOf("name"), 0);
    // IndexOf reports an unknown parameter with -1, while ParamByName throws for the same name.
    EXPECT_EQ(docs->IndexOf("Name"), -1);
    EXPECT_EQ(Thrown([&] { docs->ParamByName("Name"); }),
              "ENoSuchParameter: Отсутствует параметр Name в секции [module] файла " + kModules + "/a_docs.ini");
    // The type and name are found in another case even for Cyrillic letters.
    EXPECT_EQ(Get("component", "СПРАВОЧНИК")->ParamByName("caption"), "Справочник товаров");  // read as 1251

    EXPECT_EQ(Thrown([&] { Get("node_type", "folder"); }),
              "ETooManySpecifiedSections: Найдено более обной секции типа [node_type] с именем 'folder'");
    EXPECT_EQ(Thrown([&] { Get("component", "nope"); }),
              "ENoSuchSection: Секция типа [component] с именем 'nope' не найдена");

    ComPtr<ISectionList> components = loader->GetTypedSections("Component");
    ASSERT_EQ(components->Count(), 5);
    EXPECT_EQ(components->ByIndex(0)->Name(), "deep");
    // An unknown type gives an empty list here, whereas GetSection throws when it finds nothing.
    EXPECT_EQ(loader->GetTypedSections("nothing")->Count(), 0);
}

TEST_F(ModulesFolder, ParametersOfAComponent) {
    ComPtr<ISection> viewer = Get("component", "viewer");
    ASSERT_EQ(viewer->ParamCount(), 9);
    EXPECT_EQ(viewer->ParamName(0), "name");
    EXPECT_EQ(viewer->ParamByName("flag"), "");
    EXPECT_EQ(viewer->ParamByName("note"), "");
    // Nine parameters have the indexes 0 to 8, so 9 is the first one out of range.
    EXPECT_EQ(Thrown([&] { viewer->ParamByIndex(9); }), "Exception: List index out of bounds (9)");

    // The viewer comes from a_docs.ini directly in kModules, so this prefix is both the loaded
    // folder and the folder of its own file.
    const std::string folder = kModules;
    const struct {
        const char* param;
        std::string path;
    } paths[] = {
        {"library", folder + "/bin/viewer.so"},  {"path_abs", "/opt/kiv/lib.so"},
        {"path_back", "/opt/kiv/lib.so"},        {"path_drive", "C:\\x"},
        {"path_up", folder + "/../shared/x.so"},  // taken as written, never resolved
    };
    for (const auto& p : paths) EXPECT_EQ(viewer->ParamAsPath(viewer->IndexOf(p.param)), p.path) << p.param;

    const int32_t uses = viewer->IndexOf("uses");
    // The plain value list keeps "missing", since no lookup takes place; only the section list
    // below has to find each name.
    EXPECT_EQ(viewer->ParamAsValList(uses), (TValueList{"editor", "viewer", "missing"}));
    ComPtr<ISectionList> used = viewer->ParamAsSectionList(uses, "component");
    ASSERT_EQ(used->Count(), 2);  // "missing" is skipped
    EXPECT_EQ(used->ByIndex(0)->Name(), "editor");
    EXPECT_EQ(used->ByIndex(1)->Name(), "viewer");
    ComPtr<ISection> editor = Get("component", "editor");
    // Compares the pointers: a lookup hands out the loader's own section object, not a copy.
    EXPECT_EQ(editor->ParamAsSection(editor->IndexOf("name"), "COMPONENT").Get(), editor.Get());
}

TEST_F(ModulesFolder, ObjectIdsPreferTheOwnFile) {
    ComPtr<ISection> command = Get("command", "");
    // folder: own file (5) wins over reports (55); report: in two other files, skipped;
    // nothing: no match at all, 0.
    EXPECT_EQ(command->ParamAsObjectIDList(command->IndexOf("kinds"), "node_type"), (TObjectIDList{5, 0}));
    // The name "report" exists in two other files. The list form leaves such a name out,
    // ParamAsObjectID throws for too many matches, and ParamAsSection throws that none was found.
    // A type without sections is an error of its own, even for the list form.
    const int32_t single = command->IndexOf("single");
    EXPECT_EQ(Thrown([&] { command->ParamAsObjectID(single, "node_type"); }),
              "ETooManySpecifiedSections: Найдено более обной секции типа [node_type] с именем 'report'");
    EXPECT_EQ(Thrown([&] { command->ParamAsObjectIDList(single, "no_such"); }),
              "ENoSuchSectionType: Секция типа [no_such] не найдена");
    EXPECT_EQ(Thrown([&] { command->ParamAsSection(single, "node_type"); }),
              "ENoSuchSection: Секция типа [node_type] с именем 'report' не найдена");
    // A name that no section of the type has gives 0.
    ComPtr<ISection> reports = Get("module", "reports");
    EXPECT_EQ(reports->ParamAsObjectID(reports->IndexOf("name"), "node_type"), 0);

    // A section without a name is matched through its names descriptors.
    ComPtr<ISection> kind = loader->GetTypedSections("node_kind")->ByIndex(0);
    // The three entries show the forms of a descriptor: id, name and braces; an id alone, whose
    // digits become the name; and a name alone, which gets a generated id.
    ASSERT_EQ(kind->GetNames().size(), 3u);
    EXPECT_EQ(kind->GetNames()[0], (TObjectDescriptor{5, "Folder", "container"}));
    EXPECT_EQ(kind->GetNames()[1], (TObjectDescriptor{7, "7", ""}));
    EXPECT_EQ(kind->GetNames()[2].Name, "Bar");
    EXPECT_GE(kind->GetNames()[2].ID, 1000000);
    EXPECT_EQ(command->GetNames(), (TObjectDescriptorDynArray{{100, "Open", ""}, {101, "Close", "menu toolbar"}}));
}

// Sections and lists are reference counted and hold what they need, so a caller may release the
// loader first and go on reading them.
TEST_F(ModulesFolder, SectionsOutliveTheLoader) {
    ComPtr<ISection> docs = Get("module", "docs");
    ComPtr<ISectionList> components = loader->GetTypedSections("component");
    loader.Reset();
    EXPECT_EQ(docs->ParamByName("title"), "Документы");
    EXPECT_EQ(components->ByIndex(4)->Name(), "справочник");
}

// ---------------------------------------------------------------------------------------------
// Texts held in memory

ComPtr<TIniLoader> LoadText(const std::string& text) {
    // A buffer has no file name and gets file id 0, which is why the expected error texts have
    // nothing between "в файле " and the colon.
    ComPtr<TIniLoader> l = Loader();
    l->LoadIniBuffer(text);
    return l;
}

// A header has to close on its own line, and its name cannot be empty, hold a blank or start with
// a digit. Inside a section a line must start with an identifier or a comment mark, and ';' is not
// one. A carriage return ends a quoted string with an error.
TEST(IniText, MalformedTextsRaiseTheLoadersErrors) {
    const std::string header = "EParseError: Ошибка в файле :\r\nНеправильный заголовок секции";
    const std::string expected = "EParseError: Ошибка в файле :\r\nОжидается заголовок секции";
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"name = x\n[module]\n", expected},
        {"\xEF\xBB\xBF[module]\n", expected},  // a byte-order mark is not skipped
        {"[component\n", header},
        {"[\ncomponent]\n", header},
        {"[component\n]\n", header},
        {"[1abc]\n", header},
        {"[]\n", header},
        {"[a b]\n", header},
        {"[module]\n;comment\n", "EParserError: Ожидается идентификатор"},
        {"[module]\n=x\n", "EParserError: Ожидается идентификатор"},
        {"[module]\ntitle = 'abc\n", "EParseError: Invalid string constant"},
        {"[module]\ntitle = 'ab\rcd'\n", "EParseError: Invalid string constant"},
        {"[m]\nnames = 5 Foo {a, b}\n", "Exception: Missing }"},
        {"[m]\nnames = 5 Foo {a} b\n", "Exception: Missing }"},
        {"[m]\nnames = x{a}\n", "Exception: TSection.AddField : converting ID in file "},
        {"[m]\nk = " + std::string(5000, 'v') + "\n", "EParseError: Line too long"},
        {std::string(4095, '#') + "\n", "EParseError: Line too long"},
    };
    for (const auto& c : cases) EXPECT_EQ(Thrown([&] { LoadText(c.text); }), c.error) << c.text;
    // The limit from its passing side: 4094 characters before the line feed are accepted, while
    // the last row above fails with 4095, comment or not.
    EXPECT_EQ(Thrown([&] { LoadText(std::string(4094, '#') + "\n[m]\n"); }), "none");
}

// A section enters the list as soon as its header is read, so [b] is there although its first line
// fails. Reading stops at that line, and [c] is never reached.
TEST(IniText, SectionsReadBeforeAnErrorStay) {
    ComPtr<TIniLoader> l = Loader();
    EXPECT_THROW(l->LoadIniBuffer("[a]\nx = 1\n[b]\n;bad\n[c]\n"), EParserError);
    ASSERT_EQ(l->GetAllSections()->Count(), 2);
    EXPECT_EQ(l->GetAllSections()->ByIndex(1)->SectionType(), "b");
}

// The equals sign is optional, and an unquoted value ends at '#'. In quotes, a doubled mark stands
// for one, and text after the closing mark is dropped. In 'a'"b' the pair '" yields " and the
// string runs on to the last mark, giving a"b. A name ends at the first character it cannot hold,
// so my-key gives the name my and leaves "-key = 1" as the value.
TEST(IniText, ParameterLines) {
    const struct {
        const char* line;
        const char* name;
        const char* value;
    } cases[] = {
        {"key value", "key", "value"},
        {"key=value", "key", "value"},
        {"key = value   # note", "key", "value"},
        {"key\t=\tvalue\t", "key", "value"},
        {"key", "key", ""},
        {"key # note", "key", ""},
        {"key =", "key", ""},
        {"key = #", "key", ""},
        {"title = 'it''s'", "title", "it's"},
        {"title = \"say \"\"hi\"\"\"", "title", "say \"hi\""},
        {"title = 'a'\"b'", "title", "a\"b"},
        {"title = 'ab' rest # x", "title", "ab"},
        {"title = ''", "title", ""},
        {"my-key = 1", "my", "-key = 1"},
        {"_k9 = a, b ,c", "_k9", "a, b ,c"},
        {"path = C:\\dir # x", "path", "C:\\dir"},
    };
    for (const auto& c : cases) {
        // The three comment forms after the tested line must add no parameter, which the count of
        // 1 confirms.
        ComPtr<TIniLoader> l = LoadText(std::string("[s]\n") + c.line + "\n-- comment\n// comment\n#x\n");
        ComPtr<ISection> s = l->GetAllSections()->ByIndex(0);
        ASSERT_EQ(s->ParamCount(), 1) << c.line;
        EXPECT_EQ(s->ParamName(0), c.name) << c.line;
        EXPECT_EQ(s->ParamByIndex(0), c.value) << c.line;
    }
}

// Blanks inside the brackets are ignored, and a parameter may follow the header on the same line.
// The module name applies from its section onwards: the component before [module] has none, the
// one after it has "docs".
TEST(IniText, HeadersAndModuleNames) {
    ComPtr<TIniLoader> l = LoadText(
        "# comment\n\n[ component ]\nname = first\n"
        "[module] name = docs\n[component]\nname = second\r\n");
    ComPtr<ISectionList> all = l->GetAllSections();
    ASSERT_EQ(all->Count(), 3);  // in file order: no sort after a text
    EXPECT_EQ(all->ByIndex(0)->SectionType(), "component");
    EXPECT_EQ(all->ByIndex(0)->ModuleName(), "");
    EXPECT_EQ(all->ByIndex(1)->Name(), "docs");
    EXPECT_EQ(all->ByIndex(2)->Name(), "second");
    EXPECT_EQ(all->ByIndex(2)->ModuleName(), "docs");
    EXPECT_EQ(all->ByIndex(2)->IniFileID(), 0);
    EXPECT_EQ(all->ByIndex(2)->IniFileName(), "");
}

// On failure the output still receives what was read so far: 12ab gives 12, and 2147483648 stops
// before the digit that would overflow, leaving 214748364. Hexadecimal may fill all 32 bits, so
// $FFFFFFFF is -1.
TEST(IniText, IntegersAsTheRunTimeLibraryReadsThem) {
    const struct {
        const char* text;
        int32_t value;
        bool ok;
    } cases[] = {
        {"12", 12, true},
        {"  -5", -5, true},
        {"+7", 7, true},
        {"$1F", 31, true},
        {"x10", 16, true},
        {"0x10", 16, true},
        {"0X1a", 26, true},
        {"$FFFFFFFF", -1, true},
        {"-2147483648", INT32_MIN, true},
        {"12ab", 12, false},
        {"", 0, false},
        {"-", 0, false},
        {"$", 0, false},
        {"2147483648", 214748364, false},
        {"1 2", 1, false},
    };
    for (const auto& c : cases) {
        // Starts at a value no row expects, which shows that the function writes its output even
        // for empty text.
        int32_t v = 99;
        EXPECT_EQ(IniStrToInt(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(IniText, BadIdsAreLoggedAndTheLoadGoesOn) {
    // Must exist before the load, as the messages are read back from its folder.
    test::TempLog log;
    ComPtr<TIniLoader> l = LoadText("[s]\nid = 12ab\n[t]\nnames = 3x Foo, 9\n");
    ComPtr<ISectionList> all = l->GetAllSections();
    // The digits before the bad character are kept: 12ab becomes 12, and 3x becomes 3 below. Only
    // a braced entry without a number, as in MalformedTextsRaiseTheLoadersErrors, stops the load.
    EXPECT_EQ(all->ByIndex(0)->ID(), 12);
    EXPECT_EQ(all->ByIndex(1)->GetNames(), (TObjectDescriptorDynArray{{3, "Foo", ""}, {9, "9", ""}}));
    const std::string text = test::TempLog::Read(log.LogFolder() + "Kiv.log");
    EXPECT_NE(text.find("TSection.AddField : section_id 12ab in file "), std::string::npos) << text;
    EXPECT_NE(text.find("TSection.AddField : converting node_type's ID '3x' in file "), std::string::npos);
}

TEST(IniText, AStreamAndAMissingFile) {
    QByteArray bytes("[module]\nname = s\n");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ComPtr<TIniLoader> l = Loader();
    // The caller supplies the file name and file id here, and the sections take the id over.
    EXPECT_EQ(l->LoadIniStream(&buffer, "mem.ini", 7), 0);
    EXPECT_EQ(l->GetSection("module", "s")->IniFileID(), 7);
    EXPECT_EQ(Thrown([&] { l->LoadIniFile("/nonexistent/x.ini", 1); }),
              "EParseError: Ошибка открытия файла /nonexistent/x.ini");
}

// Loaders a and b both number from 1000000, so generated ids are unique within one directory load
// but not between loaders.
TEST(IniText, ADirectoryLoadRestartsTheGeneratedIds) {
    ComPtr<TIniLoader> a = Loader();
    a->LoadFromDirectory(kModules);
    LoadText("[x]\n");  // moves the counter on
    ComPtr<TIniLoader> b = Loader();
    b->LoadFromDirectory("\"" + kModules + "\"");  // quotes are removed
    EXPECT_EQ(b->GetSection("module", "docs")->ID(), 1000000);
    EXPECT_EQ(b->GetAllSections()->Count(), a->GetAllSections()->Count());
}

}  // namespace
