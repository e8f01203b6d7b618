// The current user's certificate stores: one private folder per store under
// CryptoFolder()/stores, "MY", "ROOT" and "CA" made when missing. A certificate is a file of its
// own, DER or PEM; a file named "*.key" is the private key of the certificate of the same base
// name and no certificate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kiv::platform {

using DerBytes = std::vector<uint8_t>;

// The store names, sorted; false with errno set when the stores' folder cannot be had.
bool ListCertificateStores(std::vector<std::string>& names);

// The certificates of a store in file-name order, as DER. A file that is no certificate is left
// out and named in skipped with the reason. False, with kCryptNotFound or the file error, when
// the store cannot be opened.
bool ReadCertificateStore(const std::string& storeName, std::vector<DerBytes>& certificates,
                          std::vector<std::string>& skipped);

// The DER encoding of one certificate given as DER or PEM; false with kCryptBadAsn1 when the
// bytes hold no certificate.
bool CertificateDer(const uint8_t* data, size_t size, DerBytes& der);

}  // namespace kiv::platform
