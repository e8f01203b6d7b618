// Subjects against kva's agreement demo (`--demo-agreement`): subject records written through the
// session's table writer (19008) and loaded back as a tree, a changed record written again, the
// last modification time from the audit table (19018), and a phantom subject whose record is not in
// the contragents directory (19016: rows 1 … 3).
#include "modules/agreement/model/ag_subjects.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../agent/DatabaseFile.h"
#include "../../../rtl/tools/TempLog.h"
#include "AgreementKvaSuite.h"

namespace agreement {
namespace {

using kiv::ComPtr;
namespace kt = kva::test;

// The table numbers the demo uses, kept as doubles because the model's ids are doubles. SetUp
// checks the first against the settings, since the tests open their writers by this constant.
constexpr double kSubjectsTable = 19008, kContragents = 19016;

using test::TKvaDocument;

class SubjectsAtKva : public test::AgreementKvaSuite {
protected:
    void SetUp() override {
        AgreementKvaSuite::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function. Without this test the
        // lines below would go on with a session that was not set up.
        if (HasFatalFailure()) return;
        ASSERT_EQ(settings.Subjects.Table.value, kSubjectsTable);
        // As opening the data sources finds them by name in the demo's audit table.
        settings.Audit.OpCodeField.value = 1;
        // These numbers are the columns F2, F3 and F4 that the SQL of the modification time test
        // reads from rows_19018, so the two must be changed together.
        settings.Audit.TableIDField.value = 2;
        settings.Audit.RecordIDField.value = 3;
        settings.Audit.OpTimeField.value = 4;
        doc.id = Document("Договор поставки");
    }
    // The subject gets no id here, as writing it assigns one. Parent and child must be linked from
    // both sides, because the tests read Parent() as well as Children().
    TAgreementSubject* Make(TAgreementSubjectsHash& table, double record, TAgreementSubject* parent = nullptr) {
        auto* s = new TAgreementSubject(&settings, kernel.Get(), &table);
        s->SetDocument(&doc);
        s->SetTableID(kContragents);
        s->SetRecordID(record);
        table.Add(s);
        if (parent) {
            s->SetParent(parent);
            parent->AddChild(s);
        }
        return s;
    }
    // The subjects as {record, parent's record (0: none), ignored, deleted, modified}, by record.
    static std::vector<std::vector<double>> Rows(TAgreementSubjectsHash& table) {
        std::vector<std::vector<double>> rows;
        // Asking for records 1 to 4 in turn makes the result independent of the table's own order.
        // A record without a subject is left out, so a missing row shows up in the comparison.
        for (double record : {1.0, 2.0, 3.0, 4.0}) {
            TAgreementSubject* s = nullptr;
            table.ForEachEvenDeleted([&](TAgreementSubject* each) {
                if (each->RecordID() == record) s = each;
                // Returning false keeps the walk going, and the deleted subjects are included
                // because the expected rows list them too.
                return false;
            });
            if (!s) continue;
            rows.push_back({record, s->Parent() ? s->Parent()->RecordID() : 0, double(s->IsIgnored()),
                            double(s->IsDeleted()), double(s->IsModified())});
        }
        return rows;
    }

    TKvaDocument doc;
};

TEST_F(SubjectsAtKva, WrittenSubjectsLoadBackAsTheirTree) {
    TAgreementSubjectsHash written(&settings, kernel.Get(), &doc);
    TAgreementSubject* root = Make(written, 1);
    TAgreementSubject* child = Make(written, 2, root);
    TAgreementSubject* ignored = Make(written, 3, root);
    ignored->SetIsIgnored(true);
    TAgreementSubject* grandchild = Make(written, 4, child);
    ComPtr<kiv::IDbTableWriter> writer = Writer(kSubjectsTable);
    // One call on the root writes the whole tree: the loop below expects ids for its children and
    // grandchild as well.
    root->StoreRecord(writer.Get());
    Post(writer.Get());
    for (TAgreementSubject* s : {root, child, ignored, grandchild}) {
        EXPECT_GT(s->ID(), 0);
        EXPECT_FALSE(s->IsModified());
        EXPECT_EQ(written.FindSubject(s->ID()), s) << "filed again under its new id";
    }
    // Parents are written before their children name them.
    EXPECT_LT(root->ID(), child->ID());
    EXPECT_LT(child->ID(), grandchild->ID());

    TAgreementSubjectsHash loaded(&settings, kernel.Get(), &doc);
    loaded.Load();
    EXPECT_EQ(loaded.Count(), 4);
    // The third row is the ignored subject, under record 1. The last column is 0 throughout, as
    // loading must not leave a subject marked as modified.
    EXPECT_EQ(Rows(loaded), (std::vector<std::vector<double>>{{1, 0, 0, 0, 0}, {2, 1, 0, 0, 0}, {3, 1, 1, 0, 0},
                                                               {4, 2, 0, 0, 0}}));
    TAgreementSubject* loadedRoot = loaded.FindSubject(root->ID());
    ASSERT_NE(loadedRoot, nullptr);
    ASSERT_EQ(loadedRoot->Children().size(), 2u);
    EXPECT_EQ(loadedRoot->Children()[0]->ID(), child->ID());
    EXPECT_EQ(loadedRoot->Children()[1]->ID(), ignored->ID());
    EXPECT_EQ(loadedRoot->TableID(), kContragents);

    // A deleted child is written back; loaded again it is deleted and linked to nobody.
    loaded.DeleteSubject(loaded.FindSubject(child->ID()));
    ComPtr<kiv::IDbTableWriter> again = Writer(kSubjectsTable);
    // The root itself has not changed. Storing it still has to reach the deleted child, or the
    // reload below would find record 2 undeleted.
    loadedRoot->StoreRecord(again.Get());
    Post(again.Get());
    TAgreementSubjectsHash reloaded(&settings, kernel.Get(), &doc);
    reloaded.Load();
    // Deleting record 2 took its child, record 4, with it. Both come back with parent 0 and
    // deleted 1, while record 3 keeps its place under record 1.
    EXPECT_EQ(Rows(reloaded), (std::vector<std::vector<double>>{{1, 0, 0, 0, 0}, {2, 0, 0, 1, 0}, {3, 1, 1, 0, 0},
                                                                 {4, 0, 0, 1, 0}}));
    // Table 0 matches a record of any table. Record 2 is in the database but deleted, so the
    // lookup by record passes over it.
    EXPECT_EQ(reloaded.FindSubject(0, 2), nullptr);
    EXPECT_EQ(reloaded.FindSubject(kContragents, 3)->ID(), ignored->ID());

    // Another document's subjects are not read.
    TKvaDocument other;
    other.id = Document("Договор аренды");
    TAgreementSubjectsHash none(&settings, kernel.Get(), &other);
    none.Load();
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(SubjectsAtKva, LastModificationTimeIsTheNewestAuditRecordOfEitherRecord) {
    TAgreementSubjectsHash table(&settings, kernel.Get(), &doc);
    TAgreementSubject* s = Make(table, 2);
    ComPtr<kiv::IDbTableWriter> writer = Writer(kSubjectsTable);
    s->StoreRecord(writer.Get());
    Post(writer.Get());
    // A second write after a change gives the subject's own record a later audit entry besides the
    // first one.
    s->SetIsIgnored(true);
    ComPtr<kiv::IDbTableWriter> edit = Writer(kSubjectsTable);
    s->StoreRecord(edit.Get());
    Post(edit.Get());

    char sql[256];
    // Puts the same question straight to the database: the newest time of either the contragent's
    // record 2 or the subject's own row in the subjects table.
    std::snprintf(sql, sizeof sql,
                  "SELECT MAX(F4) FROM rows_19018 WHERE (F2 = %.0f AND F3 = 2) OR (F2 = %.0f AND F3 = %.0f)",
                  kContragents, kSubjectsTable, s->ID());
    const double newest = kt::DatabaseFile(kva_->Database()).Number(sql);
    // Guards the comparison below. If no audit row matched, 0 would equal the 0 of a subject
    // without any audit and prove nothing.
    ASSERT_GT(newest, 0);
    EXPECT_DOUBLE_EQ(s->LastMTime(), newest);
    EXPECT_TRUE(s->IsModifiedSince(newest - 1));
    // The comparison is strict: a change at exactly the given time does not count as a later one.
    EXPECT_FALSE(s->IsModifiedSince(newest));

    // A subject of records nobody audited.
    TAgreementSubject* quiet = Make(table, 3);
    quiet->SetTableID(kContragents + 1000);
    EXPECT_EQ(quiet->LastMTime(), 0);
}

TEST_F(SubjectsAtKva, APhantomSubjectIsMarkedDeletedAndLogged) {
    // In place before CheckPhantoms runs, so that the line it logs can be read back and counted.
    kiv::test::TempLog log;
    TAgreementSubjectsHash table(&settings, kernel.Get(), &doc);
    TAgreementSubject* real = Make(table, 3);
    TAgreementSubject* phantom = Make(table, 99);
    // These subjects are never stored, so they get ids by hand. The expected log line names the
    // phantom by its id 502, not by its record 99.
    real->SetID(501);
    phantom->SetID(502);
    TAgreementSubject* child = Make(table, 1, phantom);
    table.CheckPhantoms();
    EXPECT_FALSE(real->IsDeleted());
    EXPECT_TRUE(phantom->IsDeleted());
    EXPECT_TRUE(child->IsDeleted()) << "deletion reaches the phantom's children";
    const std::string text = kiv::test::TempLog::Read(kiv::GetRealLogFileName());
    char line[160];
    std::snprintf(line, sizeof line, "В документе %.0f найден фантомный ПС 502 и отмечен как удаленный", doc.id);
    EXPECT_EQ(kiv::test::Count(text, line), 1u) << text;
    // The child was deleted along with its parent, but its record 1 exists, so it must not be
    // logged as a phantom of its own.
    EXPECT_EQ(kiv::test::Count(text, "фантомный"), 1u) << text;
}

}  // namespace
}  // namespace agreement
