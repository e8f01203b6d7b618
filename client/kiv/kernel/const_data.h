// The library of global constants of one owner: the definitions from the content of metadata node
// 3, the values from the server, the seven system constants the client knows itself, typed reads,
// the script object "GlobalConsts" whose properties are the constants, their list for completion,
// and the resolved block that the network library puts into its requests.
//
// Everything runs on the GUI thread except WriteConstants, which the network library calls on
// the thread that sends a request: it writes what is loaded under the library's guard and never
// loads or asks the server. A load asks the server without holding the guard and swaps the new set
// in at the end, so a block written meanwhile holds the previous set; a failed load is tried again
// on the next access.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kiv/kernel/ConstValues.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/design/reflection_intf.h"
#include "rtl/intf/script/script_intf.h"
#include "rtl/script/velmora_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

class TTaggedWriter;

// The loaded constants in load order, with their ids and names hashed.
class TConstCache {
public:
    // Appends a new constant, neither virtual nor read-only.
    TConst* Add(const TConstGuard& guard);
    // The first constant with that id; nil when none has it.
    TConst* Find(int32_t id) const;
    TConst* GetItem(int32_t index) const;
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // The first constant whose name is text, else the last whose title is; -1 when none.
    int32_t IndexByName(const std::string& text) const;
    // Hashes the ids, names and titles once the constants are filled.
    void Index();

private:
    std::vector<ComPtr<TConst>> items_;
    std::unordered_map<int32_t, int32_t> byId_;
    std::unordered_map<std::string, int32_t> byName_, byTitle_;
};

class TGlobalConsts final : public TImplements<TInterfacedObject, IGlobalConsts, IGlobalConstantsResolver,
                                               IPropertyResolver, IReflectionProvider, IScriptLibrary> {
public:
    // The seven system constants, in their positions 0 to 6.
    struct TSystemConst {
        int32_t id;
        int32_t data_type;
        const char* title;
    };
    static const TSystemConst kSystemConsts[7];
    static constexpr uint32_t kGroupsLifeTimeMs = 10000;

    TGlobalConsts();

    // Keeps the owner id and takes the kernel's session (the kernel is held without a reference).
    void Init(IKivoraKernel* kernel, double constantOwnerId);
    void Init(ComPtr<IKivoraSession> session, double constantOwnerId);
    void Done();
    // The tick count the groups' cache is measured with.
    void SetTickSource(std::function<uint32_t()> tick) { tick_ = std::move(tick); }
    double OwnerId() const { return constantOwnerId_; }

    // Loads the constants unless they are loaded; errors of the server are raised and the next
    // access tries again.
    void LoadConstants();
    bool IsLoaded() const;

    // The built-in constants, made on first use.
    ComPtr<TConst> CurrentUser();
    ComPtr<TConst> CurrentUserName();
    ComPtr<TCurrentUserGroupConst> CurrentUserGroups();
    ComPtr<TConst> CurrentDataBaseName();
    ComPtr<TConst> CurrentServerName();
    // A new constant holding the time now, replacing the former one.
    ComPtr<TConst> CurrentTime();

    // The constant at a position, nil when its system id is left out or it is not loaded.
    ComPtr<TConst> ConstByIndex(int32_t index, const std::vector<int32_t>& leftOut = {});
    ComPtr<TConst> ConstByID(int32_t id);
    // Assigning a constant itself (not its value) raises.
    void SetConstant(int32_t index, const TJavaScriptVar& value);

    // IGlobalConsts
    int32_t GetCount() override;
    void GetDescriptorByIndex(int32_t const_index, TConstDescriptor& descriptor) override;
    void GetDescriptorByID(int32_t id, TConstDescriptor& descriptor) override;
    void GetInt(int32_t const_id, int32_t& value, TConstState& state) override;
    void GetDouble(int32_t const_id, double& value, TConstState& state) override;
    void GetString(int32_t const_id, std::string& value, TConstState& state) override;
    void GetDateTime(int32_t const_id, double& value, TConstState& state) override;
    void GetValue(int32_t const_id, TConstValueContainer& value) override;
    void RefreshCache() override;
    std::vector<uint8_t> GetResolvedConstantContent() override;

    // IGlobalConstantsResolver
    void WriteConstants(IOutputStream* stream) noexcept override;

    // IPropertyResolver
    void ResolveProp(const char16_t* name, TResovleInfo& info) noexcept override;
    void GetPropValue(int32_t index, TJavaScriptVar& value) noexcept override;
    void SetPropValue(int32_t index, const TJavaScriptVar& value) noexcept override;

    // IReflectionProvider
    void GetName(std::string& name) override;
    void GetFields(IReflectionConsumer* consumer) override;

    // IScriptLibrary
    ComPtr<IUnknown> GetRootObject() noexcept override { return nullptr; }

private:
    ~TGlobalConsts() override = default;

    void MakeSystemConsts();
    void RefreshGroups(TCurrentUserGroupConst& groups);
    ComPtr<TConst> NewConst(bool isVirtual, bool isReadonly, int32_t id, int32_t type, const char* name,
                            const char* title) const;
    // The loaded constant at a load position, nil past the end.
    ComPtr<TConst> LoadedAt(int32_t index) const;
    // The block from what is made and loaded now, a fresh current time in it.
    void WriteResolved(TTaggedWriter& w);

    TConstGuard guard_;
    double constantOwnerId_ = 0;
    std::shared_ptr<TConstCache> cache_;
    IKivoraKernel* kernel_ = nullptr;
    ComPtr<IKivoraSession> session_;
    ComPtr<INodesStorage> nodesStorage_;
    bool isLoaded_ = false;
    bool systemConstUpdated_ = false;
    ComPtr<TConst> currentUser_, currentUserName_;
    ComPtr<TCurrentUserGroupConst> currentUserGroups_;
    ComPtr<TConst> currentDataBaseName_, currentServerName_, currentTime_;
    std::function<uint32_t()> tick_;
};

}  // namespace kiv
