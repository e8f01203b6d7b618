// The engine library as the host uses it, for the engine's tests: a runtime made through the
// binding from the built library, one context, and a host object with published methods and
// resolver names.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "../support/TestPaths.h"
#include "rtl/script/velmora_intf.h"

namespace kiv::test {

// "\x07\x0B" + UTF-8: the compact form, for sources outside the ANSI code page.
inline std::string Compact(const std::string& utf8) { return "\x07\x0B" + utf8; }

class TTestHost final : public TJsGcObject {
public:
    std::string caption = "исходное";
    int total = 0;

    // Set when a script called started(); a test thread waits for it.
    void WaitStarted() {
        std::unique_lock lock(mutex_);
        startedChanged_.wait(lock, [this] { return started_; });
    }
    int Count() const { return RefCount(); }

protected:
    const std::vector<TPublishedMethod>& PublishedMethods() const override {
        static const std::vector<TPublishedMethod> methods = {
            {"__Add",
             [](TJsGcObject& self, IArguments& args) {
                 auto& host = static_cast<TTestHost&>(self);
                 for (int32_t i = 0; i < args.GetCount(); ++i) host.total += args.GetInteger(i);
                 args.SetResultInteger(host.total);
             }},
            {"__Echo",
             [](TJsGcObject&, IArguments& args) {
                 TJavaScriptVar v;
                 args.GetVar(0, v);
                 args.SetResultVar(v);
             }},
            {"__TypeOf", [](TJsGcObject&, IArguments& args) { args.SetResultInteger(args.GetType(0)); }},
            {"__Fail", [](TJsGcObject&, IArguments& args) { args.RaiseErrorWithDetails("отказ хоста", "подробно"); }},
            {"__Throw", [](TJsGcObject&, IArguments&) { throw Exception("исключение хоста"); }},
            {"__Started",
             [](TJsGcObject& self, IArguments&) {
                 auto& host = static_cast<TTestHost&>(self);
                 std::lock_guard lock(host.mutex_);
                 host.started_ = true;
                 host.startedChanged_.notify_all();
             }},
        };
        return methods;
    }
    void ResolveOwnProp(const std::string& name, TResovleInfo& info) override {
        if (name == "caption") {
            info.kind = rkProperty;
            info.access = raReadWrite;
            info.prop_index = 0;
        } else if (name == "limit") {
            // Kind 2, as the libraries' resolvers answer their integer constants: only const_int.
            info.kind = 2;
            info.const_int = 42;
        } else if (name == "ratio") {
            info.kind = rkConstDouble;
            info.const_double = 2.5;
        } else if (name == "fixed") {
            info.kind = rkProperty;
            info.access = raRead;
            info.prop_index = 1;
        }
    }
    void GetOwnPropValue(int32_t index, TJavaScriptVar& value) override {
        value.var_type = jvkString;
        value.string_value = index == 0 ? caption : "неизменное";
    }
    void SetOwnPropValue(int32_t index, const TJavaScriptVar& value) override {
        if (index == 0) caption = value.string_value;
    }

private:
    std::mutex mutex_;
    std::condition_variable startedChanged_;
    bool started_ = false;
};

class ScriptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        if (!CreateJSRuntimeFunc) SetScriptLibraryFolder(kivtest::ProgramDir());
    }

    void SetUp() override {
        runtime_ = CreateJavaScriptRuntime();
        ASSERT_TRUE(runtime_);
        ASSERT_EQ(runtime_->CreateContext(context_.Put()), S_OK);
    }

    HRESULT Eval(const std::string& source, TJavaScriptVar* result = nullptr, const char* name = "test.js") {
        TEvaluateScriptParams p;
        p.script_source = source.c_str();
        p.script_name = name;
        p.result = result;
        return context_->EvaluateScript(p);
    }

    HRESULT Call(const char* function, std::vector<TJavaScriptVar>& args, TJavaScriptVar* result) {
        TCallFunctionParams p;
        p.function_name = function;
        p.argc = static_cast<int32_t>(args.size());
        p.argv = args.data();
        p.result = result;
        return context_->CallFunction(p);
    }

    ComPtr<IScriptError> LastError() {
        ComPtr<IScriptError> error;
        context_->GetLastError(error.Put());
        return error;
    }

    // A host object as a script global; the test holds one reference.
    ComPtr<TTestHost> Publish(const char* name) {
        ComPtr<TTestHost> host(new TTestHost);
        EXPECT_EQ(context_->SetGlobalObject(name, static_cast<IPropertyResolver*>(host.Get())), S_OK);
        return host;
    }

    ComPtr<IScriptRuntime> runtime_;
    ComPtr<IScriptContext> context_;
};

}  // namespace kiv::test
