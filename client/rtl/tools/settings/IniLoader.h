// The ini environment: every ".ini" file under one folder tree read into one sorted list of typed
// sections, looked up by type and name, their parameters read as texts, paths, lists, sections
// and object ids. The loader knows only the section type "module" (it names the module of the
// sections that follow it in its file) and the parameters "id", "name" and "names".
#pragma once

#include <QIODevice>
#include <string>
#include <vector>

#include "rtl/intf/kernel/ini_intf.h"
#include "rtl/tools/settings/Parser.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

class ENoSuchParameter : public EParseError {
public:
    using EParseError::EParseError;
    const char* ClassName() const noexcept override { return "ENoSuchParameter"; }
};
class ENoSuchSection : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "ENoSuchSection"; }
};
class ENoSuchSectionType : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "ENoSuchSectionType"; }
};
class ETooManySpecifiedSections : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "ETooManySpecifiedSections"; }
};

// One parameter line: the line as read, the name, the value (empty when none).
struct TSectionField {
    std::string Line;
    std::string Name;
    std::string Value;
};
using TSectionFieldList = std::vector<TSectionField>;

class TSectionList;

class TSection final : public ISection {
public:
    TSection(TSectionList* owner, int32_t loadOrder, std::string type, std::string iniFileName, int32_t iniFileId);

    // ISection lives as long as its owner list: a reference to a section is one on the list.
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override;
    uint32_t Release() noexcept override;

    std::string SectionType() override { return type_; }
    std::string Name() override { return name_; }
    int32_t ID() override { return id_; }
    int32_t ParamCount() override { return static_cast<int32_t>(fields_.size()); }
    int32_t IniFileID() override { return iniFileId_; }
    std::string IniFileName() override { return iniFileName_; }
    std::string ModuleName() override { return moduleName_; }
    TObjectDescriptorDynArray GetNames() override;
    int32_t IndexOf(const std::string& name) override;
    std::string ParamName(int32_t index) override { return Field(index).Name; }
    std::string ParamByIndex(int32_t index) override { return Field(index).Value; }
    std::string ParamByName(const std::string& name) override;
    std::string ParamAsPath(int32_t index) override;
    TValueList ParamAsValList(int32_t index) override;
    ComPtr<ISection> ParamAsSection(int32_t index, const std::string& sectionType) override;
    ComPtr<ISectionList> ParamAsSectionList(int32_t index, const std::string& sectionType) override;
    int32_t ParamAsObjectID(int32_t index, const std::string& sectionType) override;
    TObjectIDList ParamAsObjectIDList(int32_t index, const std::string& sectionType) override;

    // Reads one parameter line into the section.
    void AddField(const std::string& line);
    void SetModuleName(std::string name) { moduleName_ = std::move(name); }

    int32_t LoadOrder() const { return loadOrder_; }
    // The type and the name folded for comparisons without regard to case.
    const std::string& TypeKey() const { return typeKey_; }
    const std::string& NameKey() const { return nameKey_; }
    const TObjectDescriptorDynArray& Names() const { return names_; }

private:
    const TSectionField& Field(int32_t index) const;
    void SetName(std::string name);

    int32_t loadOrder_;
    TSectionList* owner_;
    TSectionFieldList fields_;
    std::string type_, typeKey_;
    std::string name_, nameKey_;
    int32_t id_;
    int32_t iniFileId_;
    std::string iniFileName_;
    std::string moduleName_;
    TObjectDescriptorDynArray names_;
};

// A list of sections. The loader's list owns its sections; a lookup's list owns none and keeps
// the loader's list alive instead.
class TSectionList final : public TImplements<TInterfacedObject, ISectionList> {
public:
    // owner: nil for the owning list; the owning list for a lookup's list.
    explicit TSectionList(TSectionList* owner = nullptr);

    int32_t Count() override { return static_cast<int32_t>(items_.size()); }
    ComPtr<ISection> ByIndex(int32_t index) override;

    void Add(TSection* section) { items_.push_back(section); }
    TSection* Section(int32_t index) const;
    // Sorts by type, then name (both without regard to case), then load order.
    void Sort();

    int32_t FindFirstSection(const std::string& type, const std::string& name) const;
    int32_t FindFirstSectionType(const std::string& type) const;
    // Raises ENoSuchSection when there is none with that type, name and ini file id.
    int32_t FindSection(const std::string& type, const std::string& name, int32_t iniFileId) const;
    int32_t FindObjectID(const std::string& type, const std::string& name, int32_t iniFileId) const;
    // The section of that type and name that is alone of its kind.
    TSection* GetSection(const std::string& type, const std::string& name) const;
    TSectionList* Owner() { return owner_ ? owner_.Get() : this; }

protected:
    ~TSectionList() override;

private:
    ComPtr<TSectionList> owner_;
    std::vector<TSection*> items_;
};

class TIniLoader final : public TImplements<TInterfacedObject, IIniEnvironment> {
public:
    TIniLoader();

    ComPtr<ISectionList> GetTypedSections(const std::string& sectionType) override;
    ComPtr<ISectionList> GetAllSections() override;
    ComPtr<ISection> GetSection(const std::string& sectionType, const std::string& sectionName) override;

    // Loads every ".ini" file of the folder tree, a folder's files before those of its
    // subfolders, then sorts the sections. Returns 0.
    int LoadFromDirectory(const std::string& pathName);
    int LoadIniFile(const std::string& fileName, int32_t fileId);
    // One text held in memory, with an empty file name and file id 0; not sorted afterwards.
    int LoadIniBuffer(const std::string& text);
    int LoadIniStream(QIODevice* stream, const std::string& fileName, int32_t fileId);
    // Sections are released only with the loader.
    void Clear() {}

private:
    void LoadBytes(std::string_view bytes, const std::string& fileName, int32_t fileId);

    ComPtr<TSectionList> sections_;
};

// The integer of a text as the run-time library converts it: leading blanks, a sign, decimal
// digits or hexadecimal ones after "$", "x" or "0x". False at a bad character or an overflow;
// value then holds what was read before it.
bool IniStrToInt(std::string_view text, int32_t& value);

}  // namespace kiv
