// What the datamodel benchmarks over kva's demo share: tagged description elements by hand, a
// synchronous active datamodel, and the appending of many rows to a demo table by the
// administrator's commits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../../tests/agent/TreeClient.h"
#include "KvaTwin.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/caches/NodeContentCache.h"
#include "kivnet/datasources/datamodel/Datamodel.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivbench {

// {tag, length, data} (lengths below 241).
inline void Element(std::vector<uint8_t>& out, uint8_t tag, const void* data, uint8_t size) {
    out.push_back(tag);
    out.push_back(size);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

// A description's root (uid 1) and a table source of tableId with uid under it.
inline void RootAndTable(std::vector<uint8_t>& description, int32_t uid, const double& tableId) {
    const int32_t root = 1, table = 2, rootParent = 0, underRoot = -1;
    Element(description, 3, &root, 4);
    Element(description, 2, &rootParent, 4);
    Element(description, 3, &table, 4);
    Element(description, 2, &underRoot, 4);
    Element(description, 1, &uid, 4);
    Element(description, 151, &tableId, 8);
}

// A synchronous datamodel of the description on the route, active; nil with the error's text.
inline kivnet::Datamodel* ActiveDatamodel(uint32_t route, const std::vector<uint8_t>& description, std::string& error) {
    auto* datamodel = new kivnet::Datamodel(0, nullptr, "bench", nullptr, 0, nullptr, &kivnet::ContentCacheOf(route));
    datamodel->SetFlags(kivnet::Datamodel::kSynchronous);
    kiv::IError* e = nullptr;
    datamodel->Load(description.data(), static_cast<int32_t>(description.size()), &e);
    if (!e) datamodel->SetActive(true, &e);
    if (!e) return datamodel;
    error = e->GetText();
    e->Release();
    datamodel->Release();
    return nullptr;
}

// count rows of the table in commits of 1,000 (one id block each); values(n, id) gives the n-th
// row's packed values. The ids made are appended to made; the error of a refused commit, else "".
template <class Values>
std::string AppendRows(kva::test::KvaProcess& kva, double tableId, int count, std::vector<double>& made,
                       Values values) {
    using namespace kva::test;
    constexpr int kPerCommit = 1000;
    constexpr double kDatabase = 400;
    TreeClient admin(kva, "admin");
    for (int done = 0; done < count; done += kPerCommit) {
        const Outcome block = admin.Call(118, 0);
        const double base = As<double>(ItemsOf(block.data).at(0).second);
        std::string body = Items({{29, D(0)}, {28, D(0)}});
        for (int i = 0; i < kPerCommit && done + i < count; ++i) {
            const double id = base + 1 + i;
            body += Items({{30, D(0)},
                           {31, U(0)},
                           {5, D(tableId)},
                           {38, U(static_cast<uint32_t>(i + 1))},
                           {2, D(id)},
                           {19, std::string(20, '\0')},
                           {202, values(done + i, id)}});
            made.push_back(id);
        }
        const Outcome committed = admin.Call(32, kDatabase, body, {}, 0xFFFFFFFF);
        if (committed.kind == Outcome::Refused) return "the commit was refused: " + committed.error;
    }
    return {};
}

}  // namespace kivbench
