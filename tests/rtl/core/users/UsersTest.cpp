/*
 * Checks where the password rules come from and how a validator applies them. A session double
 * holds a settings node built by NodeContent and, in one test, a connection's info; ServerProps
 * merges the two into a TServerProps, and TPasswordValidator reads the rules through a kernel
 * holding such a session. The node content has to be in place before the first Validate, because
 * the validator keeps what it read for later calls. Refusals arrive as exceptions, so the
 * validator tests compare message texts and what the session was asked.
 */
#include "rtl/core/users/Users.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../../SessionDouble.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

using test::KernelWithSession;
using test::NodeContent;
using test::Rules;
using test::SessionDouble;

TEST(ServerProps, ItemsOfTheServerSettingsNode) {
    struct Case {
        // Rules takes an optional length, optional flags and an optional realm. Among the flags 1
        // sets poDiffer and 2 sets poComplex, so 3 sets both, while 4 sets neither.
        Rules rules;
        int32_t limit;
        bool differ, complex;
        std::string realm;
    };
    const Case cases[] = {
        {{}, 0, false, false, ""},
        {{8, 3, StringToAnsi("Реалм")}, 8, true, true, StringToAnsi("Реалм")},  // 8-bit text as it is
        {{5, 1, {}}, 5, true, false, ""},
        {{{}, 2, {}}, 0, false, true, ""},
        {{{}, 4, {}}, 0, false, false, ""},  // bit 2 alone adds nothing
    };
    for (const Case& c : cases) {
        ComPtr<SessionDouble> session(new SessionDouble);
        session->storage->content = NodeContent(c.rules);
        TServerProps props;
        // A limit left over in the caller's structure must not survive: with no length in the node
        // the result is 0, not 99.
        props.limit = 99;
        ServerProps(session.Get(), props);
        EXPECT_EQ(props.limit, c.limit);
        EXPECT_EQ(props.options.Has(poDiffer), c.differ);
        EXPECT_EQ(props.options.Has(poComplex), c.complex);
        EXPECT_EQ(props.realm, c.realm);
    }
}

TEST(ServerProps, TheConnectionsRulesFirstThenTheNodesOverrideTheLengthAndAddOptions) {
    struct Case {
        int32_t connectionLimit;
        bool connectionComplex, connectionDiffer;
        Rules rules;
        int32_t limit;
        bool differ, complex;
    };
    // The length is replaced, the options are joined. A connection limit of 6 with a node length
    // of 8 gives 8, and a node length of 0 gives 0, so a present zero counts as a value; node
    // flags of 0 leave both connection options on.
    const Case cases[] = {
        {6, true, false, {}, 6, false, true},
        {6, false, true, {}, 6, true, false},
        {6, true, false, {8, {}, {}}, 8, false, true},  // the node's length wins
        {6, false, false, {0, {}, {}}, 0, false, false},
        {0, true, true, {{}, 0, {}}, 0, true, true},  // the node cannot take an option away
        {0, false, false, {{}, 1, {}}, 0, true, false},
    };
    for (const Case& c : cases) {
        ComPtr<SessionDouble> session(new SessionDouble);
        session->connection = ComPtr<test::ConnectionInfoDouble>(new test::ConnectionInfoDouble);
        session->connection->info.serverAuthPasswordMinLength = c.connectionLimit;
        session->connection->info.serverAuthPasswordComplex = c.connectionComplex;
        session->connection->info.serverAuthPasswordDifferent = c.connectionDiffer;
        session->storage->content = NodeContent(c.rules);
        TServerProps props;
        ServerProps(session.Get(), props);
        EXPECT_EQ(props.limit, c.limit) << c.connectionLimit;
        EXPECT_EQ(props.options.Has(poDiffer), c.differ) << c.connectionLimit;
        EXPECT_EQ(props.options.Has(poComplex), c.complex) << c.connectionLimit;
    }
}

TEST(ServerProps, AnErrorOfTheNodeStorageIsRaised) {
    ComPtr<SessionDouble> session(new SessionDouble);
    // A failed read must not pass for a node without rules, which would quietly give a limit of 0
    // and no options.
    session->storage->fail = true;
    TServerProps props;
    EXPECT_THROW(ServerProps(session.Get(), props), EInterfaceError);
}

// The message a password gets from a validator over the given rules; "" when it passes.
std::string Verdict(const Rules& rules, const std::string& password, ComPtr<KernelWithSession> kernel = {}) {
    // A caller that wants to look at the session afterwards passes its own kernel; otherwise the
    // case gets a fresh one.
    if (!kernel) kernel = ComPtr<KernelWithSession>(new KernelWithSession);
    kernel->session->storage->content = NodeContent(rules);
    TPasswordValidator validator(kernel.Get());
    try {
        validator.Validate(password);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

TEST(PasswordValidator, RulesInTheirOrder) {
    const std::string length8 = "Длина пароля должна быть не менее 8 символов";
    const std::string classes = "Пароль должен состоять из набора букв разных регистров, цифр, специальных символов";
    const std::string characters = "Недопустимая комбинация символов в пароле";
    struct Case {
        Rules rules;
        std::string password;
        std::string message;
    };
    // Complexity needs a capital and a small letter, a digit and another character: Abc1! has them
    // in five characters, Abcdef12 lacks the last. A limit of 0 or below lets the empty password
    // through.
    const Case cases[] = {
        {{8, {}, {}}, "abcdefg", length8},
        {{8, {}, {}}, "abcdefgh", ""},
        {{8, {}, {}}, "", length8},
        {{0, {}, {}}, "", ""},
        {{-3, {}, {}}, "", ""},
        {{{}, 2, {}}, "Abc1!", ""},
        {{{}, 2, {}}, "Abcdef12", classes},       // Latin letters and digits alone
        {{{}, 2, {}}, "ABC1!", classes},          // no lower-case letter
        {{{}, 2, {}}, "Abc1Ж", ""},               // a Cyrillic letter counts as another character
        {{8, 2, {}}, "Ab1!", length8},            // length first
        {{8, 2, {}}, "日本Ab1!xyz", characters},  // outside code page 1251, before everything
        {{{}, {}, {}}, "€uro", ""},               // the euro sign is in 1251
    };
    for (const Case& c : cases) EXPECT_EQ(Verdict(c.rules, c.password), c.message) << c.password;
}

TEST(PasswordValidator, ANewPasswordMustDifferFromTheLoginPasswordWhenTheServerSaysSo) {
    const std::string differ = "Новый пароль должен отличаться от старого";
    struct Case {
        Rules rules;
        std::string password;
        std::string message;
        std::vector<std::string> checked;  // what the session was asked
    };
    // Старый-1 has 8 characters but 14 bytes in UTF-8, so a limit of 12 refuses it only when
    // characters are counted. A password that fails on length or on the character classes leaves
    // checked empty, because the session is asked last.
    const Case cases[] = {
        {{{}, 1, {}}, "Старый-1", differ, {"Старый-1"}},  // asked in UTF-8, as the session keeps it
        {{{}, 1, {}}, "Новый-2", "", {"Новый-2"}},
        {{{}, 0, {}}, "Старый-1", "", {}},  // not asked for: the session is not asked
        {{12, 1, {}}, "Старый-1", "Длина пароля должна быть не менее 12 символов", {}},  // length first
        {{{}, 3, {}},
         "Старый-1",
         "Пароль должен состоять из набора букв разных регистров, цифр, специальных символов",
         {}},
    };
    for (const Case& c : cases) {
        // A new kernel per case keeps the record of asked passwords from carrying over.
        ComPtr<KernelWithSession> kernel(new KernelWithSession);
        EXPECT_EQ(Verdict(c.rules, c.password, kernel), c.message) << c.password;
        EXPECT_EQ(kernel->session->checked, c.checked) << c.password;
    }
}

TEST(PasswordValidator, ReadsTheLoginAndTheRulesOnce) {
    ComPtr<KernelWithSession> kernel(new KernelWithSession);
    kernel->session->storage->content = NodeContent({6, 3, {}});
    TPasswordValidator validator(kernel.Get());
    validator.Validate("Abcdef1!");
    EXPECT_THROW(validator.Validate("Ab1!"), Exception);
    // Two validations, one of them refused, still cost a single read: the limit of 6 is kept in
    // the validator, and Ab1! with its 4 characters fails against it.
    EXPECT_EQ(kernel->session->storage->reads, 1);
    EXPECT_EQ(validator.Login(), "user");
    EXPECT_EQ(validator.UserId(), 40);
    EXPECT_EQ(validator.LengthLimit(), 6);
    EXPECT_TRUE(validator.Options().Has(poDiffer));
    // A new validator sees changed rules.
    kernel->session->storage->content = NodeContent({2, 0, {}});
    TPasswordValidator fresh(kernel.Get());
    // The rules belong to the validator and not to the kernel both share: under the earlier limit
    // of 6 the two characters of Ab would be refused.
    fresh.Validate("Ab");
    EXPECT_EQ(fresh.LengthLimit(), 2);
}

}  // namespace
}  // namespace kiv
