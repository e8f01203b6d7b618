// kva's commands run without a connection, for the fuzz targets: the demo database (tree and
// accounts, and when asked its tables) in a temporary folder that goes when the run ends, and a request that checks it
// ends exactly once (its end item or an error) and sends nothing after.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "agent/AgentLog.h"
#include "agent/Commands.h"
#include "agent/Connection.h"
#include "agent/DataTables.h"
#include "agent/Database.h"
#include "agent/Sessions.h"
#include "agent/StatementLog.h"
#include "agent/TreeStore.h"
#include "agent/UserAccounts.h"

namespace kva::fuzz {

struct Server {
    std::unique_ptr<kva::Database> db;
    std::unique_ptr<kva::TreeStore> tree;
    std::unique_ptr<kva::UserAccounts> accounts;
    std::unique_ptr<kva::DataTables> tables;
    kva::SessionRegistry sessions;
    kva::AgentLog log;
    kva::StatementLog statements{1000};
    std::unique_ptr<kva::ServerContext> context;
    int64_t logins[2] = {};
    std::string folder;  // the temporary folder of the run

    explicit Server(bool withTables = false) {
        char made[] = "/tmp/kva-fuzz-XXXXXX";
        if (!mkdtemp(made)) abort();
        folder = made;
        // The folder goes when the run ends.
        static std::string kept;
        kept = folder;
        std::atexit([] { std::filesystem::remove_all(kept); });
        std::string error;
        db = kva::Database::Open(folder + "/fuzz.db", kva::Database::Mode::CreateNew, error);
        if (!db || !db->AddUser("admin", "a", error) || !db->AddUser("user", "u", error)) abort();
        logins[0] = static_cast<int64_t>(db->FindUser("admin")->id);
        logins[1] = static_cast<int64_t>(db->FindUser("user")->id);
        tree = std::make_unique<kva::TreeStore>(*db);
        tree->AddDemo(logins[0], logins[1]);
        accounts = std::make_unique<kva::UserAccounts>(*db);
        accounts->AddDemo();
        context.reset(new kva::ServerContext{*db, sessions, log, {}, "fuzz", tree.get(), {}, {}, nullptr, {}, {}});
        context->accounts = accounts.get();
        // Every request's statements go to the log, as in a served kva.
        db->WatchStatements(&statements);
        context->statements = &statements;
        if (withTables) {
            tables = std::make_unique<kva::DataTables>(*db, *tree);
            tables->AddDemo();
            context->tables = tables.get();
        }
    }
};

class Request final : public kva::RequestContext {
    std::string name_ = "fuzz";

public:
    // login: the login's number; the user is named by its node, as the login answer names it.
    Request(kva::ServerContext& s, kivnet::RequestHeader h, std::string body, double login, std::string extra = {})
        : server_(s),
          header_(h),
          body_(std::move(body)),
          extra_(std::move(extra)),
          login_(login),
          user_(s.tree->ClientUserId(static_cast<int64_t>(login))) {}
    const kivnet::RequestHeader& Header() const override { return header_; }
    const std::string& Body() const override { return body_; }
    const std::string& Extra() const override { return extra_; }
    const std::vector<std::string>& Chunks() const override { return chunks_; }
    double UserId() const override { return user_; }
    double LoginId() const override { return login_; }
    const std::string& UserName() const override { return name_; }
    double SessionId() const override { return 1; }
    kva::ServerContext& Server() override { return server_; }
    void Part(std::string_view data, uint32_t, std::string_view) override {
        Check();
        data_ += data;
    }
    void RawDeflatedPart(std::string_view) override { Check(); }
    void End() override { Finish(); }
    void Fail(const kivnet::ErrorTexts& texts) override {
        Finish();
        failed_ = true;
        error_ = texts.message;
    }
    void Progress(std::string_view) override { Check(); }
    void Push(uint8_t, std::string_view) override {}
    void PushToOtherSessions(uint8_t, std::string_view) override {}
    bool WaitCancelled(uint32_t) override { return false; }
    bool NextChunk(std::string&, uint32_t) override { return false; }
    bool ChunksEnded() override { return true; }  // a fuzz request brings no chunks
    void Close(uint8_t) override { Finish(); }
    bool Ended() const { return ended_; }
    bool Failed() const { return failed_; }
    const std::string& Data() const { return data_; }
    const std::string& Error() const { return error_; }

private:
    void Check() const {
        if (ended_) abort();  // an item after the end
    }
    void Finish() {
        Check();
        ended_ = true;
    }
    kva::ServerContext& server_;
    kivnet::RequestHeader header_;
    std::string body_, extra_;
    std::vector<std::string> chunks_;
    double login_;
    double user_;
    bool ended_ = false;
    bool failed_ = false;
    std::string data_, error_;
};

struct Answer {
    bool failed = false;
    std::string data;   // the parts joined
    std::string error;  // the error's message (compact text)
};

// Runs the command of code as the login of user (0 admin, 1 user) with the header's node and
// session (and an extra block); a handler answers its faults itself and ends exactly once.
inline Answer RunOnce(Server& server, uint32_t code, double node, std::string body, int user, uint32_t session = 0,
                      std::string extra = {}) {
    Request request(*server.context, {1, code, node, session}, std::move(body),
                    static_cast<double>(server.logins[user & 1]), std::move(extra));
    const kva::Command* command = kva::FindCommand(code, false);
    if (!command) abort();
    kva::StatementRoot root;
    root.requestNo = 1;
    root.requestType = static_cast<int32_t>(code);
    root.sessionId = request.SessionId();
    root.userId = request.UserId();
    root.nodeId = node;
    const kva::StatementLog::Scope statements(server.context->statements, root);
    try {
        command->run(request);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "request %u let an exception out: %s\n", code, e.what());
        abort();
    }
    if (!request.Ended()) abort();
    return {request.Failed(), request.Data(), request.Error()};
}

}  // namespace kva::fuzz
