// A consumer of member descriptions that writes down every call it gets, one record per call, in
// the form of the golden listings under tests/fixtures/catalogue, and keeps every provider it is
// handed. It can be told to raise at one call.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../support/TestPaths.h"
#include "rtl/intf/design/reflection_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv::testing {

// Raised by the consumer at the call it was told to fail at; call is that call's number.
struct TConsumerFailure : std::runtime_error {
    explicit TConsumerFailure(int call) : std::runtime_error("consumer failed"), call(call) {}
    int call;
};

inline std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

inline std::string ProviderName(IReflectionProvider* provider) {
    std::string name;
    provider->GetName(name);
    return name;
}

class TRecordingConsumer : public TImplements<TInterfacedObject, IReflectionConsumer> {
public:
    // One record per call; a bulk call's record holds its entries on lines of their own.
    std::vector<std::string> calls;
    // Every provider handed over, in the order of the calls.
    std::vector<ComPtr<IReflectionProvider>> providers;
    // The number (from 1) of the call that raises TConsumerFailure; 0: none.
    int raiseAt = 0;

    void AddProperty(const std::string& Name, const std::string& TypeName) override {
        Record("AddProperty " + Quoted(Name) + " " + Quoted(TypeName));
    }
    void AddProperty(const std::string& Name, IReflectionProvider* Provider) override {
        providers.emplace_back(Provider);
        Record("AddProperty " + Quoted(Name) + " provider " + Quoted(ProviderName(Provider)));
    }
    void AddProperty(const std::string& Name, QObject*) override { Record("AddProperty " + Quoted(Name) + " object"); }
    void AddMethod(const std::string& Name, const std::string& Arguments, const std::string& ResultType) override {
        Record("AddMethod " + Quoted(Name) + " " + Quoted(Arguments) + " " + Quoted(ResultType));
    }
    void AddMethod(const std::string& Name, const std::string& Arguments, IReflectionProvider* Provider) override {
        providers.emplace_back(Provider);
        Record("AddMethod " + Quoted(Name) + " " + Quoted(Arguments) + " provider " + Quoted(ProviderName(Provider)));
    }
    void AddBulkFields(const TFieldInfo* Fields, int32_t lastIndex) override {
        std::string record = "AddBulkFields " + std::to_string(lastIndex);
        for (int32_t i = 0; i <= lastIndex; ++i) {
            const TFieldInfo& f = Fields[i];
            record += std::string("\n  ") + (f.Kind == fkMethodField ? "method " : "property ") + Quoted(f.Name) + " " +
                      Quoted(f.Arguments) + " " + Quoted(f.FieldType);
        }
        Record(record);
    }
    TScriptType GetScriptType() override {
        ++scriptTypeAsked;
        return stJavaScript;
    }

    // The records split into lines, as a golden listing holds them.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const std::string& call : calls) {
            std::istringstream in(call);
            for (std::string line; std::getline(in, line);) lines.push_back(line);
        }
        return lines;
    }

    int scriptTypeAsked = 0;

private:
    int FCallCount = 0;
    void Record(std::string record) {
        if (++FCallCount == raiseAt) throw TConsumerFailure(FCallCount);
        calls.push_back(std::move(record));
    }
};

inline ComPtr<TRecordingConsumer> NewRecorder(int raiseAt = 0) {
    ComPtr<TRecordingConsumer> consumer(new TRecordingConsumer);
    consumer->raiseAt = raiseAt;
    return consumer;
}

// The references to the provider that someone beside the caller's own one holds.
inline uint32_t OtherReferences(IReflectionProvider* provider) {
    const uint32_t count = provider->AddRef();
    provider->Release();
    return count - 2;
}

// The lines of tests/fixtures/catalogue/<name>.txt.
inline std::vector<std::string> GoldenListing(const std::string& name) {
    std::ifstream in(kivtest::FixturesDir() + "/catalogue/" + name + ".txt");
    if (!in) throw std::runtime_error("no golden listing " + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace kiv::testing
