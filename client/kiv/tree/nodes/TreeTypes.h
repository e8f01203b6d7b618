// The metabase module's record of its lists and services, which it hands by address to the tree
// nodes, the tree frame, the tree's dialogs and the readers of node records, and the command and
// module-action lists it holds. The module fills the record in its Init and owns every list.
#pragma once

#include <QObject>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/core/nodes/NodeTypeLists.h"
#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

class TRequestExecutor;

struct TCommand {
    int32_t ID = 0;
    std::string Name;
    std::string Title;
    std::string Hint;
    int32_t Image = 0;  // image index, -1 for none
};
using PCommand = TCommand*;

struct TModuleAction {
    int32_t Command = 0;  // the action's id
    std::string Module;   // the module that performs it
    std::string Name;
    std::string Title;
    std::string Hint;
    int32_t Image = 0;
};
using PModuleAction = TModuleAction*;

class TCommandList : public TRecordList<TCommand> {
public:
    // Appends an empty command.
    TCommand* Add() { return Append(); }
    // The first command with that id (commands may repeat an id); nil when none.
    TCommand* GetByID(int32_t id) const;
    // The first command of that name, letter case ignored; nil when none.
    TCommand* GetByName(std::string_view name) const;
};

class TModuleActionList : public TRecordList<TModuleAction> {
public:
    TModuleAction* Add() { return Append(); }
    // The first action of that name, letter case ignored; nil when none.
    TModuleAction* GetByName(std::string_view name) const;
};

struct TIntfRec {
    ComPtr<IImageManager> ImagePainter;
    TRequestExecutor* TreeManipulator = nullptr;
    ComPtr<INodesStorage> NodesStorage;
    TNodeTypeList* NodeTypes = nullptr;
    TConstrPageList* ConstrPages = nullptr;
    TNodeConstructorList* Constructors = nullptr;
    TCommandList* Commands = nullptr;
    TModuleActionList* ModuleActions = nullptr;
    TUserUiSettings UserUiSettings;  // a copy of the current user's settings
};
using PIntfRec = TIntfRec*;

class IIntfRecProvider : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{0F3CE94E-A376-4D93-8836-E10B4459E39D}");
    virtual PIntfRec GetIntfRecPointer() = 0;

protected:
    ~IIntfRecProvider() = default;
};

// The ten tree bookmarks of the digits 0 to 9, node ids (0: none), kept per user on the server as
// the 80-byte topic "BOOKMARKS" (ten little-endian doubles) and loaded on first use. A change is
// written through at once. Owned by the application object; the kernel makes the one instance.
class TMetatreeBookmarks : public QObject {
public:
    static constexpr int kCount = 10;

    // The instance with a configuration from the kernel, owned by the application object and kept
    // as the process's bookmarks.
    static TMetatreeBookmarks* Create(IKivoraKernel* kernel);
    explicit TMetatreeBookmarks(ComPtr<IConfiguration> config, QObject* owner = nullptr);
    ~TMetatreeBookmarks() override;

    // index 0 to 9.
    double GetItem(int index);
    void SetItem(int index, double value);

private:
    void EnsureLoaded();

    ComPtr<IConfiguration> config;
    std::array<double, kCount> bookmarks{};
    bool loaded = false;
};

// The process's bookmarks, nil before the kernel made them and after they were destroyed.
TMetatreeBookmarks* MetatreeBookmarks();

}  // namespace kiv
