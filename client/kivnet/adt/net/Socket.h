// The library's TCP layer (IPv4): blocking connect, send, receive and shutdown that stay
// responsive to a stop request of the calling library thread (every wait runs in slices of at most
// Limits().sliceMs and checks the request between slices), host-name resolution, and SocketStream,
// through which the tag-stream reader and writer use the wire directly.
//
// Failures raise SocketException with the failing call, its arguments and the error's text; errors
// are numbered by their WinSock codes (the numbering the connection code and the logs use), mapped
// from errno.
#pragma once

#include <cstdint>
#include <string>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/Streams.h"
#include "platform/posix/UniqueFd.h"

namespace adt {

class String;
class StringBuilder;

// An IPv4 address: the 32-bit address as the system stores it (network byte order) and the port
// in host byte order.
struct SocketAddress {
    uint16_t family = 2;
    uint16_t port = 0;
    uint32_t address = 0;
};

// Marks the socket library as started, once per process (later calls do nothing). A socket opened
// before fails with code 10093, "Successful WSAStartup not yet performed".
void StartWinSock() noexcept;
bool WinSockStarted() noexcept;

// The WinSock code of an errno value; values without one keep their number.
uint32_t WinSockCode(int errnoValue) noexcept;
// The text of a WinSock code, or null for a code outside the table.
const char* WinSockErrorText(uint32_t code) noexcept;
// The reason a WinSock code stands for, worded for the user: the system's text of the situation
// in Russian where the system has it, else the code's text as above.
std::string SocketErrorReason(uint32_t code);
// Raises SocketException: text, a blank and the code's text ("Неизвестная ошибка сокета, код="
// and the code for codes outside the table).
[[noreturn]] void ThrowSocketError(uint32_t code, const char* text);
// ThrowSocketError with the calling thread's last error (errno).
[[noreturn]] void ThrowLastSocketError(const char* text);

// "{family:2,addr:<stored address as unsigned>,port:<port>}".
void AppendSocketAddress(StringBuilder& out, const SocketAddress& address);
// The address (network byte order) of a dotted address or host name; none raises
// HostNotFoundSocketException.
uint32_t ResolveHost(const char* name);
// A host, optionally followed by a colon and a decimal port (port 0 without one); the host is
// cut to 1,024 characters.
void ParseHostAndPort(const char* text, String& host, uint16_t& port);

class Socket {
public:
    Socket() noexcept = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { Close(); }

    // A new TCP socket in place of the present one (Connect opens one itself when needed).
    void Open();
    void Close() noexcept;

    // Gives up with code 10060 once timeoutMs have passed; any other error raises at once.
    void Connect(const SocketAddress& address, uint32_t timeoutMs);
    // All n bytes, in pieces of 32 KiB; sends slower than 500 ms are logged as warnings.
    void Send(const void* data, uint32_t n);
    // Runs of up to 16 small pieces go out in one gathered send; pieces over 32 KiB through Send.
    void SendItems(const WriteItem* pieces, uint32_t count);
    // Up to n bytes; 0 when the peer closed or nothing arrived within the read timeout.
    uint32_t Receive(void* dest, uint32_t n);
    // Data can be read before timeoutMs pass.
    bool WaitReadable(uint32_t timeoutMs);
    // how: 0 receiving, 1 sending, 2 both; a socket that is not connected is no error.
    void Shutdown(int how);
    // Bytes the system holds for reading.
    uint32_t Available();

    SocketAddress GetLocalAddress();
    SocketAddress GetPeerAddress();

    int Handle() const noexcept { return handle_.Get(); }
    uint32_t ReadTimeout() const noexcept { return readTimeoutMs_; }
    void SetReadTimeout(uint32_t ms) noexcept { readTimeoutMs_ = ms; }

private:
    // 0 when connected, else the WinSock code of the attempt's failure.
    uint32_t ConnectOnce(const SocketAddress& address, uint64_t start, uint32_t timeoutMs);
    // Waits, one slice, until the socket can take more bytes.
    void WaitWritable();
    void SendPiece(const uint8_t* data, uint32_t n);
    void SendGathered(const WriteItem* pieces, uint32_t count, uint32_t total);
    SocketAddress QueryAddress(bool peer);

    kiv::platform::UniqueFd handle_;
    uint32_t readTimeoutMs_ = 0;
};

// A socket as an input and an output stream.
class SocketStream : public InputStream, public OutputStream {
public:
    uint32_t Read(void* dest, uint32_t n) override { return socket_.Receive(dest, n); }
    uint32_t Available() override { return socket_.Available(); }
    void Write(const void* data, uint32_t n) override { socket_.Send(data, n); }
    void WriteItems(const WriteItem* pieces, uint32_t count) override { socket_.SendItems(pieces, count); }
    void Flush() override {}

    Socket& GetSocket() noexcept { return socket_; }

private:
    Socket socket_;
};

}  // namespace adt
