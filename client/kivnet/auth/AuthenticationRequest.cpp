#include "kivnet/auth/AuthenticationRequest.h"

#include <openssl/crypto.h>

#include <cstring>

#include "kivnet/auth/AuthenticationClient.h"
#include "kivnet/auth/PasswordHash.h"
#include "kivnet/wire/WireItems.h"

namespace kivnet {

namespace {

// The NTLM package (options bit 0) has no counterpart on this system.
constexpr uint32_t kOptionNtlm = 1;
constexpr uint32_t kMaxToken = 64u << 10;

void WriteText(adt::TaggedWriter& writer, uint8_t tag, const std::string& bytes) {
    writer.WriteTag(tag, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace

AuthenticationRequest::SspiState::SspiState(const std::string& principal, const std::string& secret,
                                            const std::string& target)
    : credentials(principal.c_str(), secret.c_str()), context(credentials, target) {}

AuthenticationRequest::AuthenticationRequest(const std::string& name, const std::string& secret)
    : name_(name), secret_(secret) {
    SetCommand(kCommand);
    adt::MemoryTaggedWriter body;
    WriteText(body, 20, CompactTextFromUtf8(name_));
    WriteText(body, 41, CompactTextFromUtf8(sspi::DomainName()));
    body.Flush();
    body_.assign(reinterpret_cast<const char*>(body.Data()), body.Size());
    SetBody(body_.data(), static_cast<uint32_t>(body_.size()));
    AddRef();
    SetSynchronous(true);
    SetReportsToCaller(true);
}

AuthenticationRequest::~AuthenticationRequest() {
    sspi_.reset();
    if (!secret_.empty()) OPENSSL_cleanse(secret_.data(), secret_.size());
}

void AuthenticationRequest::SendItems(adt::MemoryTaggedWriter& items) {
    items.Flush();
    SendChunk(items.Data(), items.Size());
}

void AuthenticationRequest::ProcessChunck(const void* data, uint32_t size) {
    adt::MemoryTaggedReader reader;
    if (size > 0) std::memcpy(reader.PrepareBuffer(size), data, size);
    auto giveUp = [this] {
        adt::MemoryTaggedWriter items;
        items.WriteTag(47, nullptr, 0);
        SendItems(items);
    };
    if (sspi_ && !StepSspi(reader)) giveUp();
    while (uint8_t t = reader.NextTag()) {
        if (t == 22) {
            const PasswordChallenge challenge = ReadPasswordChallenge(reader);
            std::string response =
                MakeLoginResponse(CompactTextFromUtf8(name_), challenge, CompactTextFromUtf8(secret_));
            adt::MemoryTaggedWriter items;
            WriteText(items, 21, response);
            SendItems(items);
        } else if (t == 46) {
            options_ = 0;
            if (reader.Size() != 0) reader.ReadFixed(&options_, sizeof options_);
            if (!StepSspi(reader)) giveUp();
        }
    }
}

bool AuthenticationRequest::StepSspi(adt::TaggedReader& reader) {
    if (!sspi_) {
        if (options_ & kOptionNtlm) return false;
        const std::string domain = sspi::DomainName();
        std::string principal = name_;
        for (char& c : principal) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        if (!domain.empty()) principal += "@" + domain;
        sspi_ = std::make_unique<SspiState>(principal, secret_, RebuildServicePrincipal(AnnouncedServicePrincipal()));
    }
    sspi::ClientContext& context = sspi_->context;
    if (context.Status() != sspi::kContinueNeeded) return context.Status() == 0;
    if (sspi_->step == 0) {
        std::string token;
        if (!context.NextToken(token)) return false;
        ++sspi_->tokenCount;
        adt::MemoryTaggedWriter nested;
        nested.WriteTag(1, &sspi_->tokenCount, sizeof sspi_->tokenCount);
        nested.WriteTag(202, token.data(), static_cast<uint32_t>(token.size()));
        adt::MemoryTaggedWriter items;
        items.WriteNested(45, nested);
        SendItems(items);
    } else if (sspi_->step == 1) {
        if (!reader.Ready() && reader.NextTag() == 0) return false;
        if (reader.Tag() != 45) return false;
        const std::string block = ReadItemData(reader, kMaxToken);
        adt::MemoryTaggedReader inner;
        if (!block.empty())
            std::memcpy(inner.PrepareBuffer(static_cast<uint32_t>(block.size())), block.data(), block.size());
        inner.NextTag();
        if (inner.NextTag() == 0) return false;
        context.SetInput(ReadItemData(inner, kMaxToken));
    }
    if (context.Status() == sspi::kContinueNeeded) {
        sspi_->step = sspi_->step == 0 ? 1 : 0;
        return true;
    }
    sspi_->step = 2;
    return context.Status() == 0;
}

}  // namespace kivnet
