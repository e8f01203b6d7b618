// Commits of row changes (32): every record of the body applied in one transaction, the values
// kva assigns sent back per modification number, the other sessions told of the changed rows;
// and the end of the personal sessions' own transactions (51 commits them, 52 rolls them back).
// agent/PROTOCOL.md gives the body item by item.
#pragma once

#include <cstdint>
#include <memory>

#include "agent/Commands.h"

namespace kva {

class RequestContext;
struct PersonalTransaction;
struct ServerContext;

// 32: header id = the database node, session word a personal session or -1.
void Commit(RequestContext& r);

// The personal sessions of the caller's login session end: with commit their transactions are
// kept and the other sessions told of their changes, else they are rolled back.
void EndPersonalTransactions(RequestContext& r, bool commit);

// The open transaction a request of this code with this session word reads through (the rows
// and blobs of 30, 31, 33, 100, 525 and 528 inside a personal session), or nil.
std::shared_ptr<PersonalTransaction> ReadingTransaction(ServerContext& context, uint32_t code, uint32_t sessionWord,
                                                        double loginSession);

// nil when code is not 32.
const Command* FindCommitCommand(uint32_t code) noexcept;

}  // namespace kva
