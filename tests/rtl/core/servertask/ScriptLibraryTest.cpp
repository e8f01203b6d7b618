/*
 * Runs a script library against doubles and looks at what reaches the request log, then checks
 * name, identity and lifetime of the library. Kernel, session and log are chained: the library
 * gets the kernel, the kernel hands out its session, the session its log, and the fixture reads
 * the labels from that log. A small script object lets real JavaScript call back into the library,
 * so there is a call stack to write. The last tests take integer constant lookup and the generic
 * script object on their own, without a kernel.
 */
#include "rtl/core/servertask/ScriptLibrary.h"

#include <gtest/gtest.h>

#include <QPointer>

#include "../../../support/TraceLabels.h"
#include "../../../velmora/ScriptHost.h"
#include "../../SessionDouble.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

class TLoggingSession : public test::SessionDouble {
public:
    ComPtr<test::TTraceLabels> log{new test::TTraceLabels};
    // Hands out a raw pointer with a reference added for the caller. Without AddRef, the caller's
    // release would use up the reference that the log member holds.
    void GetRequestLog(IRequestLog** out) noexcept override {
        *out = log.Get();
        log->AddRef();
    }
};

class TLoggingKernel : public test::TKernelDouble {
public:
    ComPtr<TLoggingSession> session{new TLoggingSession};
    ComPtr<IKivoraSession> GetKivoraSession() override { return ComPtr<IKivoraSession>(session.Get()); }
};

// Q_OBJECT in a .cpp file needs the generated .moc included at the end of the file, or the
// meta-object code is missing at link time.
class TDocumentsLibrary : public TScriptLibrary {
    Q_OBJECT
public:
    using TScriptLibrary::TScriptLibrary;
};

// A script object whose trace() writes the call stack through the library.
class TTracer final : public TJsGcObject {
public:
    explicit TTracer(TScriptLibrary* library) : library(library) {}
    TScriptLibrary* library;

protected:
    const std::vector<TPublishedMethod>& PublishedMethods() const override {
        // The entry is "__Trace", while the script calls it as tracer.trace().
        static const std::vector<TPublishedMethod> methods = {
            {"__Trace", [](TJsGcObject& self, IArguments& args) {
                 // The downcast holds because this table is handed out by TTracer itself. The
                 // library pointer is not counted, so the library must outlive the call.
                 static_cast<TTracer&>(self).library->writeCallstackToRql(&args, "метка ");
             }}};
        return methods;
    }
};

class ScriptLibraryTest : public test::ScriptTest {
protected:
    ComPtr<TLoggingKernel> kernel{new TLoggingKernel};
    ComPtr<TDocumentsLibrary> library{new TDocumentsLibrary(kernel.Get())};
    std::vector<std::string>& Labels() { return kernel->session->log->labels; }
};

TEST_F(ScriptLibraryTest, TheCallStackOfTheCallingScriptGoesToTheRequestLog) {
    ComPtr<TTracer> tracer(new TTracer(library.Get()));
    ASSERT_EQ(context_->SetGlobalObject("tracer", static_cast<IPropertyResolver*>(tracer.Get())), S_OK);
    ASSERT_EQ(Eval("function outerStep(){ innerStep(); }\nfunction innerStep(){ tracer.trace(); }\nouterStep();",
                   nullptr, "steps.js"),
              S_OK);
    ASSERT_EQ(Labels().size(), 1u);
    // The label arrives in cp1251 bytes, so it is converted before it is compared with the
    // literals here.
    const std::string label = cp1251ToString(Labels()[0]);
    EXPECT_EQ(label.rfind("метка ", 0), 0u) << label;
    EXPECT_NE(label.find("innerStep"), std::string::npos) << label;
    EXPECT_NE(label.find("outerStep"), std::string::npos) << label;
    EXPECT_LT(label.find("innerStep"), label.find("outerStep")) << "newest frame first: " << label;
}

TEST_F(ScriptLibraryTest, NoArgumentsNoLabel) {
    library->writeCallstackToRql(nullptr, "метка");
    EXPECT_TRUE(Labels().empty());
}

TEST_F(ScriptLibraryTest, NameRootAndSelfFreeing) {
    std::string name;
    library->GetName(name);
    EXPECT_EQ(name, "TDocumentsLibrary");
    // The cast goes through IReflectionProvider to name one IUnknown base; the address must match
    // exactly, not just reach the same object.
    EXPECT_EQ(library->GetRootObject().Get(), static_cast<IUnknown*>(static_cast<IReflectionProvider*>(library.Get())));
    ComPtr<IScriptLibrary> asLibrary = ComPtr<IUnknown>(library->GetRootObject()).As<IScriptLibrary>();
    ASSERT_TRUE(asLibrary);

    // QPointer holds no reference and turns null when the QObject is destroyed, so it can watch
    // the release of both counted pointers.
    QPointer<TDocumentsLibrary> alive(library.Get());
    asLibrary.Reset();
    library.Reset();
    EXPECT_FALSE(alive) << "the last release frees the library";
}

TEST(ResolveIntegerConst, ExactFirstMatchOnly) {
    const TIntegerConst table[] = {{u"left", 1}, {u"center", 2}, {u"Left", 3}, {u"center", 4}};
    const struct {
        const char16_t* name;
        // The last index to look at, not a count: 3 covers all four rows, 1 stops before "Left" at
        // index 2.
        int32_t high;
        bool found;
        int32_t value;
    } cases[] = {
        {u"left", 3, true, 1},   {u"Left", 3, true, 3}, {u"LEFT", 3, false, 0},
        {u"center", 3, true, 2},  // the first of two
        {u"Left", 1, false, 0},   // past high
        {u"left", -1, false, 0}, {u"lef", 3, false, 0}, {u"", 3, false, 0},
    };
    for (const auto& c : cases) {
        TResovleInfo info;
        // A marker that no row holds, so a miss can be seen to leave const_int untouched.
        info.const_int = -7;
        EXPECT_EQ(ResolveIntegerConst(table, c.high, c.name, info), c.found);
        EXPECT_EQ(info.kind, c.found ? rkConstInt : rkNone);
        EXPECT_EQ(info.const_int, c.found ? c.value : -7);
    }
    // high -1 reads nothing: a table that is not there is never touched.
    TResovleInfo info;
    EXPECT_FALSE(ResolveIntegerConst(nullptr, -1, u"left", info));
}

TEST(GenericScriptObject, KnowsNoNames) {
    ComPtr<TGenericScriptObject> object(new TGenericScriptObject);
    TResovleInfo info;
    object->ResolveProp(u"anything", info);
    EXPECT_EQ(info.kind, rkNone);
    TJavaScriptVar value;
    // Set beforehand so that the check below shows GetPropValue left the variable alone.
    value.var_type = jvkString;
    object->GetPropValue(0, value);
    EXPECT_EQ(value.var_type, jvkString);
}

}  // namespace
}  // namespace kiv
#include "ScriptLibraryTest.moc"
