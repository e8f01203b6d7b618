// The agreement model's suites against kva's agreement demo (`--demo-agreement`): the
// administrator's session of the real network library in a kernel double with the program's
// "datamodel" and "table_metadata" stand-ins, the demo's settings node 19001 loaded, and rows
// written through the session's table writer.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../../../kiv/KvaSession.h"
#include "../../../rtl/KernelDouble.h"
#include "modules/agreement/model/ag_subjects.h"
#include "modules/agreement/model/md_agreement.h"
#include "rtl/standins/Datamodel.h"
#include "rtl/standins/TableMetadata.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace agreement::test {

// A document of the suites: a fixed actor and moment, iteration 1, no strict rules; the datamodel,
// route and subjects are the test's when it sets them.
class TKvaDocument : public TSubjectsDocument {
public:
    double ID() const override { return id; }
    int32_t CurIteration() const override { return 1; }
    bool StrictRules() const override { return false; }
    double CurrentActor() override { return 40; }
    double Now() override { return 46000; }
    void NotifyAgreementChanged(TAgreementSubject*, double) override {}
    kiv::IDatamodel* Datamodel() override { return datamodel; }
    TRoute* Route() override { return route; }
    TAgreementSubjectsHash* Subjects() override { return subjects; }

    double id = 0;
    kiv::IDatamodel* datamodel = nullptr;
    TRoute* route = nullptr;
    TAgreementSubjectsHash* subjects = nullptr;
};

class AgreementKvaSuite : public kiv::test::KvaSuite {
protected:
    static constexpr double kSettingsNode = 19001, kJournal = 19006;

    static void SetUpTestSuite() { StartSuite({"--demo-agreement"}); }
    void SetUp() override {
        kernel->session = Login("admin", kva::test::kAdminPassword);
        ASSERT_TRUE(kernel->session);
        kernel->components["datamodel"] =
            kiv::ComPtr<kiv::IUnknown>(kiv::CreateStandInDatamodelFactory(kernel.Get()).Get());
        kernel->components["table_metadata"] =
            kiv::ComPtr<kiv::IUnknown>(kiv::CreateStandInTableFactory(kernel.Get()).Get());
        settings.LoadNode(kSettingsNode);
    }
    void TearDown() override {
        if (kernel->session) kernel->session->Close();
    }
    // A table writer of the session; the test posts its rows when it has written them.
    kiv::ComPtr<kiv::IDbTableWriter> Writer(double table) {
        kiv::ComPtr<kiv::IDbTableWriter> writer;
        kernel->session->CreateTableWriter(table, writer.Put());
        EXPECT_TRUE(writer);
        return writer;
    }
    static void Post(kiv::IDbTableWriter* writer) {
        kiv::ComPtr<kiv::IError> error;
        writer->Post(error.Put());
        kiv::CheckError(error);
    }
    // A new row of table written by the session's table writer, set(writer) filling its fields;
    // its id.
    double Write(double table, const std::function<void(kiv::IDbTableWriter&)>& set) {
        const kiv::ComPtr<kiv::IDbTableWriter> writer = Writer(table);
        if (!writer) return 0;
        double id = 0;
        writer->GenerateRowId(id);
        writer->AppendRow(id);
        set(*writer);
        Post(writer.Get());
        return id;
    }
    // A journal record of a contract (kind 1) of that name.
    double Document(const std::string& name) {
        return Write(kJournal, [&](kiv::IDbTableWriter& w) {
            EXPECT_TRUE(w.SetDouble(w.IndexOfField(1), 1));
            EXPECT_TRUE(w.SetString(w.IndexOfField(2), name));
            EXPECT_TRUE(w.SetInt(w.IndexOfField(3), 1));
        });
    }

    kiv::ComPtr<kiv::test::TKernelDouble> kernel = kiv::test::MakeKernelDouble();
    TAgreementSettings settings{nullptr, kernel.Get()};
};

}  // namespace agreement::test
