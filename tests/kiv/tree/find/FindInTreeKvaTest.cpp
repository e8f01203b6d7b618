// The search behind the find panel against kva's demo tree through the real network library: by
// name (a part, the whole name, a pattern), by content (only what the user may read), in the
// recycle bin, by size and by date.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "../../../agent/KvaProcess.h"
#include "../../../rtl/tools/TempLog.h"
#include "../../../support/HostManagers.h"
#include "../../KvaSession.h"
#include "kiv/tree/find/FindInTree.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

// Two sessions on one server, an administrator and an ordinary user, let the same criteria be run
// under different rights. Process and sessions are shared by the suite, while the executors are
// made for each test and are gone with the test object before the sessions are closed. Nodes that
// a test adds stay on the server for the tests after it.
class FindInTreeKva : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        log_ = new test::TempLog;
        kva_ = new kva::test::KvaProcess;
        test::UseKvaTestLibrary(*log_);
        admin_ = test::OpenKvaSession(*kva_, strings_, arrays_, "admin", kva::test::kAdminPassword);
        user_ = test::OpenKvaSession(*kva_, strings_, arrays_, "user", kva::test::kUserPassword);
    }
    static void TearDownTestSuite() {
        // Either session may be null when opening it failed, so each is checked by itself, and
        // both are closed before the process object goes.
        for (IKivoraSession* s : {admin_, user_})
            if (s) {
                s->Close();
                s->Release();
            }
        delete kva_;
        delete log_;
    }
    void SetUp() override {
        ASSERT_TRUE(admin_);
        ASSERT_TRUE(user_);
        admin = std::make_unique<TRequestExecutor>(admin_, nullptr);
        user = std::make_unique<TRequestExecutor>(user_, nullptr);
    }

    // The ids found, in the server's order; empty when nothing was.
    static std::vector<double> Find(TRequestExecutor& executor, const TFindCriteria& criteria, double from = 0,
                                    const std::vector<double>& rows = {}) {
        std::vector<TFoundedNode> found;
        const bool any = FindNodes(executor, criteria, rows, from, found);
        // The returned flag and the filled list have to agree in every search made through this
        // helper, so no test checks the flag separately.
        EXPECT_EQ(any, !found.empty());
        std::vector<double> ids;
        for (const TFoundedNode& f : found) ids.push_back(f.ID);
        return ids;
    }
    static bool Has(const std::vector<double>& ids, double id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
    // Only the text is set. The other criteria keep their defaults, which search by name, so a
    // content search has to switch ByName off as well.
    static TFindCriteria Named(const std::string& text) {
        TFindCriteria c;
        c.Text = text;
        return c;
    }

    static inline test::TempLog* log_ = nullptr;
    static inline kva::test::KvaProcess* kva_ = nullptr;
    static inline IKivoraSession* admin_ = nullptr;
    static inline IKivoraSession* user_ = nullptr;
    static inline kivtest::HostStrings strings_;
    static inline THostByteDynArrayManager arrays_;
    std::unique_ptr<TRequestExecutor> admin, user;
};

TEST_F(FindInTreeKva, NamesAreFoundByAPartTheWholeNameOrAPattern) {
    struct TCase {
        const char* name;
        TFindCriteria criteria;
        std::vector<double> found;
    };
    // The lower-case "позиции" must equal a whole name apart from case, while "Позиц" is only the
    // start of that name and so finds nothing. The pattern is in lower case too and still matches
    // "Таблица заказов".
    TFindCriteria strict = Named("позиции"), strictPart = Named("Позиц"), pattern = Named("^таблица\\s+зак"),
                  fromFolder = Named("Таблица"), slice = Named("Таблица"), types = Named("Валюты");
    strict.Strict = strictPart.Strict = true;
    pattern.RegExp = true;
    fromFolder.FromCurrentNode = true;
    slice.OnlyFoundNodes = true;
    types.NodeTypes = {0};
    const TCase cases[] = {
        {"a part, any case", Named("ЗАКАЗ"), {101, 102, 103}},
        {"the whole name", strict, {107}},
        {"a part is no whole name", strictPart, {}},
        {"a pattern", pattern, {101}},
        {"below the current node", fromFolder, {}},
        {"over the listed rows", slice, {101}},
        {"of other types", types, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Start node 300 and the rows 101 and 301 are passed in every case, but count only when
        // the criteria ask for them. The first case shows this by finding 102 and 103, which are
        // neither below 300 nor among the rows.
        EXPECT_EQ(Find(*admin, c.criteria, 300, {101, 301}), c.found);
    }
    TFindCriteria bad = Named("(");
    bad.RegExp = true;
    std::vector<TFoundedNode> found;
    EXPECT_THROW(FindNodes(*admin, bad, {}, 0, found), Exception) << "kva's pattern error reaches the caller";
}

TEST_F(FindInTreeKva, ContentIsSearchedWhereTheUserMayReadIt) {
    TFindCriteria content = Named("orders");
    content.ByName = false;
    content.ByContent = true;
    EXPECT_TRUE(Has(Find(*admin, content), 102));
    // Both accounts find the open node first. This shows that content search works for the user,
    // so the empty result further down comes from the user's rights.
    EXPECT_TRUE(Has(Find(*user, content), 102));

    // A node of the closed folder with a content only the administrator reads.
    TMemoryTaggedWriter body;
    body.PutInt(2, 11);
    // Item 3 names the parent, here the closed folder 200.
    body.PutDouble(3, 200);
    PutAnsiName(body, 4, "Закрытая форма");
    const double closed = admin->_AddNode(body.Memory(), static_cast<int32_t>(body.MemorySize()));
    const std::string text = "user secret form";
    ComPtr<INodesStorage> storage;
    admin_->GetNodesStorage(storage.Put());
    ASSERT_TRUE(storage);
    int64_t stamp = 0;
    uint32_t sum = 0;
    std::vector<uint8_t> old;
    IError* error = nullptr;
    // The content is read for its stamp, which SetContent needs. The error is a raw pointer here,
    // so it is released by hand and set to null before it is passed on again.
    storage->GetContent(closed, stamp, old, &error, sum);
    if (error) error->Release();
    error = nullptr;
    ASSERT_TRUE(storage->SetContent(closed, stamp, text.data(), uint32_t(text.size()), &error));
    TFindCriteria secret = Named("secret form");
    secret.ByName = false;
    secret.ByContent = true;
    EXPECT_EQ(Find(*admin, secret), std::vector<double>{closed});
    EXPECT_TRUE(Find(*user, secret).empty()) << "nothing in the closed folder";
}

TEST_F(FindInTreeKva, TheRecycleBinSizesAndDatesNarrowTheSearch) {
    TMemoryTaggedWriter body;
    body.PutInt(2, 0);
    body.PutDouble(3, 100);
    PutAnsiName(body, 4, "Удалённая папка");
    const double gone = admin->_AddNode(body.Memory(), static_cast<int32_t>(body.MemorySize()));
    // A deleted node is moved to the recycle bin and keeps its id, which is what the search below
    // relies on.
    admin->_DeleteNode(gone);
    TFindCriteria inTrash = Named("Удалённая");
    inTrash.InTrash = true;
    EXPECT_EQ(Find(*admin, inTrash), std::vector<double>{gone});
    // Node 101 has this word in its name but lies outside the bin, so the option limits the search
    // to the bin and does not merely add it.
    TFindCriteria outside = Named("Таблица");
    outside.InTrash = true;
    EXPECT_TRUE(Find(*admin, outside).empty()) << "only the recycle bin";

    // "orders" is 6 bytes; nodes without content have size 0.
    struct TSize {
        int32_t item;
        const char* size;
        bool form, folder;
    };
    for (const TSize& s : {TSize{0, "5", false, true}, TSize{1, "6", true, false}, TSize{2, "6", true, false},
                           TSize{2, "7", false, false}}) {
        SCOPED_TRACE(s.size);
        // An empty text lets any name through, so the size alone decides. Many other nodes can
        // match as well, which is why only membership is checked.
        TFindCriteria c = Named("");
        c.BySize = true;
        c.SizeCompare = s.item;
        c.SizeText = s.size;
        const std::vector<double> ids = Find(*admin, c);
        EXPECT_EQ(Has(ids, 102), s.form);
        EXPECT_EQ(Has(ids, 100), s.folder);
    }

    // The folder made just now was created today; nothing was created tomorrow.
    const double today = static_cast<double>(std::time(nullptr)) / 86400.0 + 25569.0;
    struct TDate {
        // An end of 0 leaves the period open, so yesterday with end 0 still covers today.
        double begin, end;
        bool found;
    };
    for (const TDate& d : {TDate{today - 1, today + 1, true}, TDate{today - 1, 0, true}, TDate{today + 1, 0, false},
                           TDate{today - 3, today - 2, false}}) {
        SCOPED_TRACE(d.begin - today);
        TFindCriteria c = Named("Удалённая");
        c.InTrash = true;
        c.ByDate = true;
        c.DateKinds = 1;
        c.BeginDate = d.begin;
        c.EndDate = d.end;
        EXPECT_EQ(Has(Find(*admin, c), gone), d.found);
    }
}

}  // namespace
}  // namespace kiv
