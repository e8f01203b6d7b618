// What the clipboard suites share: kva's demo read by the administrator (a commit's appends need
// the right to change the table) through a datamodel of the departments (source 2) and the staff
// (source 3, whose reference field DEPT refers to the departments), both under the root.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../ConnectionTestSupport.h"
#include "../clipboard/ClipboardDoubles.h"
#include "../ParamTestStreams.h"
#include "DatamodelKvaSuite.h"
#include "TestRowLists.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/connection/ServerConnection.h"
#include "kivnet/connection/UniqueNumberGenerator.h"
#include "kivnet/requests/UniqueIdSource.h"
#include "kivnet/rowsets/rowset/DbRowList.h"
#include "kivnet/session/SessionRequests.h"
#include "platform/text/CodePages.h"

namespace kivtest {

class ClipboardKvaSuite : public DatamodelKvaSuite {
protected:
    static constexpr int32_t kDepartmentsUid = 2, kStaffUid = 3;

    void SetUp() override {
        Start("admin", kva::test::kAdminPassword);
        // The rows a paste appends take ids of the blocks kva gave the session.
        AddIdChannel(*connection_);
        kivnet::SetUniqueIdSource(&kivnet::GenerateUniqueNumberIdentifier);
        kivnet::RegisterTableDataSource();
        kivnet::RegisterRootDataSource();
        staff = kva_->DemoValue("cursor-staff");
        departments = kva_->DemoValue("cursor-departments");
        dm = MakeDatamodel();
        ASSERT_NE(dm, nullptr);
    }
    void TearDown() override {
        for (kiv::IUnknown* held : held_) held->Release();
        held_.clear();
        for (kivnet::Datamodel* other : others_) other->Release();
        others_.clear();
        for (auto it = idChannels_.rbegin(); it != idChannels_.rend(); ++it)
            kivnet::UniqueNumbers().RemoveChannel(**it);
        idChannels_.clear();
        for (auto& other : otherConnections_) other->StopIoThreads();
        otherConnections_.clear();
        kivnet::SetUniqueIdSource(nullptr);
        DatamodelKvaSuite::TearDown();
    }

    // A synchronous, active datamodel of the two sources and the extra ones, over the connection
    // of the route (kAnyRoute: the session's), each rowset on its first row; the suite releases it.
    kivnet::Datamodel* MakeDatamodel(const std::vector<uint8_t>& extra = {}, uint32_t route = kivnet::kAnyRoute) {
        std::vector<uint8_t> bytes;
        Kind(bytes, 1, 0);
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(kDepartmentsUid));
        Element(bytes, 151, Double(departments));
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(kStaffUid));
        Element(bytes, 151, Double(staff));
        bytes.insert(bytes.end(), extra.begin(), extra.end());
        kivnet::Datamodel* made = Activated(bytes, route);
        if (dm) others_.push_back(made);
        const kivnet::RequestRouteScope onRoute(route == kivnet::kAnyRoute ? connection_->Route() : route);
        kiv::IError* error = nullptr;
        for (const int32_t uid : {kDepartmentsUid, kStaffUid}) {
            Rowset(*made, uid).SetCurrentRow(0, &error);
            EXPECT_EQ(MessageOf(error), "");
        }
        return made;
    }
    // Another client's connection to the kva on the port, logged in as the administrator; with
    // givesIds the new row ids come from its blocks from now on. The suite stops it.
    // Through the proxy when one is given.
    kivnet::ServerConnection& OtherConnection(uint16_t port, bool givesIds, const OpenParams& proxy = {}) {
        auto& made = otherConnections_.emplace_back(std::make_unique<kivnet::ServerConnection>(0, 1372, RoadTimings()));
        made->SetNotifyWindow(true);
        OpenParams p = proxy;
        p.server = Loopback(port);
        p.user = "admin";
        p.password = kva::test::kAdminPassword;
        made->SetConnectionParams(p.Get());
        made->StartIoThreads();
        if (givesIds) AddIdChannel(*made);
        return *made;
    }
    // New row ids come from the connection's blocks from now on.
    void AddIdChannel(kivnet::ServerConnection& connection) {
        idChannels_.push_back(std::make_unique<kivnet::SessionIdChannel>(connection));
        kivnet::UniqueNumbers().AddChannel(*idChannels_.back());
    }

    kivnet::DataSource& Source(int32_t uid) { return Source(*dm, uid); }
    static kivnet::DataSource& Source(kivnet::Datamodel& d, int32_t uid) { return *d.FindDataSourceByUid(uid); }
    kiv::IDbRowset& Rowset(kivnet::Datamodel& d, int32_t uid) {
        kiv::IDbRowset* rowset = nullptr;
        d.GetRowset(uid, &rowset);
        EXPECT_NE(rowset, nullptr);
        held_.push_back(rowset);
        return *rowset;
    }
    // The library's own list of the source's rowset holding the ids.
    kivnet::DbRowList& List(kivnet::Datamodel& d, int32_t uid, const std::vector<double>& ids) {
        kiv::IRowList* made = nullptr;
        Rowset(d, uid).CreateRowList(&made);
        EXPECT_NE(made, nullptr);
        held_.push_back(made);
        kivnet::DbRowList& list = *kivnet::DbRowList::Of(made);
        for (const double id : ids) list.Add(id);
        return list;
    }
    // The bytes the source's copy of the rows writes as the format.
    std::vector<uint8_t> Copy(kivnet::Datamodel& d, int32_t uid, const std::vector<double>& ids, int32_t mode) {
        ClipboardSink sink;
        EXPECT_EQ(Source(d, uid).CopyRows(&List(d, uid, ids), mode, &sink), kiv::S_OK) << mode;
        return sink.bytes;
    }
    // Formats 1 to 4 of the rows, as the host's clipboard keeps them after a copy.
    void CopyAll(kivnet::Datamodel& d, int32_t uid, const std::vector<double>& ids, FakeClipboard& clipboard) {
        for (int32_t mode = 1; mode <= 4; ++mode) clipboard.formats[mode] = Copy(d, uid, ids, mode);
    }
    static void Begin(kivnet::Datamodel& d) {
        kiv::IError* error = nullptr;
        d.StartTransaction(&error);
        ASSERT_EQ(MessageOf(error), "");
    }
    static int32_t Column(kivnet::RowsCache& cache, int32_t fieldId) {
        int32_t column = -1;
        cache.GetTableMetadata()->IndexOfFieldID(fieldId, column);
        return column;
    }
    static std::string Ansi(const std::string& utf8) {
        std::string ansi(utf8.size(), '\0');
        const int n = kiv::platform::Utf8ToSingleByteExact(1251, utf8, ansi.data(), static_cast<int>(ansi.size()));
        ansi.resize(n < 0 ? 0 : size_t(n));
        return ansi;
    }

    double staff = 0, departments = 0;
    std::vector<kiv::IUnknown*> held_;
    std::vector<kivnet::Datamodel*> others_;
    std::vector<std::unique_ptr<kivnet::ServerConnection>> otherConnections_;
    std::vector<std::unique_ptr<kivnet::SessionIdChannel>> idChannels_;
};

// The host's field map of a paste: map 0 the target's fields, maps 1 and on the referenced
// tables; each link a chain of source fields.
class TestFieldMap final : public TestOwned<kiv::IFieldMaps> {
public:
    struct Map {
        double tableId = 0;
        std::vector<kiv::TDstFieldRef> entries;
    };
    void GetMapInfo(int32_t map, int32_t& count, double& tableId) noexcept override {
        count = 0;
        tableId = 0;
        if (map == -1) {
            count = static_cast<int32_t>(links.size());
            return;
        }
        const auto found = maps.find(map);
        if (found == maps.end()) return;
        count = static_cast<int32_t>(found->second.entries.size());
        tableId = found->second.tableId;
    }
    void GetDestination(int32_t map, int32_t index, kiv::TDstFieldRef& entry) noexcept override {
        entry = maps.at(map).entries.at(static_cast<size_t>(index));
    }
    void GetSourceLink(int32_t link, int32_t& count, const kiv::TSrcFieldRef** chain) noexcept override {
        const auto& items = links.at(static_cast<size_t>(link));
        count = static_cast<int32_t>(items.size());
        *chain = items.data();
    }

    std::map<int32_t, Map> maps;
    std::vector<std::vector<kiv::TSrcFieldRef>> links;
};

}  // namespace kivtest
