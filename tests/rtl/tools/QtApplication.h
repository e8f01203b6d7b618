// One application object for a whole test program, as the client has: register it with
//   [[maybe_unused]] auto* const app = ::testing::AddGlobalTestEnvironment(new QtApplication<QCoreApplication>);
#pragma once

#include <gtest/gtest.h>

namespace kiv::test {

template <class App>
class QtApplication : public ::testing::Environment {
public:
    void SetUp() override { app_ = new App(argc_, argv_); }
    void TearDown() override { delete app_; }

private:
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    App* app_ = nullptr;
};

}  // namespace kiv::test
