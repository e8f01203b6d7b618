// kva's process-level requests through the wire, as the two demo users: the node search by
// identifier (18), the global constants' values (14) and the access mask of an entry list (82),
// with their golden replies and their faults.
#include <gtest/gtest.h>

#include <cstdio>

#include "KvaSuite.h"
#include "TreeClient.h"

namespace kva::test {
namespace {

using Kind = Outcome::Kind;

constexpr double kConstants = 3, kTable = 101, kSecret = 201, kUserNode = 40, kEveryone = 20, kAdminNode = 30;

std::string Entry(double user, uint32_t allowed, uint32_t denied) { return D(user) + U(allowed) + U(denied); }

class KvaProcessRequestsTest : public KvaSuite {
protected:
    static void SetUpTestSuite() {
        KvaSuite::SetUpTestSuite();
        admin_ = new TreeClient(*kva_, "admin");
        user_ = new TreeClient(*kva_, "user");
        // Identifiers for the search: one the user sees, one in the folder hidden from him.
        ASSERT_EQ(admin_->Call(4, kTable, Body({{13, "Orders"}})).kind, Kind::Empty);
        ASSERT_EQ(admin_->Call(4, kSecret, Body({{13, "secret"}})).kind, Kind::Empty);
    }
    static void TearDownTestSuite() {
        delete admin_;
        delete user_;
        admin_ = user_ = nullptr;
        KvaSuite::TearDownTestSuite();
    }
    static TreeClient& Client(const std::string& who) { return who == "user" ? *user_ : *admin_; }
    static inline TreeClient* admin_ = nullptr;
    static inline TreeClient* user_ = nullptr;
};

TEST_F(KvaProcessRequestsTest, NodeByIdentifierAnswersWhatTheUserSees) {
    struct Case {
        const char* who;
        const char* identifier;
        double id;
    } cases[] = {
        {"user", "Orders", kTable},   {"user", "ORDERS", kTable},  {"user", "orders", kTable},
        {"user", "secret", 0},        {"user", "nothing", 0},      {"user", "Order", 0},
        {"admin", "secret", kSecret}, {"admin", "orders", kTable}, {"admin", "nothing", 0},
    };
    for (const Case& c : cases) {
        const Outcome o = Client(c.who).Call(18, 0, Body({{13, c.identifier}}));
        ASSERT_EQ(o.kind, Kind::Data) << c.who << " " << c.identifier << ": " << o.error;
        const auto items = ItemsOf(o.data);
        ASSERT_EQ(items.size(), 1u) << c.identifier;
        EXPECT_EQ(items[0].first, 1);
        EXPECT_EQ(kva::test::As<double>(items[0].second), c.id) << c.who << " " << c.identifier;
    }
}

TEST_F(KvaProcessRequestsTest, NodeByIdentifierReplyBytes) {
    EXPECT_EQ(Hex(user_->Call(18, 0, Body({{13, "orders"}})).data), "01080000000000405940");
    EXPECT_EQ(user_->Call(18, 0, Body({{12, "orders"}})).error, "Неверный формат параметров запроса");
}

TEST_F(KvaProcessRequestsTest, AccessMaskOfEntries) {
    struct Case {
        const char* what;
        const char* who;
        std::string entries;
        uint32_t mask;
    } cases[] = {
        {"own allow", "user", Entry(kUserNode, 0x3, 0), 0x3},
        {"group allow", "user", Entry(kEveryone, 0x2000001, 0), 0x2000001},
        {"deny over allow", "user", Entry(kUserNode, 0xF, 0) + Entry(kEveryone, 0, 0x2), 0xD},
        {"deny before allow", "user", Entry(kEveryone, 0, 0x2) + Entry(kUserNode, 0xF, 0), 0xD},
        {"another user's entry", "user", Entry(kAdminNode, 0xFF, 0), 0},
        {"no entries", "user", "", 0},
        {"administrator", "admin", Entry(kUserNode, 0x1, 0), 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        const Outcome o = Client(c.who).Call(82, 0, Body({{1, c.entries}}));
        ASSERT_EQ(o.kind, Kind::Data) << c.what << ": " << o.error;
        const auto items = ItemsOf(o.data);
        ASSERT_EQ(items.size(), 1u) << c.what;
        EXPECT_EQ(items[0].first, 2);
        EXPECT_EQ(kva::test::As<uint32_t>(items[0].second), c.mask) << c.what;
    }
    EXPECT_EQ(Hex(user_->Call(82, 0, Body({{1, Entry(kUserNode, 0xF, 0) + Entry(kEveryone, 0, 0x2)}})).data),
              "02040d000000");
}

TEST_F(KvaProcessRequestsTest, AccessMaskRefusesMalformedLists) {
    const Outcome odd = user_->Call(82, 0, Body({{1, std::string(40, '\0')}}));
    EXPECT_EQ(odd.kind, Kind::Refused);
    EXPECT_EQ(odd.error, "Неверный размер списка прав доступа: 40 байт не делятся на записи по 16 байт");
    EXPECT_EQ(user_->Call(82, 0, Body({{2, ""}})).error, "Неверный формат параметров запроса");
    const Outcome many = user_->Call(82, 0, Body({{1, std::string(16 * 65537, '\0')}}));
    EXPECT_EQ(many.error, "Слишком много записей прав доступа (больше 65536)");
}

TEST_F(KvaProcessRequestsTest, ConstantValuesForBothUsers) {
    const Outcome admin = admin_->Call(14, 0);
    const Outcome user = user_->Call(14, 0);
    ASSERT_EQ(admin.kind, Kind::Data) << admin.error;
    EXPECT_EQ(user.data, admin.data);
    // Per constant 19 {id}, then its one value item: 13 integer, 14 double, 15 narrow text, 16 date,
    // 34 Unicode text, 27 function code, 26 ignored, 17 null; constant 11 has no value.
    EXPECT_EQ(Hex(admin.data),
              "1304010000000d04f4010000"
              "1304020000000e089a9999999999c93f"
              "1304030000000f0dcecece20abcdeef0e2e5e9edbb"
              "130404000000100800000000e078e640"
              "1304050000000d0401000000"
              "1304060000000e080000000000d07240"
              "130407000000222414043e04310440043e0420003f043e04360430043b043e043204300442044c0420001327"
              "1304080000001b0401000000"
              "1304090000001a00"
              "13040a0000001100"
              "13040b000000");
    // An owner with a value of its own gets it; an owner without values gets the ids only.
    const auto owned = ItemsOf(user_->Call(14, kTable).data);
    ASSERT_GE(owned.size(), 2u);
    EXPECT_EQ(kva::test::As<int32_t>(owned[1].second), 100);
    for (const auto& [tag, data] : ItemsOf(user_->Call(14, 999).data)) EXPECT_EQ(tag, 19);
}

TEST_F(KvaProcessRequestsTest, MalformedConstantsNodeIsNamed) {
    const Outcome kept = admin_->Call(10, kConstants);
    ASSERT_EQ(kept.kind, Kind::Data) << kept.error;
    const std::string broken[] = {Body({{11, "name before any constant"}}), Body({{10, D(0)}, {23, U(1)}, {29, D(1)}}),
                                  std::string("\x0a\xff", 2)};
    for (const std::string& content : broken) {
        ASSERT_NE(admin_->Call(134, kConstants, content).kind, Kind::Refused);
        const Outcome o = user_->Call(14, 0);
        EXPECT_EQ(o.kind, Kind::Refused) << Hex(content);
        EXPECT_NE(o.error.find("Содержимое узла 3"), std::string::npos) << o.error;
    }
    ASSERT_NE(admin_->Call(134, kConstants, kept.data).kind, Kind::Refused);
    EXPECT_EQ(user_->Call(14, 0).kind, Kind::Data);
}

}  // namespace
}  // namespace kva::test
