// A server played on top of the fake driver: it takes each request the library posts, keeps what
// went out (command, the header's 8-byte id and session word, the body) and answers by command
// code with canned result parts, or with parts made from the request by a script. It serves
// either when the test says (ServeQueued) or on a thread of its own (Start), for callers that
// block in a wait.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RequestTestSupport.h"

namespace kivtest {

struct SentRequest {
    uint32_t command = 0;
    double nodeId = 0;
    uint32_t sessionId = 0;
    std::string body;
};

// One element of a tag stream: [tag][length] up to 240 bytes, else [FF][tag][length, 4 bytes LE].
inline std::string TagBytes(uint8_t tag, const std::string& value) {
    std::string out(1, char(tag));
    if (value.size() <= 240) {
        out += char(value.size());
    } else {
        out.insert(out.begin(), char(0xFF));
        const uint32_t n = uint32_t(value.size());
        out.append(reinterpret_cast<const char*>(&n), 4);
    }
    return out + value;
}

template <class T>
std::string LeBytes(T value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}
// The 8-byte id or double and the int32 of an element, as the wire has them.
inline std::string LeDouble(double value) { return LeBytes(value); }
inline std::string LeInt(int32_t value) { return LeBytes(value); }

class ScriptedServer {
public:
    // The result parts of a request: every part goes to the request as one chunk, in order.
    using Parts = std::vector<std::string>;
    using Script = std::function<Parts(const SentRequest&)>;

    ScriptedServer() = default;
    ScriptedServer(const ScriptedServer&) = delete;
    ~ScriptedServer() { Stop(); }

    // Every later request of the command gets these parts.
    void Answer(uint32_t command, Parts parts) {
        Run(command, [parts = std::move(parts)](const SentRequest&) { return parts; });
    }
    void Run(uint32_t command, Script script) {
        std::lock_guard<std::mutex> lock(mutex_);
        scripts_[command] = std::move(script);
    }
    // The command fails as a server error with the message.
    void Fail(uint32_t command, std::string message) {
        std::lock_guard<std::mutex> lock(mutex_);
        failures_[command] = std::move(message);
    }

    // The command is answered by its script again.
    void Heal(uint32_t command) {
        std::lock_guard<std::mutex> lock(mutex_);
        failures_.erase(command);
    }

    // Serves the requests waiting to be sent; answers how many it served.
    int ServeQueued() {
        int served = 0;
        while (kivnet::Request* request = FakeDriver::SendNext()) {
            Serve(*request);
            ++served;
        }
        return served;
    }
    // Serves on a thread of its own until Stop.
    void Start() {
        running_ = true;
        thread_ = std::thread([this] {
            while (running_.load()) {
                if (ServeQueued() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void Stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }

    std::vector<SentRequest> Sent() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }
    size_t SentCount(uint32_t command) const {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const SentRequest& s : sent_) n += s.command == command;
        return n;
    }
    void ClearSent() {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_.clear();
    }

private:
    void Serve(kivnet::Request& request) {
        SentRequest sent{request.Command(), request.NodeId(), request.SessionId(),
                         std::string(reinterpret_cast<const char*>(request.Body()), request.BodySize())};
        Script script;
        std::string failure = "no answer scripted for the command";
        {
            std::lock_guard<std::mutex> lock(mutex_);
            sent_.push_back(sent);
            if (auto f = failures_.find(sent.command); f != failures_.end()) {
                failure = f->second;
            } else if (auto s = scripts_.find(sent.command); s != scripts_.end()) {
                script = s->second;
            }
        }
        if (!script) {
            adt::MutexLock lock(kivnet::ReceiveLock(), "ScriptedServer::Fail");
            request.FailFromServer(failure.c_str(), nullptr, nullptr);
            return;
        }
        const Parts parts = script(sent);
        adt::MutexLock lock(kivnet::ReceiveLock(), "ScriptedServer::Serve");
        request.ChangeState(kivnet::Request::kReceiving);
        try {
            for (const std::string& part : parts) request.ProcessChunck(part.data(), uint32_t(part.size()));
        } catch (const std::exception& e) {
            // As the receiving thread does: a part the request cannot read fails the request.
            request.FailWith(nullptr, e.what(), nullptr, nullptr);
            return;
        }
        request.EndOfResult(false);
        request.ChangeState(kivnet::Request::kDone);
    }

    mutable std::mutex mutex_;
    std::map<uint32_t, Script> scripts_;
    std::map<uint32_t, std::string> failures_;
    std::vector<SentRequest> sent_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace kivtest
