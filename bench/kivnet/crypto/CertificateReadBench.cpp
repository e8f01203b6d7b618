// links: kivnet_core
// ReadCertificateInfo over 1,000 self-signed certificates (19 name parts each side, thumbprint,
// validity, key, chain from empty stores), beside OpenSSL's own d2i_X509 and
// X509_NAME_get_text_by_OBJ of the same parts of subject and issuer (the twin).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kivnet/crypto/CertificateReader.h"
#include "kivnet/crypto/CryptoResults.h"
#include "platform/crypto/CertStores.h"

namespace {

constexpr int kCertificates = 1000;

// A data folder of the run's own, so the chain looks into the standard stores, empty.
struct DataFolder {
    // The default initializer of path runs before this body although the member is declared last,
    // so path is already set here. The variable has to be set before the stores are listed, or the
    // listing would look in the user's own data folder.
    DataFolder() {
        setenv("XDG_DATA_HOME", path.c_str(), 1);
        std::vector<std::string> stores;
        kiv::platform::ListCertificateStores(stores);
    }
    ~DataFolder() {
        // The error_code overload reports a failed removal through ec instead of throwing, which
        // in a destructor would end the process.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path = "/tmp/kiv-bench-crypto-" + std::to_string(getpid());
};

// Built on the first call and kept for the whole run, so both benchmarks read the same bytes. Each
// calls it before its loop, which keeps generation out of the measured time.
const std::vector<std::vector<uint8_t>>& Certificates() {
    static const std::vector<std::vector<uint8_t>> certificates = [] {
        std::vector<std::vector<uint8_t>> list;
        EVP_PKEY* key = EVP_EC_gen("prime256v1");
        for (int i = 0; i < kCertificates; ++i) {
            X509* cert = X509_new();
            ASN1_INTEGER_set(X509_get_serialNumber(cert), 1000 + i);
            X509_gmtime_adj(X509_getm_notBefore(cert), 0);
            X509_gmtime_adj(X509_getm_notAfter(cert), 86400L * 365);
            // The name belongs to cert: entries are added to it in place, and it is not freed
            // separately.
            X509_NAME* name = X509_get_subject_name(cert);
            const std::string cn = "Пользователь " + std::to_string(i);
            X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()),
                                       -1, -1, 0);
            X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("ООО Ромашка"),
                                       -1, -1, 0);
            X509_NAME_add_entry_by_txt(name, "C", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("RU"), -1, -1,
                                       0);
            X509_NAME_add_entry_by_txt(name, "1.2.643.100.3", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>("12345678901"), -1, -1, 0);
            // This copies the name, so it has to follow the last added entry for issuer and
            // subject to be equal.
            X509_set_issuer_name(cert, name);
            X509_set_pubkey(cert, key);
            // Signing comes last because the signature covers every field set above.
            X509_sign(cert, key, EVP_sha256());
            // A null der makes i2d_X509 allocate the buffer, hence the OPENSSL_free once the bytes
            // are copied.
            unsigned char* der = nullptr;
            const int n = i2d_X509(cert, &der);
            list.emplace_back(der, der + n);
            OPENSSL_free(der);
            X509_free(cert);
        }
        EVP_PKEY_free(key);
        return list;
    }();
    return certificates;
}

void BM_ReadCertificateInfo(benchmark::State& state) {
    DataFolder folder;
    const auto& certificates = Certificates();
    for (auto _ : state) {
        for (const std::vector<uint8_t>& der : certificates) {
            // A new result for each certificate, so its creation and release are part of the
            // measured time.
            kivnet::CryptoCertificateInfo* info = kivnet::NewResult<kivnet::CryptoCertificateInfo>(24, nullptr);
            benchmark::DoNotOptimize(kivnet::ReadCertificateInfo(der.data(), der.size(), *info, nullptr));
            info->Release();
        }
    }
    // Time is reported per pass over all 1,000 certificates, the item rate per certificate: 3
    // iterations count as 3,000 items.
    state.SetItemsProcessed(state.iterations() * kCertificates);
}
BENCHMARK(BM_ReadCertificateInfo)->Unit(benchmark::kMillisecond);

void BM_TwinOpenSslNameParts(benchmark::State& state) {
    const auto& certificates = Certificates();
    std::vector<ASN1_OBJECT*> oids;
    // The 1 accepts dotted numbers only, not names. Converting before the loop keeps this parsing
    // out of the measured time.
    for (int i = 1; i < kivnet::kNamePartCount; ++i) oids.push_back(OBJ_txt2obj(kivnet::kNamePartOids[i], 1));
    char text[256];
    for (auto _ : state) {
        for (const std::vector<uint8_t>& der : certificates) {
            // d2i_X509 moves the pointer it is given past the parsed bytes, so it gets a copy.
            const unsigned char* p = der.data();
            X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
            for (X509_NAME* name : {X509_get_subject_name(cert), X509_get_issuer_name(cert)}) {
                benchmark::DoNotOptimize(X509_NAME_oneline(name, text, sizeof text));
                // The certificates carry four kinds of name part; a lookup of any other returns -1
                // and its cost is measured too.
                for (ASN1_OBJECT* oid : oids)
                    benchmark::DoNotOptimize(X509_NAME_get_text_by_OBJ(name, oid, text, sizeof text));
            }
            X509_free(cert);
        }
    }
    for (ASN1_OBJECT* oid : oids) ASN1_OBJECT_free(oid);
    state.SetItemsProcessed(state.iterations() * kCertificates);
}
BENCHMARK(BM_TwinOpenSslNameParts)->Unit(benchmark::kMillisecond);

}  // namespace
