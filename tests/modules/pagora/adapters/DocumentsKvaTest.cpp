// A document a script builds through the library "Documents", stored into a new document node of
// kva's demo tree as "user" and read back by a second client; a folder "user" may only read refuses
// it, and the refusal reaches the script.
#include <gtest/gtest.h>

#include "../model/TreeClient.h"
#include "modules/pagora/adapters/sl_documents.h"
#include "modules/pagora/model/dd_text.h"
#include "platform/text/CodePages.h"
#include "rtl/script/BinaryObject.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace pagora::test {
namespace {

using kiv::ComPtr;

// The node type of documents (the shared table of node types does not name it yet).
constexpr int32_t kDocumentNodeType = 42;

// What scripts store through: a new document node under the parent, then its content.
class TStorer final : public kiv::TJsGcObject {
public:
    explicit TStorer(TTreeClient& client) : client_(client) {}
    // Filled only after a successful write, so an empty vector means that nothing was stored.
    std::vector<uint8_t> stored;

protected:
    const std::vector<kiv::TPublishedMethod>& PublishedMethods() const override {
        // Built once and shared by all storers, so the function captures nothing and gets its
        // object as an argument. Scripts reach this method as store.store(parent, binary).
        static const std::vector<kiv::TPublishedMethod> methods = {
            {"__Store", [](kiv::TJsGcObject& s, kiv::IArguments& args) {
                 auto& self = static_cast<TStorer&>(s);
                 ComPtr<kiv::IUnknown> object;
                 args.GetObject(1, object.Put());
                 auto binary = object.As<kiv::IScriptBinaryObject>();
                 // Checked before the node is created, so a wrong argument leaves the tree
                 // untouched.
                 if (!binary) throw kiv::Exception("no binary object");
                 const std::vector<uint8_t> bytes = binary->GetRawData();
                 // The node has to exist before its content, because the write is addressed by the
                 // id returned here.
                 const double node = self.client_.Tree().CreateNode(args.GetDouble(0), kDocumentNodeType,
                                                                     "Документ сценария", nullptr);
                 ComPtr<kiv::IError> error;
                 // TryWrite reports a refusal through its result and the error object. CheckError
                 // turns that into an exception, which is what reaches the script as something it
                 // can catch.
                 if (!self.client_.TryWrite(node, bytes, error)) kiv::CheckError(error);
                 self.stored = bytes;
                 // Node ids are doubles, so the script's value arrives as jvkDouble, the type the
                 // first test asserts.
                 args.SetResultDouble(node);
             }}};
        return methods;
    }

private:
    // A reference only: the client must outlive the storer. The tests declare the client first, so
    // it is destroyed last.
    TTreeClient& client_;
};

class DocumentsKva : public TTreeKvaSuite {
protected:
    static void SetUpTestSuite() {
        StartTreeSuite(kDocumentNodeType, "document");
        // Skipped when the runtime's create function is already set, for instance by a suite that
        // ran earlier in the same process.
        if (!kiv::CreateJSRuntimeFunc) kiv::SetScriptLibraryFolder(kivtest::ProgramDir());
    }

    // Runs the script with "Documents" and "store" (storing as the client) as its globals.
    kiv::TJavaScriptVar Run(TTreeClient& client, TStorer& storer, const std::string& source) {
        ComPtr<kiv::IScriptRuntime> runtime = kiv::CreateJavaScriptRuntime();
        ComPtr<kiv::IScriptContext> context;
        EXPECT_EQ(runtime->CreateContext(context.Put()), kiv::S_OK);
        ComPtr<kiv::IScriptLibrary> library = CreateDocumentsLibrary(client.kernel.Get());
        EXPECT_EQ(context->SetGlobalObject("Documents", library->GetRootObject().Get()), kiv::S_OK);
        EXPECT_EQ(context->SetGlobalObject("store", static_cast<kiv::IPropertyResolver*>(&storer)), kiv::S_OK);
        // Kept in a named local because the parameters take only a pointer to its characters,
        // which must stay valid through the evaluation.
        const std::string script = "\x07\x0B" + source;
        kiv::TJavaScriptVar result;
        kiv::TEvaluateScriptParams params;
        params.script_source = script.c_str();
        params.script_name = "documents.js";
        params.result = &result;
        if (context->EvaluateScript(params) != kiv::S_OK) {
            ComPtr<kiv::IScriptError> error;
            context->GetLastError(error.Put());
            // Records the failure and goes on, so the cleanup below still runs. A fatal ASSERT
            // could not be used here anyway, since the method returns a value.
            ADD_FAILURE() << (error ? kiv::platform::Utf16ToUtf8(error->GetMessage()) : "the script failed");
        }
        // Clears the globals and then collects, so that the script side lets go of the storer and
        // the library before the test's own objects are destroyed.
        context->SetGlobalObject("store", nullptr);
        context->SetGlobalObject("Documents", nullptr);
        context->CollectGarbage();
        return result;
    }
};

// Leaves the document in the variable d, which each test uses in the statement it appends.
const char* kBuild =
    "var d = Documents.createDocument();"
    "d.fontSize = 14; d.addText('Отчёт сценария');"
    "d.newParagraph(Documents.Alignment.center); d.addText('Итог: ', 42);"
    "var t = d.addTable(2, 1); t.cells(0, 0).addText('Левая'); t.cells(1, 0).addText('Правая');";

TEST_F(DocumentsKva, AScriptsDocumentGoesIntoANewDocumentNodeAndASecondClientReadsIt) {
    TClient user("user", kva::test::kUserPassword);
    ASSERT_TRUE(user.kernel->session);
    ComPtr<TStorer> storer(new TStorer(user));
    // The appended call is the last statement, so its value, the new node's id, is the script's
    // result. The cast to int makes to_string write a plain whole number into the source.
    const kiv::TJavaScriptVar node = Run(user, *storer, std::string(kBuild) + "store.store(" +
                                                          std::to_string(static_cast<int>(kProjects)) + ", d.asBinary)");
    ASSERT_EQ(node.var_type, kiv::jvkDouble);
    ASSERT_FALSE(storer->stored.empty());

    // A separate client does the reading, so the check rests on what the tree holds and not on
    // objects of the client that wrote it.
    TClient second("user", kva::test::kUserPassword);
    kiv::TKivNodeInfo info;
    ASSERT_TRUE(second.Tree().GetNodeInfo(node.double_value, info, 0));
    EXPECT_EQ(info.NodeTypeID, kDocumentNodeType);
    EXPECT_EQ(info.ParentID, kProjects);
    EXPECT_EQ(info.Text, "Документ сценария");
    const std::vector<uint8_t> read = second.Content(node.double_value);
    EXPECT_EQ(read, storer->stored) << "the same bytes";
    TDocumentText document(second.kernel.Get());
    document.LoadRawData(read, TDocumentCodePage::UTF8, false);
    // The two arguments of the one call addText('Итог: ', 42) become separate items, 2 and 3, with
    // the number turned into the text "42".
    ASSERT_EQ(document.Items().ItemCount(), 5u);
    EXPECT_EQ(document.Items().Item(0).Text(), "Отчёт сценария");
    EXPECT_EQ(document.Items().Item(2).Text(), "Итог: ");
    EXPECT_EQ(document.Items().Item(3).Text(), "42");
    // ParaNo is an index into the document's own paragraph styles. The centring given to
    // newParagraph must show on the text added after it.
    EXPECT_EQ(document.Style().ParaStyles[static_cast<size_t>(document.Items().Item(2).ParaNo)].Alignment,
              rt::rvaCenter);
}

TEST_F(DocumentsKva, AFolderTheUserMayOnlyReadRefusesAndTheScriptHearsIt) {
    TClient user("user", kva::test::kUserPassword);
    ComPtr<TStorer> storer(new TStorer(user));
    // The script catches the refusal itself, so Run sees a normal end and reports no failure. The
    // result is the value of the branch that ran: 'stored' or the text starting with "refused: ".
    const kiv::TJavaScriptVar answer =
        Run(user, *storer,
            std::string(kBuild) + "try { store.store(" + std::to_string(static_cast<int>(kDirectories)) +
                ", d.asBinary); 'stored' } catch (e) { 'refused: ' + e.message }");
    ASSERT_EQ(answer.var_type, kiv::jvkString);
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with this prefix.
    EXPECT_EQ(answer.string_value.rfind("refused: ", 0), 0u) << answer.string_value;
    EXPECT_NE(answer.string_value.find("Недостаточно прав"), std::string::npos) << answer.string_value;
    // The storer keeps its bytes after the write is checked, so an empty vector shows that the
    // call stopped before that point.
    EXPECT_TRUE(storer->stored.empty());
}

}  // namespace
}  // namespace pagora::test
