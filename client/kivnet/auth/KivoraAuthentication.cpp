/*
 * Posts one authentication request for a name and secret and turns its progress into a state
 * number the host polls. Start releases the request before it and sends a new one; GetState looks
 * at the request only while the state is running, and the first poll that finds it ended fixes the
 * state until the next Start. Exceptions become the failed state, as both calls are noexcept.
 */
#include "kivnet/auth/KivoraAuthentication.h"

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/requests/Error.h"

namespace kivnet {

namespace {

// 0x0277 is 631; the comparison in Start includes this build itself.
constexpr uint32_t kLastServerWithout = 0x05020277;  // 5.2.631

}  // namespace

KivoraAuthentication::KivoraAuthentication(std::function<uint32_t()> serverVersion)
    : serverVersion_(std::move(serverVersion)) {}

KivoraAuthentication::~KivoraAuthentication() {
    if (request_) request_->Release();
}

void KivoraAuthentication::Start(const char* name, const char* secret) noexcept {
    try {
        if (serverVersion_() <= kLastServerWithout) {
            state_ = kNotSupported;
            return;
        }
        // The pointer is cleared before the new request is made, so a throwing constructor leaves
        // nothing for the destructor to release twice.
        if (request_) request_->Release();
        request_ = nullptr;
        state_ = kRunning;
        request_ = new AuthenticationRequest(name ? name : "", secret ? secret : "");
        request_->PrepareBody();
        request_->ChangeState(Request::kPosted);
    } catch (const std::exception& e) {
        state_ = kFailed;
        SetErrorFromException(nullptr, e);
    }
}

int32_t KivoraAuthentication::GetState(kiv::IError** error) noexcept {
    if (state_ != kRunning || !request_) return state_;
    try {
        if (request_->GetState() == Request::kDone) {
            id_ = 0;
            adt::MemoryBuffer info;
            request_->CopyResultInfo(info);
            adt::TaggedBufferReader reader(info);
            // Tag 0 ends the loop; without an item 38 the id stays 0.
            while (uint8_t t = reader.NextTag()) {
                if (t == 38) reader.ReadFixed(&id_, sizeof id_);
            }
            state_ = kDone;
        } else if (request_->GetState() == Request::kFailed) {
            state_ = kFailed;
            SetErrorOut(error, request_->Message().c_str(), request_->ExtraText().c_str(),
                        request_->Detailing().c_str());
        }
    } catch (const std::exception& e) {
        state_ = kFailed;
        SetErrorFromException(error, e);
    }
    return state_;
}

}  // namespace kivnet
