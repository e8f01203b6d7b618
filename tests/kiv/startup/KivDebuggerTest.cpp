// The debugger start with a recording "debugger_director" component.
#include "kiv/startup/KivDebugger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../rtl/KernelDouble.h"
#include "../../rtl/tools/TempLog.h"
#include "kiv/startup/cvar.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/intf/modules/debugger_intf.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

// Each call is kept as one line of text, so a single vector comparison checks which calls came,
// with what arguments and in what order.
class DirectorDouble : public TImplements<TInterfacedObject, IDebuggerDirector> {
public:
    void Initialize() override { calls.push_back("Initialize"); }
    void Connect(const std::string& host, int32_t port, const std::string& database) override {
        calls.push_back("Connect " + host + " " + std::to_string(port) + " " + database);
    }
    // std::to_string prints a double with six decimals, so node 12.5 is recorded as "DebugNode
    // 12.500000".
    void DebugNode(double nodeId) override { calls.push_back("DebugNode " + std::to_string(nodeId)); }

    std::vector<std::string> calls;
};

class KivDebuggerTest : public ::testing::Test {
protected:
    KivDebuggerTest() {
        kernel_->components["debugger_director"] = ComPtr<IUnknown>(static_cast<IDebuggerDirector*>(director_.Get()));
    }
    // The command line and the database name are global, so they are emptied here; otherwise the
    // next test would start with this one's values.
    ~KivDebuggerTest() override {
        TakeCommandLine(0, nullptr);
        database.name.strVal.clear();
    }
    // Builds what main would get: "kiv" first, then the arguments, then a null pointer that the
    // count leaves out. {"--debugger"} gives a count of 2 and three pointers. The pointers lead
    // into the strings of store_, so store_ must be filled before they are taken.
    void Arguments(std::vector<std::string> args) {
        args.insert(args.begin(), "kiv");
        store_ = args;
        pointers_.clear();
        for (std::string& a : store_) pointers_.push_back(a.data());
        pointers_.push_back(nullptr);
        TakeCommandLine(static_cast<int>(store_.size()), pointers_.data());
    }

    test::TempLog log_;
    ComPtr<test::TKernelDouble> kernel_ = test::MakeKernelDouble();
    ComPtr<DirectorDouble> director_{new DirectorDouble};
    std::vector<std::string> store_;
    std::vector<char*> pointers_;
};

TEST_F(KivDebuggerTest, TheDirectorGetsItsCallsInOrder) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {{"--debugger", "localhost:7001"}, {"Initialize", "Connect localhost 7001 demo"}},
        {{"--debugger", "10.0.0.5:9", "--debugnode", "101"},
         {"Initialize", "Connect 10.0.0.5 9 demo", "DebugNode 101.000000"}},
        // The host goes as narrow text in code page 1251.
        {{"--debugger", "сервер:7001"}, {"Initialize", "Connect " + stringToCP1251("сервер") + " 7001 demo"}},
        // Without a value the director is only initialised.
        {{"--debugger"}, {"Initialize"}},
        {{"--debugnode", "12.5", "--debugger"}, {"Initialize", "DebugNode 12.500000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        director_->calls.clear();
        // The database name comes from this variable and not from an argument, which is why each
        // Connect above ends in "demo".
        database.name.strVal = "demo";
        Arguments(c.args);
        EXPECT_TRUE(IsDebuggerMode());
        StartDebugger(kernel_.Get());
        EXPECT_EQ(director_->calls, c.calls);
    }
}

TEST_F(KivDebuggerTest, ABadAddressOrNodeEscapesAfterTheCallsBeforeIt) {
    struct Case {
        std::vector<std::string> args;
        size_t callsBefore;
    };
    // A count of 1 means Initialize alone: the address failed before Connect. A count of 2 means
    // that Connect to h:1 went through and the node then failed to convert. The third host ends in
    // a character outside code page 1251, which raises too.
    const Case cases[] = {
        {{"--debugger", "localhost:порт"}, 1},
        {{"--debugger", "localhost"}, 1},
        {{"--debugger", "хост\xF0\x9F\x98\x80:7001"}, 1},
        {{"--debugger", "h:1", "--debugnode", "узел"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        director_->calls.clear();
        Arguments(c.args);
        EXPECT_THROW(StartDebugger(kernel_.Get()), EConvertError);
        EXPECT_EQ(director_->calls.size(), c.callsBefore);
    }
}

TEST_F(KivDebuggerTest, NoDirectorComponentIsTheKernelsError) {
    kernel_->components.clear();
    Arguments({"--debugger"});
    // The double answers nil where the kernel raises; the start raises the kernel's text itself.
    try {
        StartDebugger(kernel_.Get());
        // Without this line a start that raises nothing would pass, because the text is checked
        // only in the handler.
        ADD_FAILURE() << "nothing raised";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Компонент debugger_director не поддерживает указанный интерфейс");
    }
    Arguments({});
    EXPECT_FALSE(IsDebuggerMode());
}

}  // namespace
}  // namespace kiv
