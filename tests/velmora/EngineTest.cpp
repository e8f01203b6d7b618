/*
 * Runs scripts through the engine and checks what reaches the host: values, errors, host objects,
 * collection and interruption. Most tests evaluate a source with Eval or call a global function
 * with Call, then compare the result as the text Describe makes of it. After E_FAIL the error is
 * taken from LastError and unpacked by ScriptErrorInfo or ScriptExceptionFromError. Two
 * parameterised suites go through tables of values and of errors; the other tests stand alone on
 * the ScriptTest fixture and use its context_ and runtime_ directly where Eval and Call are not
 * enough.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ScriptHost.h"

namespace kiv::test {
namespace {

TJavaScriptVar Int(int32_t v) {
    TJavaScriptVar r;
    r.var_type = jvkInteger;
    r.int_value = v;
    return r;
}
// The kind is a parameter because plain doubles and dates both travel in double_value; var_type
// alone tells them apart.
TJavaScriptVar Dbl(int32_t kind, double v) {
    TJavaScriptVar r;
    r.var_type = kind;
    r.double_value = v;
    return r;
}
TJavaScriptVar Str(const std::string& v) {
    TJavaScriptVar r;
    r.var_type = jvkString;
    r.string_value = v;
    return r;
}
// A boolean shares int_value with the integers, so Bool(1) and Int(1) differ in var_type only.
TJavaScriptVar Bool(int32_t v) {
    TJavaScriptVar r;
    r.var_type = jvkBoolean;
    r.int_value = v;
    return r;
}

// What a script value reads as on the host side, as text: "kind:value".
std::string Describe(const TJavaScriptVar& v) {
    switch (v.var_type) {
        case jvkInteger:
        case jvkBoolean: return std::to_string(v.var_type) + ":" + std::to_string(v.int_value);
        case jvkDouble:
        // std::to_string prints six decimals: 2.5 reads as "2.500000", and a difference below the
        // sixth decimal would not show.
        case jvkDateTime: return std::to_string(v.var_type) + ":" + std::to_string(v.double_value);
        case jvkString: return "3:" + v.string_value;
        case jvkTaggedObject: return "10:" + std::string(v.tagged_jso.begin(), v.tagged_jso.end());
        case jvkArray: {
            std::string s = "9:[";
            for (int32_t i = 0; i < v.array_value->GetLength(); ++i) {
                // A fresh variable for each element, so no field of the one before can show
                // through.
                TJavaScriptVar e;
                v.array_value->GetVar(i, e);
                // Nested arrays recurse, and the comma goes before every element but the first:
                // [1, []] becomes "9:[1:1,9:[]]".
                s += (i ? "," : "") + Describe(e);
            }
            return s + "]";
        }
        // Script null arrives as an object kind with no object in it. The properties of a real
        // object are not listed, so {a: 1} gives just "4".
        case jvkObject: return v.object_value ? "4" : "4:nil";
        default: return std::to_string(v.var_type);
    }
}

struct ValueCase {
    const char* source;
    const char* expected;
};

class ScriptValues : public ScriptTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ScriptValues, EvaluationResultsReadAsTheirKinds) {
    TJavaScriptVar result;
    ASSERT_EQ(Eval(Compact(GetParam().source), &result), S_OK);
    EXPECT_EQ(Describe(result), GetParam().expected);
}

// The edges of the kinds: 4294967296 does not fit in 32 bits and so arrives as a double, while 1 +
// 2 stays an integer. A date arrives as days with the time as a fraction: noon on 1 January 1900
// is 2.5, which puts day 0 at 30 December 1899. The subarray case starts one byte into its buffer,
// so a conversion that ignored the view's offset would give the leading zero byte too.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ScriptValues,
    ::testing::Values(ValueCase{"1 + 2", "1:3"}, ValueCase{"-7", "1:-7"}, ValueCase{"2.5", "2:2.500000"},
                      ValueCase{"4294967296", "2:4294967296.000000"}, ValueCase{"'При' + 'вет'", "3:Привет"},
                      ValueCase{"true", "5:1"}, ValueCase{"1 > 2", "5:0"}, ValueCase{"undefined", "0"},
                      ValueCase{"null", "4:nil"}, ValueCase{"new Date(1900, 0, 1, 12, 0, 0)", "7:2.500000"},
                      ValueCase{"[1, [2.5, 'три'], []]", "9:[1:1,9:[2:2.500000,3:три],9:[]]"},
                      ValueCase{"({a: 1})", "4"}, ValueCase{"new Uint8Array([104, 105]).buffer", "10:hi"},
                      ValueCase{"new Uint8Array([0, 104, 105]).subarray(1)", "10:hi"}));

// Each kind goes into a script function and comes back as it went.
TEST_F(ScriptTest, CallsPassEveryKindInAndOut) {
    // id shows that the value survives the round trip, kind what the script took it for; a value
    // could come back right and still have had the wrong type inside.
    ASSERT_EQ(Eval("function id(x) { return x; }\nfunction kind(x) { return typeof x; }"), S_OK);
    ComPtr<IScriptArray> inner;
    ASSERT_EQ(context_->NewArray(inner.Put()), S_OK);
    inner->SetVar(0, Str("вложенный"));
    ComPtr<IScriptArray> outer;
    ASSERT_EQ(context_->NewArray(outer.Put()), S_OK);
    outer->SetVar(0, Int(1));
    TJavaScriptVar nested;
    nested.var_type = jvkArray;
    // The inner array becomes element 1 of the outer one, so the conversion has to go down a level
    // in both directions.
    nested.array_value = inner;
    outer->SetVar(1, nested);
    TJavaScriptVar array;
    array.var_type = jvkArray;
    array.array_value = outer;
    TJavaScriptVar bytes;
    bytes.var_type = jvkTaggedObject;
    bytes.tagged_jso = {'o', 'k'};

    struct Case {
        TJavaScriptVar in;
        std::string back;
        std::string type;
    };
    // Dates, arrays and bytes are all "object" to typeof, so for them it is the text from Describe
    // that tells the kinds apart. A default TJavaScriptVar goes in as undefined. 45000.75 is a day
    // at 18:00, a whole number of milliseconds, so a script date can hold it without rounding.
    std::vector<Case> cases = {
        {Int(12), "1:12", "number"},
        {Dbl(jvkDouble, 0.25), "2:0.250000", "number"},
        {Str("Строка с кириллицей"), "3:Строка с кириллицей", "string"},
        {Bool(1), "5:1", "boolean"},
        {Bool(0), "5:0", "boolean"},
        {Dbl(jvkDateTime, 45000.75), "7:45000.750000", "object"},
        {array, "9:[1:1,9:[3:вложенный]]", "object"},
        {bytes, "10:ok", "object"},
        {TJavaScriptVar(), "0", "undefined"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.back);
        std::vector<TJavaScriptVar> args{c.in};
        TJavaScriptVar result;
        ASSERT_EQ(Call("id", args, &result), S_OK);
        EXPECT_EQ(Describe(result), c.back);
        ASSERT_EQ(Call("kind", args, &result), S_OK);
        EXPECT_EQ(result.string_value, c.type);
    }
}

TEST_F(ScriptTest, ObjectsAndFunctionsComeBackAsTheEnginesOwn) {
    ASSERT_EQ(Eval(Compact("function make() { return {name: 'имя', n: 2, twice: function (x) { return 2 * x; }}; }\n"
                           "function id(x) { return x; }")),
              S_OK);
    std::vector<TJavaScriptVar> none;
    TJavaScriptVar made;
    ASSERT_EQ(Call("make", none, &made), S_OK);
    ASSERT_EQ(made.var_type, jvkObject);
    // Follows one script object through the host's interfaces: its names, a plain property, then a
    // method called from the host.
    ComPtr<IScriptObject> o = AsScriptObject(made.object_value.Get());
    ASSERT_TRUE(o);
    EXPECT_FALSE(AsScriptFunction(made.object_value.Get()));
    std::string names;
    o->GetPropertyNames(names);
    // The names come in the order the literal defines them, separated by line feeds, with none
    // after the last.
    EXPECT_EQ(names, "name\nn\ntwice");
    TJavaScriptVar name;
    o->GetProperty("name", name);
    EXPECT_EQ(Describe(name), "3:имя");
    TJavaScriptVar twice;
    o->GetProperty("twice", twice);
    // A function arrives with the same kind as a plain object; AsScriptFunction tells them apart,
    // giving null for made and an interface for twice.
    ASSERT_EQ(twice.var_type, jvkObject);
    ComPtr<IScriptFunction> fn = AsScriptFunction(twice.object_value.Get());
    ASSERT_TRUE(fn);
    TJavaScriptVar arg = Int(21);
    TJavaScriptVar r;
    // The arguments are a count and a pointer to the first: one argument, 21, gives 2 * 21 = 42.
    ASSERT_EQ(fn->Call(1, &arg, &r), S_OK);
    EXPECT_EQ(Describe(r), "1:42");
    // Handed back, the object is the same script object.
    o->SetProperty("n", Int(5));
    std::vector<TJavaScriptVar> args{made};
    TJavaScriptVar back;
    ASSERT_EQ(Call("id", args, &back), S_OK);
    TJavaScriptVar n;
    ASSERT_TRUE(AsScriptObject(back.object_value.Get()));
    // n was 2 when make returned; reading 5 through what id gives back shows that the host's write
    // reached the script's object.
    AsScriptObject(back.object_value.Get())->GetProperty("n", n);
    EXPECT_EQ(Describe(n), "1:5");
}

// The ANSI code page is the script text's unless it is compact text.
TEST_F(ScriptTest, SourcesAreReadInTheAnsiCodePageOrAsCompactText) {
    TJavaScriptVar result;
    ASSERT_EQ(Eval("'\xC4\xE0'", &result), S_OK);  // "Да" in 1251
    // The string comes back in the same encoding whichever way the source was given, so both
    // results compare equal to one literal.
    EXPECT_EQ(result.string_value, "Да");
    ASSERT_EQ(Eval(Compact("'Да'"), &result), S_OK);
    EXPECT_EQ(result.string_value, "Да");
}

struct ErrorCase {
    const char* name;
    const char* source;
    int32_t kind;
    int32_t line;
    const char* sourceLine;
    const char* message;  // a part of it
};

class ScriptErrors : public ScriptTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ScriptErrors, TellFileLineSourceLineAndMessage) {
    const ErrorCase& c = GetParam();
    ASSERT_EQ(Eval(Compact(c.source), nullptr, "Form1.js"), E_FAIL);
    ComPtr<IScriptError> error = LastError();
    ASSERT_TRUE(error);
    const TScriptErrorInfo info = ScriptErrorInfo(error.Get());
    EXPECT_EQ(error->GetKind(), c.kind);
    EXPECT_EQ(info.fileName, "Form1.js");
    EXPECT_EQ(info.line, c.line);
    EXPECT_EQ(info.sourceLine, c.sourceLine);
    EXPECT_NE(info.message.find(c.message), std::string::npos) << info.message;
    const ScriptException e = ScriptExceptionFromError(error.Get());
    // Only the end of the details is fixed here. For the typeError case it is "file:Form1.js",
    // then "line:2 o.field = 1;", then the token, which is taken from the error itself and so not
    // checked on its own.
    const std::string where =
        "file:Form1.js \nline:" + std::to_string(c.line) + " " + c.sourceLine + " \ntoken:" + info.token;
    EXPECT_TRUE(e.Detailing().ends_with(where)) << e.Detailing();
    // The details begin with the script's stack, which names the script and line.
    EXPECT_LT(e.Detailing().find("@Form1.js:" + std::to_string(c.line)), e.Detailing().find("file:")) << e.Detailing();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ScriptErrors,
    ::testing::Values(ErrorCase{"syntax", "var a = 1;\nvar b = ;\n", sekSyntax, 2, "var b = ;", ""},
                      ErrorCase{"thrownError", "var a = 1;\n\nthrow new Error('ошибка сценария');", sekRuntime, 3,
                                "throw new Error('ошибка сценария');", "ошибка сценария"},
                      ErrorCase{"typeError", "var o = null;\no.field = 1;", sekRuntime, 2, "o.field = 1;", "null"},
                      ErrorCase{"thrownText", "\nthrow 'просто текст';", sekRuntime, 2, "throw 'просто текст';",
                                "просто текст"}),
    [](const auto& info) { return std::string(info.param.name); });

// Scripts raise application errors as "$@app&" texts: the exception decodes them.
TEST_F(ScriptTest, ApplicationErrorsAreDecoded) {
    // "Hi" and "more" in hexadecimal, with the warning icon.
    ASSERT_EQ(Eval("function f() { throw '$@app&4869|48|6d6f7265'; }\nf();"), E_FAIL);
    // The bars separate text, icon and details. The icon is read as decimal, unlike its
    // neighbours: 48 stays 48 and does not become 72.
    const ScriptException e = ScriptExceptionFromError(LastError().Get());
    EXPECT_EQ(e.EType(), 48);
    EXPECT_EQ(e.Text(), "Hi");
    EXPECT_EQ(e.Detailing(), "more");
}

TEST_F(ScriptTest, CallingAMissingFunctionFails) {
    std::vector<TJavaScriptVar> none;
    EXPECT_EQ(Call("nowhere", none, nullptr), E_FAIL);
    EXPECT_EQ(ScriptErrorInfo(LastError().Get()).message, "Функция nowhere не найдена");
    ASSERT_EQ(Eval(Compact("function boom() { throw new Error('внутри'); }")), S_OK);
    // A function that exists but throws gives the same E_FAIL as a missing one; the message tells
    // which it was. The line is that of the throw in the script evaluated earlier, as the call
    // itself comes from the host and has none.
    EXPECT_EQ(Call("boom", none, nullptr), E_FAIL);
    const TScriptErrorInfo info = ScriptErrorInfo(LastError().Get());
    EXPECT_EQ(info.message, "внутри");
    EXPECT_EQ(info.line, 1);
}

TEST_F(ScriptTest, HostMethodsAndResolverNamesAreReachedFromScripts) {
    ComPtr<TTestHost> host = Publish("host");
    struct Case {
        const char* source;
        const char* expected;
    };
    // The order matters, since the cases share one host. add keeps a running total: 2 + 3 gives 5,
    // then 10 more gives 15, which is checked again at the end. caption is read before the case
    // that assigns it. An unknown name reads as undefined without an error, and names are
    // case-sensitive, so Add is not add.
    const Case cases[] = {
        {"host.add(2, 3)", "1:5"},
        {"host.add(10)", "1:15"},
        {"host.echo('эхо')", "3:эхо"},
        {"host.echo([1, 'a'])", "9:[1:1,3:a]"},
        {"host.typeOf(new Date())", "1:7"},
        {"host.typeOf(false)", "1:5"},
        {"host.typeOf(1.5)", "1:2"},
        {"host.typeOf()", "1:0"},
        {"host.echo(host) === undefined", "5:0"},
        {"host.caption", "3:исходное"},
        {"host.caption = 'новое'; host.caption", "3:новое"},
        {"host.limit", "1:42"},
        {"host.ratio", "2:2.500000"},
        {"host.fixed", "3:неизменное"},
        {"'add' in host", "5:1"},
        {"'nothing' in host", "5:0"},
        {"host.nothing", "0"},
        {"typeof host.Add", "3:undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        TJavaScriptVar result;
        // The text after the macro is evaluated only on failure, when there is an error to read.
        ASSERT_EQ(Eval(Compact(c.source), &result), S_OK) << ScriptErrorInfo(LastError().Get()).message;
        EXPECT_EQ(Describe(result), c.expected);
    }
    EXPECT_EQ(host->caption, "новое");
    EXPECT_EQ(host->total, 15);
}

TEST_F(ScriptTest, AHostObjectComesBackAsItself) {
    ComPtr<TTestHost> host = Publish("host");
    ASSERT_EQ(Eval("function id(x) { return x; }"), S_OK);
    TJavaScriptVar object;
    object.var_type = jvkObject;
    // The last check compares raw pointers, so the wrapper must give back the very IUnknown that
    // went in here, the one reached through IPropertyResolver.
    object.object_value = ComPtr<IUnknown>(static_cast<IPropertyResolver*>(host.Get()));
    std::vector<TJavaScriptVar> args{object};
    TJavaScriptVar result;
    ASSERT_EQ(Call("id", args, &result), S_OK);
    ASSERT_EQ(result.var_type, jvkObject);
    EXPECT_EQ(result.object_value.Get(), object.object_value.Get());
}

struct HostErrorCase {
    const char* source;
    const char* message;
    const char* details;
};

TEST_F(ScriptTest, HostMethodErrorsBecomeScriptErrors) {
    ComPtr<TTestHost> host = Publish("host");
    const HostErrorCase cases[] = {
        {"host.fail()", "отказ хоста", "подробно"},
        {"host.throw()", "исключение хоста", nullptr},
        {"host.fixed = 'x'", "Свойство fixed не может быть изменено", nullptr},
    };
    for (const HostErrorCase& c : cases) {
        SCOPED_TRACE(c.source);
        ASSERT_EQ(Eval(Compact(c.source)), E_FAIL);
        const TScriptErrorInfo info = ScriptErrorInfo(LastError().Get());
        EXPECT_EQ(info.message, c.message);
        // A null in the table means that the details are not checked for that case.
        if (c.details) {
            EXPECT_EQ(info.detailing, c.details);
        }
    }
    // A script may catch them.
    TJavaScriptVar result;
    // A caught error does not fail the evaluation; the result is the value of the last statement
    // run, here e.message from the catch block.
    ASSERT_EQ(Eval(Compact("try { host.fail(); 'нет' } catch (e) { e.message }"), &result), S_OK);
    EXPECT_EQ(result.string_value, "отказ хоста");
}

// The wrapper holds one reference, which goes when the engine collects it.
TEST_F(ScriptTest, AHostObjectIsReleasedWhenItsWrapperIsCollected) {
    ComPtr<TTestHost> host = Publish("host");
    ASSERT_EQ(Eval("var copy = host; host.add(1);"), S_OK);
    // One reference is this test's and one the wrapper's. copy names the same wrapper, so it adds
    // neither a reference nor a second host object.
    EXPECT_EQ(host->Count(), 2);
    EXPECT_EQ(runtime_->GetHostObjectCount(), 1);
    runtime_->CollectGarbage();
    EXPECT_EQ(host->Count(), 2);  // still reachable
    // Both names must go before the wrapper is unreachable: with copy still set, the collection
    // would leave the count at 2.
    ASSERT_EQ(context_->SetGlobalObject("host", nullptr), S_OK);
    ASSERT_EQ(Eval("copy = null;"), S_OK);
    runtime_->CollectGarbage();
    EXPECT_EQ(host->Count(), 1);
    EXPECT_EQ(runtime_->GetHostObjectCount(), 0);
}

TEST_F(ScriptTest, ContextsDoNotSeeEachOthersGlobals) {
    ComPtr<IScriptContext> other;
    ASSERT_EQ(runtime_->CreateContext(other.Put()), S_OK);
    EXPECT_EQ(runtime_->GetContextCount(), 2);
    ASSERT_EQ(Eval("var shared = 1; function f() { return 2; }"), S_OK);
    // The parameters are filled by hand because Eval runs in the fixture's own context, not in
    // other.
    TEvaluateScriptParams p;
    // typeof of an undeclared name gives "undefined" instead of raising, so missing globals show
    // in the result and the evaluation still succeeds.
    const char* source = "typeof shared + ',' + typeof f";
    p.script_source = source;
    p.script_name = "other.js";
    TJavaScriptVar result;
    p.result = &result;
    ASSERT_EQ(other->EvaluateScript(p), S_OK);
    EXPECT_EQ(result.string_value, "undefined,undefined");
    // Drops the test's reference; the count falling from 2 to 1 shows that nothing else kept the
    // context alive.
    other.Reset();
    EXPECT_EQ(runtime_->GetContextCount(), 1);
}

TEST_F(ScriptTest, AnEndlessLoopEndsAtTheTimeLimit) {
    // The limit is set once and stays for the runs below, but it applies to each run anew: the
    // short 6 * 7 gets through after a run that used it up, and spin is cut off again.
    context_->SetTimeLimit(100);
    ASSERT_EQ(Eval("for (;;) {}"), E_FAIL);
    ComPtr<IScriptError> error = LastError();
    EXPECT_EQ(error->GetKind(), sekInterrupted);
    EXPECT_EQ(ScriptErrorInfo(error.Get()).message, "Выполнение сценария прервано");
    // The context runs again afterwards.
    TJavaScriptVar result;
    ASSERT_EQ(Eval("6 * 7", &result), S_OK);
    EXPECT_EQ(result.int_value, 42);
    // A call is limited as well.
    ASSERT_EQ(Eval("function spin() { while (true) {} }"), S_OK);
    std::vector<TJavaScriptVar> none;
    EXPECT_EQ(Call("spin", none, nullptr), E_FAIL);
    EXPECT_EQ(LastError()->GetKind(), sekInterrupted);
}

TEST_F(ScriptTest, AnotherThreadInterruptsARunningScript) {
    ComPtr<TTestHost> host = Publish("host");
    // Waits for host.started() before it interrupts. An interruption sent before the script runs
    // would stop nothing, as the end of this test shows, and the loop would then never end.
    std::thread stopper([&] {
        host->WaitStarted();
        context_->Interrupt();
    });
    const HRESULT hr = Eval("host.started(); for (;;) {}");
    // Joined before the checks, so the thread is done with host and context_ before either can go
    // away.
    stopper.join();
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(LastError()->GetKind(), sekInterrupted);
    // An interruption while nothing runs stops nothing later.
    context_->Interrupt();
    EXPECT_EQ(Eval("1"), S_OK);
}

TEST_F(ScriptTest, TheLibraryNamesItsObjects) {
    // The later direct call goes through this pointer, so the test stops here if it is not set.
    ASSERT_TRUE(VelmoraTryGetClassNameFunc);
    EXPECT_EQ(ScriptLibraryClassName(context_.Get()), "velmora::TScriptContext");
    EXPECT_EQ(ScriptLibraryClassName(runtime_.Get()), "velmora::TScriptRuntime");
    ComPtr<TTestHost> host(new TTestHost);
    // An object that is not the library's own gets an empty name, not an error.
    EXPECT_EQ(ScriptLibraryClassName(static_cast<IPropertyResolver*>(host.Get())), "");
    char small[5];
    // The function itself writes the name without the namespace and cuts it to the buffer: five
    // bytes hold four characters and the terminator, and the call still succeeds.
    ASSERT_TRUE(VelmoraTryGetClassNameFunc(context_.Get(), small, sizeof small));
    EXPECT_STREQ(small, "TScr");
}

}  // namespace
}  // namespace kiv::test
