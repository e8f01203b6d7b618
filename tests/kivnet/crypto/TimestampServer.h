// A small RFC 3161 time-stamp service on loopback, made with OpenSSL's TS API, that also answers
// as an HTTP proxy would (a request line with an absolute address): it keeps the head of every
// request it gets, so a test sees what reached it and with which credentials.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ts.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kivtest {

// Runs a background thread that accepts loopback connections one at a time, stores each request's
// head and replies with a time-stamp response signed by the loaded key. The constructor loads the
// PEM files, binds a port and starts the thread; the destructor stops and joins it before freeing
// what it uses. Between the two threads, the list of heads is guarded by a mutex and the stop flag
// is atomic. Check Ready before using Url, because a failed load or bind shows up only there.
class TimestampServer {
public:
    // The service signs with the certificate and key of these PEM files.
    TimestampServer(const std::string& certPem, const std::string& keyPem) {
        if (FILE* f = std::fopen(certPem.c_str(), "r")) {
            cert_ = PEM_read_X509(f, nullptr, nullptr, nullptr);
            std::fclose(f);
        }
        if (FILE* f = std::fopen(keyPem.c_str(), "r")) {
            key_ = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
            std::fclose(f);
        }
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        // The port stays 0, so the kernel picks a free one, and getsockname reads it back for Url.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 8) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        // Started even when binding failed, so the destructor can join without a check; poll skips
        // a descriptor of -1 and just times out.
        thread_ = std::thread([this] { Serve(); });
    }
    ~TimestampServer() {
        // The order matters: the thread still uses the listener, certificate and key until join
        // returns.
        stop_ = true;
        thread_.join();
        close(listener_);
        X509_free(cert_);
        EVP_PKEY_free(key_);
    }
    TimestampServer(const TimestampServer&) = delete;
    TimestampServer& operator=(const TimestampServer&) = delete;

    bool Ready() const { return port_ != 0 && cert_ && key_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/tsa"; }
    // The heads (request line and header lines) of the requests so far.
    std::vector<std::string> Heads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return heads_;
    }

private:
    void Serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // The 50 ms timeout bounds how long an idle loop takes to notice stop_.
            if (poll(&p, 1, 50) <= 0) continue;
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            Answer(client);
            close(client);
        }
    }

    void Answer(int client) {
        std::string request;
        char buffer[4096];
        size_t headEnd = std::string::npos;
        size_t needed = 0;
        for (;;) {
            pollfd p{client, POLLIN, 0};
            // A client silent for 5 seconds is dropped unanswered, but its head stays recorded if
            // it had already arrived.
            if (poll(&p, 1, 5000) <= 0) return;
            const ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0) return;
            request.append(buffer, static_cast<size_t>(n));
            if (headEnd == std::string::npos && (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
                const std::string head = request.substr(0, headEnd);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    heads_.push_back(head);
                }
                const size_t at = head.find("Content-Length: ");
                // The total is the head, 4 bytes of blank line and the body: a 120-byte head with
                // "Content-Length: 60" needs 120 + 4 + 60 = 184 bytes. The 16 is the length of
                // "Content-Length: "; without that header the request ends with its head.
                needed = headEnd + 4 + (at == std::string::npos ? 0 : std::stoul(head.substr(at + 16)));
            }
            if (headEnd != std::string::npos && request.size() >= needed) break;
        }
        const std::string body = request.substr(headEnd + 4);
        const std::string reply = Reply(body);
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/timestamp-reply\r\nContent-Length: " +
                                   std::to_string(reply.size()) + "\r\nConnection: close\r\n\r\n" + reply;
        (void)!write(client, answer.data(), answer.size());
    }

    std::string Reply(const std::string& query) {
        TS_RESP_CTX* ctx = TS_RESP_CTX_new();
        ASN1_OBJECT* policy = OBJ_txt2obj("1.2.3.4.1", 1);
        std::string out;
        // OpenSSL refuses a signer certificate that lacks the time-stamping purpose, and only
        // SHA-256 imprints are accepted. If any of this setup fails, the reply is empty but still
        // goes out with status 200.
        if (ctx && policy && TS_RESP_CTX_set_signer_cert(ctx, cert_) && TS_RESP_CTX_set_signer_key(ctx, key_) &&
            TS_RESP_CTX_set_def_policy(ctx, policy) && TS_RESP_CTX_add_md(ctx, EVP_sha256()) &&
            TS_RESP_CTX_set_signer_digest(ctx, EVP_sha256())) {
            BIO* in = BIO_new_mem_buf(query.data(), static_cast<int>(query.size()));
            // A query that cannot be granted still yields a response, one with a rejection status
            // inside.
            if (TS_RESP* response = TS_RESP_create_response(ctx, in)) {
                unsigned char* der = nullptr;
                const int n = i2d_TS_RESP(response, &der);
                if (n > 0) out.assign(reinterpret_cast<char*>(der), static_cast<size_t>(n));
                OPENSSL_free(der);
                TS_RESP_free(response);
            }
            BIO_free(in);
        }
        ASN1_OBJECT_free(policy);
        TS_RESP_CTX_free(ctx);
        return out;
    }

    X509* cert_ = nullptr;
    EVP_PKEY* key_ = nullptr;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> heads_;
    std::thread thread_;
};

}  // namespace kivtest
