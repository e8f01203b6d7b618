// CAdES signing and verification through the CAdES module, which is loaded by its full path for
// each operation and freed at its end: the module of the setting KIV_CADES_MODULE (an absolute
// path), else libkivcades.so in the program's folder. Certificates come from the user's personal
// store; the signed message is encoded anew with the signing certificate added.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kivnet/adt/core/AdtString.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

// The module's type code of a CAdES type argument: 0 -> 1, 1 -> 5, any other -> 0x5D.
uint32_t CadesTypeCode(int32_t cadesType) noexcept;
// The hash OID of a signing certificate's public-key algorithm OID: the GOST hashes, else null.
const char* CadesHashOid(std::string_view publicKeyOid) noexcept;
// The text of a verification status; empty for 0.
adt::String CadesVerifyStatusText(uint32_t status);

// The bytes of a thumbprint text: hexadecimal digits in pairs, every other character skipped, a
// last unpaired digit dropped.
std::vector<uint8_t> ThumbprintBytes(const char* thumbprint);
// The certificate among certificates (DER) whose SHA-1 is the thumbprint's bytes; null when no
// byte results or none matches.
const std::vector<uint8_t>* FindCertificateBySha1Hex(const std::vector<std::vector<uint8_t>>& certificates,
                                                     const char* thumbprint);

// The module's paths in the order they are tried: the setting's (the program folder's when the
// setting is not given), then the program folder's.
std::vector<std::string> CadesModulePaths();
// The loaded module (a dlopen handle) or null; on failure errorText receives the dynamic linker's
// text of the first attempt, else it is not touched.
void* LoadCadesModule(adt::String& errorText);

// The bodies of the executor's operations; failures go to error, exhausted memory is thrown.
bool CadesSignData(int32_t cadesType, bool detached, const char* thumbprint,
                   const kiv::TCryptoUrlAuth* timestampService, const kiv::TCryptoUrlAuth* proxy, const void* data,
                   int32_t size, std::vector<uint8_t>& signature, kiv::IError** error);
bool CadesVerifyData(int32_t cadesType, bool detached, const void* content, int32_t contentSize, const void* signature,
                     int32_t signatureSize, kiv::ICryptoVerifyCadesInfo** info, kiv::IError** error);

}  // namespace kivnet
