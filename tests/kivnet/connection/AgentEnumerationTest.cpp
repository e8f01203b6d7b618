// The agents of a server over the enumeration's own short connection: how the address is read,
// what reaches kva (its log names the host and the filter it got), what comes back, and how the
// session reports a server it cannot reach.
#include "kivnet/connection/AgentEnumeration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "../../agent/KvaProcess.h"
#include "../SessionTestSupport.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "rtl/intf/net/Errors_intf.h"

namespace {

using kivnet::AgentServerAddress;

// Pins the split rules by table. Leading blanks, brackets and colons are skipped, so ":5001/agent"
// yields "5001" as the host and no port, and "(srv) tail" stops at the closing bracket. In "(:) /"
// nothing follows the slash, and no filter is reported.
TEST(AgentServerAddress, SplitsHostPortAndFilter) {
    struct Case {
        const char* text;
        const char* host;
        const char* port;
        bool hasFilter;
        const char* filter;
    } cases[] = {
        {"srv", "srv", "", false, ""},
        {"  srv-1.corp_x:5001", "srv-1.corp_x", "5001", false, ""},
        {"srv:5001/Бухгалтерия 2", "srv", "5001", true, "Бухгалтерия 2"},
        {"srv/agent", "srv", "", true, "agent"},
        {"(srv) tail", "srv", "", false, ""},
        {":5001/agent", "5001", "", true, "agent"},
        {"(:) /", "", "", false, ""},
        {"", "", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const AgentServerAddress a = kivnet::SplitAgentServerAddress(c.text);
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(a.hasFilter, c.hasFilter);
        EXPECT_EQ(a.filter, c.filter);
    }
    // A null address is accepted and gives an empty host, the same as an empty string.
    EXPECT_TRUE(kivnet::SplitAgentServerAddress(nullptr).host.empty());
}

// Collects what the enumeration reports, one entry in each list per agent. Instances live on the
// test's stack, so AddRef and Release return a constant and own nothing.
class Names final : public kiv::IAgentEnumerator {
public:
    std::vector<std::string> names, descriptions;
    kiv::HRESULT QueryInterface(const kiv::GUID&, void**) noexcept override { return kiv::E_NOINTERFACE; }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    void AddAgent(const char* name, const char* description) noexcept override {
        names.emplace_back(name);
        descriptions.emplace_back(description);
    }
};

class AgentEnumeration : public kivtest::SessionTest {
protected:
    // Hides the base's static set-up, so it has to call that one itself. One kva then serves the
    // whole suite; it is started for the application "demo-app", which is why a filter of "other"
    // finds no database.
    static void SetUpTestSuite() {
        kivtest::SessionTest::SetUpTestSuite();
        kva_ = new kva::test::KvaProcess(kva::test::KvaProcess::Settings{false, {}, {"--application", "demo-app"}});
    }
    static void TearDownTestSuite() {
        delete kva_;
        kva_ = nullptr;
    }
    // kva's log lines about enumerations since the last call.
    static std::vector<std::string> Asked() {
        std::vector<std::string> lines;
        const std::string log = kva_->Log();
        // Starts where the previous call ended. The offset is static, like the process whose log
        // it indexes, so it carries over from test to test.
        size_t at = seen_;
        for (size_t found; (found = log.find("agent enumeration ", at)) != std::string::npos; at = found + 1) {
            const size_t end = log.find('\n', found);
            // A last line without its newline is taken up to the end of the log.
            lines.push_back(log.substr(found, end - found));
        }
        seen_ = log.size();
        return lines;
    }
    static std::string Port() { return std::to_string(kva_->Port()); }

    static inline kva::test::KvaProcess* kva_ = nullptr;
    static inline size_t seen_ = 0;
};

TEST_F(AgentEnumeration, SendsTheFilterAndTheHostAndListsWhatKvaAnswers) {
    struct Case {
        std::string address;
        std::optional<std::string> filter;
        std::vector<std::string> names;
        std::string asked;
    } cases[] = {
        {"127.0.0.1:" + Port(), "demo-app", {"demo"}, "application 'demo-app': 1 database"},
        {"127.0.0.1:" + Port(), std::nullopt, {"demo"}, "every application: 1 database"},
        {"127.0.0.1:" + Port(), "other", {}, "application 'other': no database"},
        // The address's agent filter takes the place of a filter given, and is sent only with one.
        {"127.0.0.1:" + Port() + "/demo-app", "other", {"demo"}, "application 'demo-app': 1 database"},
        {"127.0.0.1:" + Port() + "/other", std::nullopt, {"demo"}, "every application: 1 database"},
        // No port: the session's default server port.
        {" 127.0.0.1", "demo-app", {"demo"}, "application 'demo-app': 1 database"},
    };
    // The library default and the last argument below both carry kva's port, so the address
    // without a port still ends up at this kva.
    adt::SetDefaultServerPort(kva_->Port());
    // Moves past lines logged by earlier tests; otherwise the first case would compare against
    // those too.
    Asked();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Names names;
        // An absent filter is passed as null, which kva logs as "every application".
        kivnet::EnumerateServerAgents(c.address.c_str(), c.filter ? c.filter->c_str() : nullptr, names, kva_->Port());
        EXPECT_EQ(names.names, c.names);
        for (const std::string& d : names.descriptions) EXPECT_FALSE(d.empty());
        // Comparing with a one-element list also proves that a case asks once, and that the host
        // is sent without its port and agent filter.
        EXPECT_EQ(Asked(), std::vector<std::string>{"agent enumeration for the host '127.0.0.1', " + c.asked});
    }
    // No host: nothing asked.
    Names none;
    const std::string noHost = " (:) /";
    kivnet::EnumerateServerAgents(noHost.c_str(), nullptr, none, kva_->Port());
    EXPECT_TRUE(none.names.empty());
    EXPECT_TRUE(Asked().empty());
}

TEST_F(AgentEnumeration, TheSessionReportsAServerItCannotReachThroughItsError) {
    kivnet::Session& session = Make(kiv::SessionType_Net);
    uint16_t port = 0;
    // The socket stays open until the call is over, so no other process can take the port and
    // start answering on it.
    const int bound = kivtest::BoundLoopbackSocket(port);  // bound, never listening: refused
    Names names;
    kiv::IError* error = nullptr;
    session.EnumerateAgents(kivtest::Loopback(port).c_str(), &names, nullptr, &error);
    // Fatal, because the next lines read the message through this pointer.
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error->GetMessage()).find("Connection refused"), std::string::npos) << error->GetMessage();
    // The caller owns the error it was handed and has to release it.
    error->Release();
    close(bound);
    // A reachable one fills the list and leaves no error.
    error = reinterpret_cast<kiv::IError*>(&names);
    session.EnumerateAgents(kivtest::Loopback(kva_->Port()).c_str(), &names, "demo-app", &error);
    EXPECT_EQ(error, nullptr) << (error ? error->GetMessage() : "");
    // The same list served the refused attempt, so this also shows that the failure added no
    // entry.
    EXPECT_EQ(names.names, std::vector<std::string>{"demo"});
}

TEST_F(AgentEnumeration, AnOfflineSessionAsksNothing) {
    kivnet::Session& session = Make(kivnet::Session::kOffline);
    Names names;
    kiv::IError* error = nullptr;
    Asked();
    // The address is that of the running kva, so the empty list comes from the session being
    // offline and not from an unreachable server.
    session.EnumerateAgents(kivtest::Loopback(kva_->Port()).c_str(), &names, nullptr, &error);
    EXPECT_EQ(error, nullptr);
    EXPECT_TRUE(names.names.empty());
    EXPECT_TRUE(Asked().empty());
}

}  // namespace
