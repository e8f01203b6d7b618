// A DER certificate read into a certificate info: the subject's and issuer's name parts, serial
// number, SHA-1 thumbprint, validity, public key and chain; and the certificates of a store.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/crypto/CryptoResults.h"
#include "rtl/intf/net/kivnet_intf.h"

typedef struct X509_name_st X509_NAME;

namespace kivnet {

// Reads the certificate of data into info; true when no error was stored. Bytes that hold no
// certificate fail with "Не инициализирован контекст сертификата"; the object keeps what was read
// before a failure. A missing chain is only logged.
bool ReadCertificateInfo(const uint8_t* data, size_t size, CryptoCertificateInfo& info, kiv::IError** error);

// A name as X.500 text: the relative names in their encoded order, ", " between them and " + "
// between the attributes of one, each as its key name ("CN", "O", ... or "OID." and the
// dotted OID) "=" and its value, quoted when it holds a separator or blanks at its ends.
adt::String X500NameText(const X509_NAME* name);

// The serial number text of the content bytes of a DER integer: "0x" and two lower-case digits
// per byte, most significant first, a leading 00 kept.
adt::String SerialNumberText(const uint8_t* content, size_t size);

// A new certificate list of the store's certificates; a store that cannot be opened gives an
// empty list (the store logs why).
CryptoCertificateList* GetStoreCertificates(int32_t providerType, const char* provider, const char* storeName);

}  // namespace kivnet
