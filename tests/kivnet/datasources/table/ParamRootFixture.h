// A datamodel whose root source holds the parameters a test describes, loaded from a description
// as the designer stores it, for the suites of the root's parameter rowset and row.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../DatasourceTestKinds.h"
#include "../ParamTestStreams.h"
#include "kivnet/datasources/table/RootDataSource.h"

namespace kivtest {

class ParamRootTest : public DatamodelTest {
protected:
    // {id, data type, caption}.
    struct ParamSpec {
        int32_t id;
        int32_t type;
        const char* caption;
    };

    void SetUp() override {
        DatamodelTest::SetUp();
        InstallHostManagers();
        kivnet::TheDataSourceKinds().root = [](kivnet::Datamodel& dm) -> std::unique_ptr<kivnet::BaseRootDataSource> {
            return std::make_unique<kivnet::RootDataSource>(dm);
        };
    }

    kivnet::RootDataSource& Loaded(const std::vector<ParamSpec>& params) {
        Stream descriptors;
        for (const ParamSpec& p : params) descriptors.Pair(1, p.id, p.type).Text(2, p.caption).Text(16, p.caption);
        std::vector<uint8_t> bytes;
        Kind(bytes, 1, 0);
        Element(bytes, 4, {});
        Element(bytes, 202, descriptors.Bytes());
        kivnet::Datamodel& dm = Top();
        kiv::IError* error = nullptr;
        dm.Load(bytes.data(), static_cast<int32_t>(bytes.size()), &error);
        EXPECT_EQ(TakeError(error), "");
        return static_cast<kivnet::RootDataSource&>(*dm.Root());
    }
};

}  // namespace kivtest
