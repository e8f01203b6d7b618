// What the parameter tests run against: an owner that counts what its lists and maps report,
// global constants a test fills, and kernels that hand them or a session out.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../../KernelDouble.h"
#include "rtl/core/params/param_list.h"

namespace kiv::test {

// A single value of that kind with the fields given, the others empty.
inline TSingleValue Value(TSingleType type, double number = 0, std::string text = {}, TBytes bytes = {}) {
    TSingleValue v;
    v.dataType = type;
    v.number = number;
    v.text = std::move(text);
    v.bin_val = std::move(bytes);
    return v;
}

class HostOwner : public TImplements<TComponentWithInterface, IParamListHost> {
public:
    void SetModified() override { ++modified; }
    void ParamsChanged() override {}
    int modified = 0;
};

// Constants by id: their data types, values and states.
class ConstsDouble : public TImplements<TInterfacedObject, IGlobalConsts> {
public:
    struct Constant {
        int32_t dataType = 0;
        QVariant value;
        TConstState state;
        double tableId = 0;  // a directory constant's table and field
        int32_t fieldId = 0;
    };
    std::map<int32_t, Constant> constants;
    std::map<int32_t, std::string> titles;  // a constant's title, empty when not given

    int32_t GetCount() override { return static_cast<int32_t>(constants.size()); }
    void GetDescriptorByIndex(int32_t, TConstDescriptor&) override {}
    void GetDescriptorByID(int32_t id, TConstDescriptor& d) override {
        const auto it = constants.find(id);
        if (it == constants.end()) return;
        d.id = id;
        d.data_type = it->second.dataType;
        d.table_id = it->second.tableId;
        d.field_id = it->second.fieldId;
        const auto title = titles.find(id);
        d.title = title == titles.end() ? std::string() : title->second;
    }
    void GetInt(int32_t, int32_t&, TConstState&) override {}
    void GetDouble(int32_t id, double& value, TConstState& state) override {
        const Constant& c = constants.at(id);
        value = c.value.toDouble();
        state = c.state;
    }
    void GetString(int32_t, std::string&, TConstState&) override {}
    void GetDateTime(int32_t, double&, TConstState&) override {}
    void GetValue(int32_t id, TConstValueContainer& value) override {
        const Constant& c = constants.at(id);
        value = {c.value, c.state};
    }
    void RefreshCache() override {}
    std::vector<uint8_t> GetResolvedConstantContent() override { return {}; }
};

// A unitor that notes the uids announced and renumbers each by adding 100.
class UnitorDouble : public TImplements<TInterfacedObject, IDatamodelUnitor> {
public:
    void AnnounceDatasourceUid(int32_t uid) override { announced.push_back(uid); }
    int32_t TranslateDatasourceUid(int32_t uid) override { return uid + 100; }
    std::vector<int32_t> announced;
};

// Global constants, with a session for the rows of directory constants.
class KernelWithConsts : public TKernelDouble {
public:
    KernelWithConsts() : consts(new ConstsDouble) {}
    ComPtr<IGlobalConsts> GetGlobalConsts() override {
        return ComPtr<IGlobalConsts>(static_cast<IGlobalConsts*>(consts.Get()));
    }
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
    ComPtr<ConstsDouble> consts;
    ComPtr<IKivoraSession> session;
};

// A kernel over a session of its own (the real one in the tests against kva).
class KernelOverSession : public TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
};

}  // namespace kiv::test
