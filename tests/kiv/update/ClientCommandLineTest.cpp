// The command lines of a new instance: the retained own arguments (excluded options with their
// values), quoting in the logged text, the restart line after an update (Windows login, Active
// Directory, the authorised key) and the line of a launched client. No password on any of them.
#include "kiv/update/ClientCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../rtl/tools/TempLog.h"
#include "../../support/StateConnection.h"
#include "kiv/startup/cvar.h"

namespace kiv {
namespace {

using Args = std::vector<std::string>;

// Stands in for the live connection and supplies only the authorised key, so a test can choose the
// one value that the restart line takes from the connection and not from the global settings.
class KeyConnection : public kivtest::TStateConnection {
public:
    std::string key;
    void GetConnectionInfo(TConnectionInfo& info) noexcept override {
        // The caller's struct is reset first, so no field but the key can carry a value left over
        // from an earlier use.
        info = {};
        info.explicitAuthorizedKey = key;
    }
};

TEST(RetainedCommandLine, ConnectionOptionsGoWithTheirValues) {
    struct TCase {
        const char* name;
        Args own;
        Args kept;
        const char* text;  // after the quoted program
    };
    // In the first case "--server" takes "old:1" with it and "--db" takes "x", which leaves "--ini
    // a.ini". "--login" and "--checkupdate" stand alone: if "--login" swallowed a value, "--app"
    // would vanish and "name" would be left as a stray argument. Names must match exactly and as a
    // whole argument, so "--Server" and "--server=x" both stay.
    const std::vector<TCase> cases = {
        {"the --ini example", {"--server", "old:1", "--db", "x", "--ini", "a.ini"}, {"--ini", "a.ini"}, " --ini a.ini"},
        {"an excluded option last", {"--ini", "a.ini", "--checkupdate"}, {"--ini", "a.ini"}, " --ini a.ini"},
        {"its value last", {"--ini", "a.ini", "--user", "bob"}, {"--ini", "a.ini"}, " --ini a.ini"},
        {"--login followed by --app", {"--login", "--app", "name"}, {"--app", "name"}, " --app name"},
        {"a blank in a path", {"--ini", "/my files/a.ini"}, {"--ini", "/my files/a.ini"}, " --ini \"/my files/a.ini\""},
        {"an argument already in quotes", {"\"a b\""}, {"\"a b\""}, " \"a b\""},
        {"case and whole arguments count",
         {"--Server", "s", "--server=x"},
         {"--Server", "s", "--server=x"},
         " --Server s --server=x"},
        {"the password never passes on", {"--password", "s3cret", "--batch"}, {"--batch"}, " --batch"},
        {"every excluded option",
         {"--update", "u", "--rootpath", "r", "--login", "--server", "s", "--db", "d", "--user", "x", "--password", "p",
          "--checkupdate", "--ini", "i"},
         {"--ini", "i"},
         " --ini i"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TClientCommandLine line = BuildRetainedCommandLine("/opt/kiv", RestartExcludedOptions, c.own, "kiv");
        EXPECT_EQ(line.program, "/opt/kiv/kiv");
        EXPECT_EQ(line.arguments, c.kept);
        // The program is quoted in the text even without a blank, while a retained argument gets
        // quotes only when it needs them. Quoting belongs to the text alone: the argument list
        // holds "/my files/a.ini" bare, as one element.
        EXPECT_EQ(line.text, "\"/opt/kiv/kiv\"" + std::string(c.text));
    }
    // The excluded options are the caller's choice and not a fixed list: here
    // "--launch_node_by_id" goes with its value "5" and only "--x" remains. The folder ends in a
    // slash this time.
    const TClientCommandLine node =
        BuildRetainedCommandLine("/opt/kiv/", {"--launch_node_by_id"}, {"--launch_node_by_id", "5", "--x"}, "kiv");
    EXPECT_EQ(node.arguments, Args{"--x"});
}

class NewInstanceLines : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> args = {
            "kiv", "--server", "old", "--ini", "/my files/k.ini", "--password", "pw", "--launch_node_by_id", "7"};
        std::vector<char*> argv;
        // The pointers refer to the strings inside args, so the vector has to be complete before
        // this loop; growing it later would move the strings.
        for (std::string& a : args) argv.push_back(a.data());
        TakeCommandLine(static_cast<int>(argv.size()), argv.data());
        server.name.strVal = "host:1372";
        database.name.strVal = "demo db";
        database.user.strVal = "bob";
        password.strVal = "secret-pw";
        server.win_user.int_val = 0;
        server.active_directory.int_val = 0;
        program_ = log_.Dir() + "bin/Kiv";
    }
    void TearDown() override {
        // The command line and the connection settings are global to the process, so they are
        // emptied here to keep the next test independent of this one.
        TakeCommandLine(0, nullptr);
        server.name.strVal.clear();
        database.name.strVal.clear();
        database.user.strVal.clear();
        password.strVal.clear();
        server.win_user.int_val = 0;
        server.active_directory.int_val = 0;
    }
    // Checks the logged text and the argument list separately, as they are built in different
    // forms. The "pw" among the own arguments is covered by the exact comparison of the lists.
    static void NoPassword(const TClientCommandLine& line) {
        EXPECT_EQ(line.text.find("secret-pw"), std::string::npos);
        for (const std::string& a : line.arguments) EXPECT_EQ(a.find("secret-pw"), std::string::npos);
    }

    test::TempLog log_;
    std::string program_;
};

TEST_F(NewInstanceLines, TheRestartLineCarriesTheConnectionAndTheUserRule) {
    struct TCase {
        const char* name;
        int winUser, activeDirectory;
        std::string user, key;
        Args tail;
    };
    // The key is joined as "bob/key1" only while the user name has no slash of its own. The last
    // case sets both flags and shows that win_user takes precedence: neither "--active-directory"
    // nor "--user" appears.
    const std::vector<TCase> cases = {
        {"a plain user", 0, 0, "bob", "", {"--user", "bob"}},
        {"the authorised key joins the user", 0, 0, "bob", "key1", {"--user", "bob/key1"}},
        {"a user with / stays as it is", 0, 0, "bob/own", "key1", {"--user", "bob/own"}},
        {"Active Directory", 0, 1, "bob", "", {"--active-directory", "--user", "bob"}},
        {"win_user: neither user nor password", 1, 1, "bob", "key1", {"--win_user"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.win_user.int_val = c.winUser;
        server.active_directory.int_val = c.activeDirectory;
        database.user.strVal = c.user;
        KeyConnection connection;
        connection.key = c.key;
        const TClientCommandLine line = BuildUpdateRestartCommandLine(&connection);
        EXPECT_EQ(line.program, program_);
        // Retained arguments come first, then the two fixed options, then server and database. The
        // own "--launch_node_by_id 7" survives an update restart, while the old server and
        // password are gone.
        Args expected = {"--ini",    "/my files/k.ini", "--launch_node_by_id",
                         "7",        "--login",         "--already-updated",
                         "--server", "host:1372",       "--db",
                         "demo db"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(line.arguments, expected);
        NoPassword(line);
    }
    // The last case left both flags at 1, which would suppress the user, so the plain login is set
    // up again before the text is compared.
    database.user.strVal = "bob";
    server.win_user.int_val = 0;
    server.active_directory.int_val = 0;
    KeyConnection connection;
    EXPECT_EQ(BuildUpdateRestartCommandLine(&connection).text,
              "\"" + program_ +
                  "\" --ini \"/my files/k.ini\" --launch_node_by_id 7 --login --already-updated --server \"host:1372\" "
                  "--db \"demo db\" --user \"bob\"");
}

TEST_F(NewInstanceLines, ALaunchedClientGetsTheExtraArgumentsAndTheConnection) {
    // The own "--launch_node_by_id 7" must give way here, otherwise the new client would receive
    // the option twice, once with 7 and once with "a b".
    const TClientCommandLine line = BuildClientCommandLine({"--nologonscript", "1", "--launch_node_by_id", "a b"});
    EXPECT_EQ(line.program, program_);
    EXPECT_EQ(line.arguments, (Args{"--ini", "/my files/k.ini", "--nologonscript", "1", "--launch_node_by_id", "a b",
                                    "--login", "--server", "host:1372", "--db", "demo db", "--user", "bob"}));
    // Server, database and user are quoted in the text even without a blank, as "host:1372" shows,
    // while "1" stays bare.
    EXPECT_EQ(line.text, "\"" + program_ +
                             "\" --ini \"/my files/k.ini\" --nologonscript 1 --launch_node_by_id \"a b\" --login "
                             "--server \"host:1372\" --db \"demo db\" --user \"bob\"");
    NoPassword(line);
}

}  // namespace
}  // namespace kiv
