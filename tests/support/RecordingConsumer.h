// A completion consumer that writes down every member it is told of, in order, as
// "property name: type" or "method name(args): type" (a provider's type by its name).
#pragma once

#include <string>
#include <vector>

#include "rtl/intf/design/reflection_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv::test {

class TRecordingConsumer : public TImplements<TInterfacedObject, IReflectionConsumer> {
public:
    std::vector<std::string> members;
    void AddProperty(const std::string& name, const std::string& type) override {
        members.push_back("property " + name + ": " + type);
    }
    void AddProperty(const std::string& name, IReflectionProvider* provider) override {
        members.push_back("property " + name + ": " + NameOf(provider));
    }
    void AddProperty(const std::string& name, QObject*) override { members.push_back("object " + name); }
    void AddMethod(const std::string& name, const std::string& args, const std::string& result) override {
        members.push_back("method " + name + "(" + args + "): " + result);
    }
    void AddMethod(const std::string& name, const std::string& args, IReflectionProvider* provider) override {
        members.push_back("method " + name + "(" + args + "): " + NameOf(provider));
    }
    void AddBulkFields(const TFieldInfo*, int32_t) override { members.push_back("bulk"); }
    TScriptType GetScriptType() override { return stJavaScript; }

private:
    static std::string NameOf(IReflectionProvider* provider) {
        std::string type;
        provider->GetName(type);
        return type;
    }
};

}  // namespace kiv::test
