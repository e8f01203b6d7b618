// Opens the login dialog's agent list as its drop-down does and, for a server's agents, which come
// from a thread of their own, waits for them to arrive.
#pragma once

#include <gtest/gtest.h>

#include <QTest>

#include "kiv/login/LoginFrm.h"

namespace kiv::test {

inline void DropDownAgents(TLoginFrm& form) {
    if (form.DatabaseNameCbDropDown()) return;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.AgentListPending(); }, 20000)) << "no agent list came";
}

}  // namespace kiv::test
