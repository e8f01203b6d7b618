// The table writer's Post against kva's demo "Заказы": an append, an edit and a delete committed
// in one request; a refused post changes nothing, keeps its records and succeeds once mended.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "../../../support/ScratchFolders.h"
#include "../../KvaDatabaseValue.h"
#include "../../LiveConnection.h"
#include "../../SessionIdBlock.h"
#include "../ParamTestStreams.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/datasources/direct/TableWriter.h"
#include "kivnet/requests/Request.h"
#include "platform/text/CodePages.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivtest {
namespace {

using kivnet::TableWriter;

constexpr double kOrders = 101;

// The host's texts are Windows-1251.
std::string Ansi(const std::string& utf8) {
    std::string ansi(utf8.size(), '\0');
    const int n = kiv::platform::Utf8ToSingleByteExact(1251, utf8, ansi.data(), static_cast<int>(ansi.size()));
    ansi.resize(n < 0 ? 0 : size_t(n));
    return ansi;
}

class TableWriterPostAtKva : public LiveKvaSuiteTest {
protected:
    static void SetUpTestSuite() {
        LiveKvaSuiteTest::SetUpTestSuite();
        kivtest::InstallHostManagers();
    }
    void SetUp() override {
        LiveKvaSuiteTest::SetUp();
        setenv("XDG_CACHE_HOME", cache_.Dir().c_str(), 1);
        kivnet::ServerConnection& c = Connect(kva_->Port(), "admin", kva::test::kAdminPassword);
        // The server's version is known once the login is through: a first request waits for it.
        ASSERT_GT(IdBlock(), 0);
        writer_ = new TableWriter(c.Route(), kOrders, c.PackedServerVersion());
    }
    void TearDown() override {
        if (writer_) writer_->Release();
        LiveKvaSuiteTest::TearDown();
        unsetenv("XDG_CACHE_HOME");
    }
    // The first column of the first row of a statement over kva's database (nothing: no row or NULL).
    std::optional<std::string> Value(const std::string& sql) const { return KvaDatabaseValue(kva_->Database(), sql); }
    static std::string Id(double id) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", id);
        return text;
    }
    // The first id of a block of this session (request 118): kva takes appends only inside one.
    double IdBlock() const { return SessionIdBlock(connection_->Route()); }
    std::string Post() {
        kiv::IError* error = nullptr;
        writer_->Post(&error);
        std::string text = error ? error->GetMessage() : "";
        if (error) error->Release();
        return text;
    }

    kiv::test::ScratchFolder cache_;
    TableWriter* writer_ = nullptr;
};

TEST_F(TableWriterPostAtKva, ARefusedPostKeepsItsRecordsAndTheSameRecordsGoOnceLater) {
    const int32_t note = writer_->IndexOfField(3);
    const int32_t amount = writer_->IndexOfField(2);
    ASSERT_GE(note, 0);
    // An id of the session's next block: refused until the session holds that block.
    const double base = IdBlock();
    const double appended = base + 1000 + 1;
    writer_->AppendRow(appended);
    ASSERT_TRUE(writer_->SetDouble(amount, 42.5));
    ASSERT_TRUE(writer_->SetString(note, Ansi("Новый заказ")));
    writer_->DeleteRow(120);
    writer_->EditRow(60);
    ASSERT_TRUE(writer_->SetString(note, Ansi("Исправлено")));
    ASSERT_TRUE(Value("SELECT ID FROM rows_101 WHERE ID = 120"));

    EXPECT_EQ(Post(), "Идентификатор записи " + Id(appended) + " не выдан этому сеансу");
    EXPECT_EQ(writer_->Records().Count(), 3u) << "kept for another post";
    EXPECT_FALSE(Value("SELECT ID FROM rows_101 WHERE ID = " + Id(appended))) << "nothing of it applied";
    EXPECT_TRUE(Value("SELECT ID FROM rows_101 WHERE ID = 120"));
    EXPECT_NE(Value("SELECT f3 FROM rows_101 WHERE ID = 60"), "Исправлено");

    ASSERT_EQ(IdBlock(), base + 1000) << "the blocks follow each other";
    EXPECT_EQ(Post(), "");
    EXPECT_TRUE(writer_->Records().Empty());
    EXPECT_EQ(Value("SELECT f3 FROM rows_101 WHERE ID = " + Id(appended)), "Новый заказ");
    EXPECT_EQ(Value("SELECT f2 FROM rows_101 WHERE ID = " + Id(appended)), "42.5");
    EXPECT_TRUE(Value("SELECT f1 FROM rows_101 WHERE ID = " + Id(appended))) << "numbered by the server";
    EXPECT_EQ(Value("SELECT f3 FROM rows_101 WHERE ID = 60"), "Исправлено");
    EXPECT_FALSE(Value("SELECT ID FROM rows_101 WHERE ID = 120"));
    EXPECT_EQ(Post(), "") << "nothing left to post";
    EXPECT_EQ(Value("SELECT count(*) FROM rows_101 WHERE ID = " + Id(appended)), "1");
}

TEST_F(TableWriterPostAtKva, ACommitWhoseReplyIsLostWithTheConnectionIsResentAndAppliedOnce) {
    const int32_t note = writer_->IndexOfField(3);
    const double appended = IdBlock() + 1;
    writer_->AppendRow(appended);
    ASSERT_TRUE(writer_->SetString(note, Ansi("Потерянный ответ")));
    // kva applies the commit and closes the connection instead of replying.
    std::unique_ptr<kivnet::Request, kivnet::RequestDestroyer> hold(new kivnet::Request());
    hold->SetCommand(60018);
    hold->SetRoute(connection_->Route());
    adt::MemoryBuffer holdBody;
    adt::TaggedBufferWriter w(holdBody);
    w.WriteInt(1, 0);
    w.WriteInt(2, 1);
    w.Flush();
    hold->SetBody(holdBody.Data(), holdBody.Size());
    ASSERT_TRUE(hold->Execute(nullptr, true));
    EXPECT_EQ(Post(), "") << "the resent commit is answered from kva's record";
    EXPECT_NE(kva_->Log().find("came again: answered as recorded"), std::string::npos) << kva_->Log();
    EXPECT_TRUE(writer_->Records().Empty());
    const std::optional<std::string> number = Value("SELECT f1 FROM rows_101 WHERE ID = " + Id(appended));
    ASSERT_TRUE(number);
    EXPECT_EQ(Value("SELECT count(*) FROM rows_101 WHERE ID = " + Id(appended)), "1");
    EXPECT_EQ(Value("SELECT count(*) FROM data_sequences WHERE table_node = 101 AND value > " + *number), "0")
        << "the sequence moved once";
}

}  // namespace
}  // namespace kivtest
