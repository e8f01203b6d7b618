// The one application object of a benchmark program that draws or makes widgets, on the offscreen
// platform (unless QT_QPA_PLATFORM names another): the tests' own, so that a benchmark measures
// under the application the tests check.
#pragma once

#include "../../tests/QtTestApp.h"

namespace kivbench {

inline QApplication& App() { return kiv::testing::App(); }

}  // namespace kivbench
