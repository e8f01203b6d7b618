// A kva served in-process for fuzz targets: a demo database in a temporary folder (removed when
// the run ends) with its two users, and a request context that checks that a handler ends its
// request exactly once and sends nothing after the end.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "agent/AgentLog.h"
#include "agent/Commands.h"
#include "agent/Connection.h"
#include "agent/Database.h"
#include "agent/Sessions.h"
#include "agent/TreeStore.h"

namespace kva::fuzz {

struct Server {
    std::unique_ptr<kva::Database> db;
    std::unique_ptr<kva::TreeStore> tree;
    kva::SessionRegistry sessions;
    kva::AgentLog log;
    std::unique_ptr<kva::ServerContext> context;
    int64_t logins[2] = {};
    std::string folder;  // the temporary folder of the run

    Server() {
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
        context.reset(new kva::ServerContext{*db, sessions, log, {}, "fuzz", tree.get(), {}, {}, nullptr, {}, {}});
    }
};

class Request final : public kva::RequestContext {
    std::string name_ = "fuzz";

public:
    // login: the login's number; the user is named by its node, as the login answer names it.
    Request(kva::ServerContext& s, kivnet::RequestHeader h, std::string body, double login)
        : server_(s),
          header_(h),
          body_(std::move(body)),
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
    void Part(std::string_view, uint32_t, std::string_view) override { Check(); }
    void RawDeflatedPart(std::string_view) override { Check(); }
    void End() override { Finish(); }
    void Fail(const kivnet::ErrorTexts&) override { Finish(); }
    void Progress(std::string_view) override { Check(); }
    void Push(uint8_t, std::string_view) override {}
    void PushToOtherSessions(uint8_t, std::string_view) override {}
    bool WaitCancelled(uint32_t) override { return false; }
    bool NextChunk(std::string&, uint32_t) override { return false; }
    void Close(uint8_t) override { Finish(); }
    bool Ended() const { return ended_; }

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
};

// Runs the command of code on body as the login of user (0 admin, 1 user) with the header's node;
// aborts when the handler throws or leaves the request without its end.
inline void Drive(Server& server, uint32_t code, double node, uint32_t session, std::string body, int user) {
    Request request(*server.context, {1, code, node, session}, std::move(body),
                    static_cast<double>(server.logins[user & 1]));
    const kva::Command* command = kva::FindCommand(code, false);
    if (!command) abort();
    try {
        command->run(request);
    } catch (const std::exception&) {
        abort();  // a handler answers its faults itself
    }
    if (!request.Ended()) abort();
}

}  // namespace kva::fuzz
