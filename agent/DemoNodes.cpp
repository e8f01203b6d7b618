/*
 * Reserves a range of ids for a builder session, adds nodes under them and drops the reservation.
 * The constructor writes the id_blocks row before any Add can run, and Finish belongs after the
 * last one.
 */
#include "agent/DemoNodes.h"

#include <sqlite3.h>

#include "agent/Database.h"
#include "agent/SqlStatement.h"

namespace kva {

DemoNodes::DemoNodes(Database& db, TreeStore& tree, const Principal& admin, int64_t first, int64_t last,
                     double session)
    : db_(db), tree_(tree), admin_(admin), session_(session) {
    db_.Locked([&](sqlite3* h) {
        Statement block(h, "INSERT INTO id_blocks (base, size, session) VALUES (?1, ?2, ?3)");
        // The stored base is one below the first id: for ids 18000 to 18005 the row holds base
        // 17999 and size 6.
        block.Real(1, static_cast<double>(first - 1));
        block.Int(2, last - first + 1);
        block.Real(3, session_);
        block.Step();
    });
}

void DemoNodes::Add(int64_t id, int64_t parent, int32_t type, const char* name) {
    NewNode n;
    n.id = id;
    n.type = type;
    n.parent = parent;
    n.name = Ansi(name);
    n.session = session_;
    tree_.Add(admin_, n, touched_);
}

void DemoNodes::Finish() {
    db_.Locked([&](sqlite3* h) {
        Statement done(h, "DELETE FROM id_blocks WHERE session = ?1");
        done.Real(1, session_);
        done.Step();
    });
}

}  // namespace kva
