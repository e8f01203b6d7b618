// The ini environment of the Modules folder: every ini file under it, read into one list of typed
// sections that the kernel and the modules look up by type and name. Implemented by the ini
// loader. Header-only; texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/ComBase.h"

namespace kiv {

using TValueList = std::vector<std::string>;
using TObjectIDList = std::vector<int32_t>;

// One object named by a "names" parameter.
struct TObjectDescriptor {
    int32_t ID = 0;
    std::string Name;
    std::string Tags;
    friend bool operator==(const TObjectDescriptor&, const TObjectDescriptor&) = default;
};
using TObjectDescriptorDynArray = std::vector<TObjectDescriptor>;

class ISectionList;

class ISection : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{9E6B431B-730F-4C6E-A576-81F03E28E9C3}");
    virtual std::string SectionType() = 0;
    virtual std::string Name() = 0;
    virtual int32_t ID() = 0;
    virtual int32_t ParamCount() = 0;
    virtual int32_t IniFileID() = 0;
    virtual std::string IniFileName() = 0;
    // The module to which the section belongs (named by the file's "module" section).
    virtual std::string ModuleName() = 0;
    virtual TObjectDescriptorDynArray GetNames() = 0;
    // The first field of that name (case-sensitive), -1 when none.
    virtual int32_t IndexOf(const std::string& name) = 0;
    virtual std::string ParamName(int32_t index) = 0;
    virtual std::string ParamByIndex(int32_t index) = 0;
    virtual std::string ParamByName(const std::string& name) = 0;
    virtual std::string ParamAsPath(int32_t index) = 0;
    virtual TValueList ParamAsValList(int32_t index) = 0;
    virtual ComPtr<ISection> ParamAsSection(int32_t index, const std::string& sectionType) = 0;
    virtual ComPtr<ISectionList> ParamAsSectionList(int32_t index, const std::string& sectionType) = 0;
    virtual int32_t ParamAsObjectID(int32_t index, const std::string& sectionType) = 0;
    virtual TObjectIDList ParamAsObjectIDList(int32_t index, const std::string& sectionType) = 0;

protected:
    ~ISection() = default;
};

class ISectionList : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{98F0B40E-F800-42E4-96D6-C3CA517948DB}");
    virtual int32_t Count() = 0;
    virtual ComPtr<ISection> ByIndex(int32_t index) = 0;

protected:
    ~ISectionList() = default;
};

class IIniEnvironment : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{5C5A3A1F-7AAD-48F5-9CEA-E7C709843C9A}");
    // Every section of that type (case-insensitive), in load order.
    virtual ComPtr<ISectionList> GetTypedSections(const std::string& sectionType) = 0;
    virtual ComPtr<ISectionList> GetAllSections() = 0;
    // The single section of that type and name; raises when there is none or more than one.
    virtual ComPtr<ISection> GetSection(const std::string& sectionType, const std::string& sectionName) = 0;

protected:
    ~IIniEnvironment() = default;
};

}  // namespace kiv
