// The library's static objects (queues, locks, the id generator), started once per test program
// before its first test: a suite that uses them includes this header, whatever other suites its
// program holds.
#pragma once

#include <gtest/gtest.h>

#include "kivnet/adt/memory/StaticObjects.h"

namespace kivtest {

class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { adt::StartStaticObjects(); }
};
inline ::testing::Environment* const kLibraryEnvironment = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

}  // namespace kivtest
