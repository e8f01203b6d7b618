// What the clipboard suites share: kva's demo read by the administrator (a commit's appends need
// the right to change the table) through a datamodel of the departments (source 2) and the staff
// (source 3, whose reference field DEPT refers to the departments), both under the root.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../ClipboardDoubles.h"
#include "../ParamTestStreams.h"
#include "DatamodelKvaSuite.h"
#include "TestRowLists.h"
#include "kivnet/caches/records/RowsCache.h"
#include "kivnet/rowsets/rowset/DbRowList.h"
#include "platform/text/CodePages.h"

namespace kivtest {

class ClipboardKvaSuite : public DatamodelKvaSuite {
protected:
    static constexpr int32_t kDepartmentsUid = 2, kStaffUid = 3;

    void SetUp() override {
        Start("admin", kva::test::kAdminPassword);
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
        DatamodelKvaSuite::TearDown();
    }

    // A synchronous, active datamodel of the two sources, each rowset on its first row; the
    // suite releases it.
    kivnet::Datamodel* MakeDatamodel() {
        std::vector<uint8_t> bytes;
        Kind(bytes, 1, 0);
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(kDepartmentsUid));
        Element(bytes, 151, Double(departments));
        Kind(bytes, 2, -1);
        Element(bytes, 1, Int32(kStaffUid));
        Element(bytes, 151, Double(staff));
        kivnet::Datamodel* made = Activated(bytes);
        if (dm) others_.push_back(made);
        kiv::IError* error = nullptr;
        for (const int32_t uid : {kDepartmentsUid, kStaffUid}) {
            Rowset(*made, uid).SetCurrentRow(0, &error);
            EXPECT_EQ(MessageOf(error), "");
        }
        return made;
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
};

}  // namespace kivtest
