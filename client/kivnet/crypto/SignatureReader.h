// A CMS signed message read into a signature info: its content (empty when detached), its
// certificates and its signers with their attributes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kivnet/crypto/CryptoResults.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

// True when no error was stored; the first failed stage decides the error and the object keeps
// what was read before it.
bool ReadSignatureInfo(CryptoSignatureInfo& info, const void* data, int32_t size, kiv::IError** error);

// The first certificate of a DER SEQUENCE OF certificates, as its own DER bytes; empty when the
// value is no such sequence or the first element overruns it.
Bytes FirstCertificateOfValues(const uint8_t* value, size_t size);

}  // namespace kivnet
