// What a reflection provider tells script completion, as lines in the order told: "name:Type" for a
// property, "name(arguments)Result" for a method; a property described by a provider of its own
// gives "name:ProviderName", and with nested the provider's own members follow in brackets.
#pragma once

#include <string>
#include <vector>

#include "rtl/intf/design/reflection_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace pagora::test {

class TReflectionRecorder final : public kiv::TImplements<kiv::TInterfacedObject, kiv::IReflectionConsumer> {
public:
    explicit TReflectionRecorder(bool nested = false) : nested_(nested) {}
    std::vector<std::string> members;

    void AddProperty(const std::string& name, const std::string& type) override { members.push_back(name + ":" + type); }
    void AddProperty(const std::string& name, kiv::IReflectionProvider* provider) override {
        std::string type;
        provider->GetName(type);
        std::string line = name + ":" + type;
        if (nested_) {
            kiv::ComPtr<TReflectionRecorder> inner(new TReflectionRecorder);
            provider->GetFields(inner.Get());
            line += " [";
            for (size_t i = 0; i < inner->members.size(); ++i) line += (i ? " " : "") + inner->members[i];
            line += "]";
        }
        members.push_back(line);
    }
    void AddProperty(const std::string& name, QObject*) override { members.push_back(name); }
    void AddMethod(const std::string& name, const std::string& arguments, const std::string& result) override {
        members.push_back(name + "(" + arguments + ")" + result);
    }
    void AddMethod(const std::string& name, const std::string& arguments, kiv::IReflectionProvider*) override {
        members.push_back(name + "(" + arguments + ")");
    }
    void AddBulkFields(const kiv::TFieldInfo*, int32_t) override {}
    kiv::TScriptType GetScriptType() override { return {}; }

private:
    bool nested_;
};

}  // namespace pagora::test
