// The script library "Documents" as scripts see it: its constants and groups, the documents it
// makes, its conversions and its spelling test.
#include "modules/pagora/adapters/sl_documents.h"

#include <gtest/gtest.h>

#include "../../../rtl/KernelDouble.h"
#include "../../../velmora/ScriptHost.h"
#include "../model/ReflectionRecorder.h"
#include "platform/text/CodePages.h"

namespace pagora {
namespace {

// Accepts only the words it is given.
class TCheckerDouble final : public kiv::TImplements<kiv::TInterfacedObject, kiv::ISpellChecker> {
public:
    std::vector<std::string> known;
    // Counts each question, whether or not the word is known, so a test can tell that this checker
    // was the one asked.
    int asked = 0;
    bool CheckWord(const std::string& word) override {
        ++asked;
        // An exact comparison of the stored strings: a word in another case counts as unknown.
        return std::find(known.begin(), known.end(), word) != known.end();
    }
    std::vector<std::string> GetSuggestions(const std::string&) override { return {}; }
    kiv::ComPtr<kiv::ISpellUserDictionary> GetUserDictionary() override { return nullptr; }
    bool IsReady(bool) override { return true; }
};

class DocumentsLibrary : public kiv::test::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // A fatal failure here makes gtest skip the test body, so no test goes on to use a null
        // library.
        ASSERT_TRUE(library);
        ASSERT_EQ(context_->SetGlobalObject("Documents", library->GetRootObject().Get()), kiv::S_OK);
    }
    // The script's value; "error: <message>" when it fails.
    kiv::TJavaScriptVar Value(const std::string& source) {
        // Failures are turned into strings, so one table column can hold both expected values and
        // expected messages.
        kiv::TJavaScriptVar result;
        if (Eval(kiv::test::Compact(source), &result) != kiv::S_OK) {
            kiv::ComPtr<kiv::IScriptError> error = LastError();
            // Drops whatever the failed evaluation may have left, so only the error text is
            // returned.
            result = {};
            result.var_type = kiv::jvkString;
            result.string_value = "error: " + (error ? kiv::platform::Utf16ToUtf8(error->GetMessage()) : std::string());
        }
        return result;
    }
    // Takes the string field without looking at the value's type, so it suits scripts that end in
    // a string; numbers and booleans are read through Value.
    std::string Text(const std::string& source) { return Value(source).string_value; }

    // Declared before the library, whose initialiser uses it: members are initialised in the order
    // of declaration and destroyed in reverse.
    kiv::ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    kiv::ComPtr<kiv::IScriptLibrary> library = CreateDocumentsLibrary(kernel.Get());
};

TEST_F(DocumentsLibrary, ConstantsOfTheGroupsInAnyCaseAndOfTheLibraryExactly) {
    // Real constants start at 0, so -1 is free to mark a missing name. Documents.Alignment.CENTER
    // gives 2 whatever its case, while Documents.ALIGNCENTER is not found.
    const struct {
        const char* expression;
        int32_t value;  // -1: not a name of the library
    } cases[] = {
        {"Documents.Alignment.center", 2},   {"Documents.Alignment.CENTER", 2}, {"Documents.Alignment.Left", 0},
        {"Documents.Alignment.justify", 3},  {"Documents.Alignment.right", 1},  {"Documents.TextStyle.subheader", 2},
        {"Documents.TextStyle.HEADER", 1},   {"Documents.LineSpacing.it15", 1}, {"Documents.LineSpacing.IT20", 2},
        {"Documents.AlignLeft", 0},          {"Documents.AlignRight", 1},       {"Documents.AlignCenter", 2},
        {"Documents.AlignJustify", 3},       {"Documents.alignleft", -1},       {"Documents.ALIGNCENTER", -1},
        {"Documents.Alignment.middle", -1},  {"Documents.alignment", -1},
    };
    for (const auto& c : cases) {
        const kiv::TJavaScriptVar v = Value(c.expression);
        if (c.value < 0) {
            // An unknown name gives an empty value and raises no error in the script.
            EXPECT_EQ(v.var_type, kiv::jvkEmpty) << c.expression;
        } else {
            EXPECT_EQ(v.var_type, kiv::jvkInteger) << c.expression;
            EXPECT_EQ(v.int_value, c.value) << c.expression;
        }
    }
}

TEST_F(DocumentsLibrary, ConversionsAndTheirArguments) {
    // A value of the wrong kind and a missing argument have different messages: null is refused as
    // not being a BinaryObject, an empty argument list as too few arguments. The doubled
    // backslashes leave the escapes for the script to read.
    const struct {
        const char* script;
        const char* answer;
    } cases[] = {
        {"Documents.convertToPlainText(5)", "error: Ожидается BinaryObject"},
        {"Documents.convertToPlainText('текст')", "error: Ожидается BinaryObject"},
        {"Documents.convertToPlainText({})", "error: Ожидается BinaryObject"},
        {"Documents.convertToPlainText(null)", "error: Ожидается BinaryObject"},
        {"Documents.convertToPlainText()", "error: Недостаточно аргументов"},
        {"var d = Documents.createDocument(); d.addText('Привет'); d.addNewText('мир');"
         "Documents.convertToPlainText(d.asBinary)",
         "Привет\r\nмир"},
        // The presenter's text: a tab is no text.
        {"Documents.convertToPlainText(Documents.convertToDocument('один\\r\\nдва\\tтри'))", "один\r\nдватри"},
        {"Documents.convertToPlainText(Documents.convertToDocument(''))", ""},
        {"var e = Documents.createDocument(); e.append(Documents.convertToDocument('вставка')); e.asText", "вставка"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(c.script), c.answer) << c.script;
    // Booleans are read from int_value, so 0 means that the comparison was false and the two
    // documents are separate objects.
    EXPECT_EQ(Value("Documents.createDocument() === Documents.createDocument()").int_value, 0) << "a new one each time";
}

TEST_F(DocumentsLibrary, SpellingTestAsksTheKernelsCheckerOnce) {
    EXPECT_EQ(Value("Documents.spellCheckWord('слово')").var_type, kiv::jvkBoolean);
    EXPECT_EQ(Value("Documents.spellCheckWord('слово')").int_value, 0) << "no checker: false";

    kiv::ComPtr<TCheckerDouble> checker(new TCheckerDouble);
    checker->known = {"слово"};
    // Put in place before the second library is made, so that library can find the checker in the
    // kernel whenever it looks for it.
    kernel->components["spell_checker"] = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ISpellChecker*>(checker.Get()));
    kiv::ComPtr<kiv::IScriptLibrary> second = CreateDocumentsLibrary(kernel.Get());
    // Goes under a name of its own, so the library made without a checker stays in the context as
    // Documents.
    ASSERT_EQ(context_->SetGlobalObject("Second", second->GetRootObject().Get()), kiv::S_OK);
    EXPECT_EQ(Value("Second.spellCheckWord('слово')").int_value, 1);
    EXPECT_EQ(Value("Second.spellCheckWord('слвоо')").int_value, 0);
    // The kernel no longer offers a checker from here on, so the next answer can only come from a
    // reference that the library kept.
    kernel->components.clear();
    EXPECT_EQ(Value("Second.spellCheckWord('слово')").int_value, 1) << "the checker taken first is kept";
    // Two words were asked before the kernel was cleared and one after. The two questions put to
    // Documents never reached this checker.
    EXPECT_EQ(checker->asked, 3);
}

TEST_F(DocumentsLibrary, NameAndCompletion) {
    auto reflection = kiv::ComPtr<kiv::IUnknown>(library->GetRootObject()).As<kiv::IReflectionProvider>();
    ASSERT_TRUE(reflection);
    std::string name;
    reflection->GetName(name);
    EXPECT_EQ(name, "TDocumentsLibrary");
    kiv::ComPtr<test::TReflectionRecorder> consumer(new test::TReflectionRecorder(true));
    reflection->GetFields(consumer.Get());
    // Compares the whole list in order, so adding, removing or moving a member in completion needs
    // a change here. The list leaves out spellCheckWord and the AlignLeft family, though scripts
    // can use them.
    EXPECT_EQ(consumer->members,
              (std::vector<std::string>{
                  "createDocument()DocumentConstructor", "convertToPlainText(doc: Binary)String",
                  "convertToDocument(text: String)Binary",
                  "Alignment:Alignment [LEFT:Alignment RIGHT:Alignment CENTER:Alignment JUSTIFY:Alignment]",
                  "TextStyle:TextStyle [TEXT:TextStyle HEADER:TextStyle SUBHEADER:TextStyle]",
                  "LineSpacing:LineSpacing [IT10:LineSpacing IT15:LineSpacing IT20:LineSpacing]"}));
}

}  // namespace
}  // namespace pagora
