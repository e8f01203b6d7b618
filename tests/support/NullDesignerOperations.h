// The operations of a stand-in designer that a test does not script: like a designer with no
// datamodel, script or access list of its own, it answers none or false and leaves out-parameters
// as they are. Base supplies the interface's counting; the stand-in writes SetModified and
// GenerateID itself.
#pragma once

#include <string>
#include <vector>

#include "rtl/intf/design/design_intf.h"

namespace kivtest {

template <class Base>
class NullDesignerOperations : public Base {
public:
    using Base::Base;
    void GetDatamodel(kiv::ComPtr<kiv::IUnknown>&) override {}
    void GetScriptEditor(kiv::ComPtr<kiv::IScriptEditor>&) override {}
    void CreateFunction(const std::string&) override {}
    void GetFunctionsName(std::vector<std::string>&) override {}
    bool ShowFunction(const std::string&) override { return false; }
    QObject* GetRoot() override { return nullptr; }
    void DropSelection() override {}
    void GetRootAcl(kiv::TAclEntryDynArray&) override {}
    void GetDesignerInfo(double&, std::string&, std::string&) override {}
};

}  // namespace kivtest
