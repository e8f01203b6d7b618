// The "table_metadata" component for tests: tables by id, each with its name and fields, which
// note the field ids they were asked for.
#pragma once

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv::test {

// One table's metadata: its name, id and fields, with the field ids it was asked for.
class MetadataDouble final : public ITableMetadata {
public:
    // Plain public fields: a test fills them directly, and the getters below read them at call
    // time, so a change shows on the next call.
    std::string name;
    double id = 0;
    std::map<int32_t, TFieldDescriptor> fields;
    // Ids in the order GetFieldByID was called with them. Repeats stay in the list, and so do ids
    // that no field has.
    std::vector<int32_t> asked;
    std::map<int32_t, ComPtr<IUnknown>> extra;  // what a field keeps beyond its descriptor
    std::map<double, TLinkDescriptorDynArray> linksTo;  // by the table they lead to

    // Refuses every interface, so this object can be reached only through a pointer the test or
    // FactoryDouble already holds.
    HRESULT QueryInterface(const GUID&, void** out) noexcept override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return ++refs_; }
    // The object deletes itself when the last reference goes, so it must be created with new. The
    // private destructor keeps it off the stack and out of a direct delete.
    uint32_t Release() noexcept override {
        if (--refs_ == 0) {
            delete this;
            return 0;
        }
        return refs_;
    }
    double databaseId = 0;
    double GetTableID() noexcept override { return id; }
    double GetDatabaseID() noexcept override { return databaseId; }
    void GetTableName(std::string& out) noexcept override { out = name; }
    TTableType GetTableType() noexcept override { return ttInternal; }
    int32_t GetFieldCount() noexcept override { return static_cast<int32_t>(fields.size()); }
    // Fields come in ascending order of id, not in the order they were added: after adding 5 and
    // then 2, index 0 gives field 2. The index must lie between 0 and GetFieldCount() - 1, as it
    // is not checked. This access is not noted in asked.
    void GetFieldByIndex(int32_t index, TFieldDescriptor& field) noexcept override {
        auto it = fields.begin();
        std::advance(it, index);
        field = it->second;
    }
    // The id is noted before the lookup, so a miss is recorded too. On a miss the descriptor is
    // left untouched.
    bool GetFieldByID(int32_t fieldId, TFieldDescriptor& field) noexcept override {
        asked.push_back(fieldId);
        auto it = fields.find(fieldId);
        if (it == fields.end()) return false;
        field = it->second;
        return true;
    }

    // The caller receives a reference of its own and has to release it; a field without an entry
    // gives null. An entry must hold an object, because AddRef is called on it without a check.
    void GetFieldExtraData(int32_t fieldId, IUnknown** data) noexcept override {
        *data = nullptr;
        if (auto it = extra.find(fieldId); it != extra.end()) {
            *data = it->second.Get();
            (*data)->AddRef();
        }
    }

    // Replaces what the caller's array held; a table without an entry gives an empty array, not
    // the old content.
    void GetLinksTo(TLinkDescriptorDynArray& links, double otherTableId) noexcept override {
        auto it = linksTo.find(otherTableId);
        links = it == linksTo.end() ? TLinkDescriptorDynArray{} : it->second;
    }

    // Reusing an id overwrites these four members and keeps the rest of its descriptor. The
    // returned reference stays valid while more fields are added, since map elements do not move,
    // so a test can set further members through it.
    TFieldDescriptor& Add(int32_t fieldId, const char* fieldName, int32_t type, bool primaryKey = false) {
        TFieldDescriptor& f = fields[fieldId];
        f.ID = fieldId;
        f.Name = fieldName;
        f.DataType = type;
        f.PrimaryKey = primaryKey;
        return f;
    }

private:
    ~MetadataDouble() = default;
    // Starts at one: whoever creates the object owns that first reference.
    uint32_t refs_ = 1;
};

class FactoryDouble : public TImplements<TInterfacedObject, ITableFactory> {
public:
    // Each entry owns one reference, which the destructor gives back. A table just made with new
    // brings that reference along; one listed under two ids needs a second.
    std::map<double, MetadataDouble*> tables;
    int asked = 0;
    ~FactoryDouble() override {
        for (auto& [id, table] : tables) table->Release();
    }
    void GetTableMetadata(ITableMetadata** out, double tableId) noexcept override {
        // Counts each call, also those for an unknown id, which leave null in out.
        ++asked;
        *out = nullptr;
        auto it = tables.find(tableId);
        if (it == tables.end()) return;
        *out = it->second;
        (*out)->AddRef();
    }
};

}  // namespace kiv::test
