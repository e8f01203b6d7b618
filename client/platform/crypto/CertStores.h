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

// The private key kept beside the store's certificate whose DER encoding is certificate (the
// "<base>.key" file of the certificate's file "<base>.<ext>"), as its file's bytes; false with
// kCryptNotFound when no file of the store holds that certificate or it has no key, or with the
// file error (kCryptKeysetNotFound for a key that the group or others may read).
bool ReadCertificateKey(const std::string& storeName, const DerBytes& certificate, std::vector<uint8_t>& key);

// The certificate revocation lists kept in a store (files holding a CRL, DER or PEM), as DER in
// file-name order; false with kCryptNotFound or the file error when the store cannot be read.
bool ReadStoreRevocationLists(const std::string& storeName, std::vector<DerBytes>& lists);

// The DER encoding of one certificate given as DER or PEM; false with kCryptBadAsn1 when the
// bytes hold no certificate.
bool CertificateDer(const uint8_t* data, size_t size, DerBytes& der);

}  // namespace kiv::platform
