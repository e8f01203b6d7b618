// links: kivnet_core
// CadesSign of a CAdES-BES attached signature over 1 MiB with an RSA-2048 certificate of the
// personal store (the store read, the module loaded, the signing, the message encoded anew with
// the certificate), 1,000 times, beside OpenSSL's CMS_sign of the same data with the same
// certificate and key in the same process (the twin).
#include <benchmark/benchmark.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kivnet/crypto/CadesOperations.h"
#include "platform/crypto/CertStores.h"

namespace {

constexpr int kSignatures = 1000;

// A data folder of the run's own with one self-signed certificate and its key in "MY", and the
// module beside the benchmark's build.
struct Setup {
    Setup() : data(1 << 20, 'x') {
        setenv("XDG_DATA_HOME", path.c_str(), 1);
        std::vector<std::string> stores;
        kiv::platform::ListCertificateStores(stores);
        key = EVP_RSA_gen(2048);
        cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400L * 30);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>("Bench"), -1, -1, 0);
        X509_set_issuer_name(cert, X509_get_subject_name(cert));
        X509_set_pubkey(cert, key);
        X509_sign(cert, key, EVP_sha256());
        unsigned char* der = nullptr;
        const int n = i2d_X509(cert, &der);
        const std::string my = path + "/kiv/crypto/stores/MY/";
        std::ofstream(my + "bench.der", std::ios::binary).write(reinterpret_cast<char*>(der), n);
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(der, static_cast<size_t>(n), digest);
        OPENSSL_free(der);
        static const char* hex = "0123456789ABCDEF";
        for (unsigned char b : digest) thumbprint += {hex[b >> 4], hex[b & 15]};
        unsigned char* pkcs8 = nullptr;
        const int k = i2d_PrivateKey(key, &pkcs8);
        std::ofstream(my + "bench.key", std::ios::binary).write(reinterpret_cast<char*>(pkcs8), k);
        OPENSSL_free(pkcs8);
        chmod((my + "bench.key").c_str(), 0600);
        // bench/ and bin/ are folders of the same build.
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
        setenv("KIV_CADES_MODULE", (self + "/bin/libkivcades.so").c_str(), 1);
    }
    ~Setup() {
        X509_free(cert);
        EVP_PKEY_free(key);
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path = "/tmp/kiv-bench-cades-" + std::to_string(getpid());
    std::string data;
    std::string thumbprint;
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_CadesSignBes1MiB(benchmark::State& state) {
    Setup& setup = TheSetup();
    const kiv::TCryptoUrlAuth none;
    for (auto _ : state) {
        std::vector<uint8_t> signature;
        if (!kivnet::CadesSignData(0, false, setup.thumbprint.c_str(), &none, &none, setup.data.data(),
                                   static_cast<int32_t>(setup.data.size()), signature, nullptr)) {
            state.SkipWithError("CadesSign failed");
            break;
        }
        benchmark::DoNotOptimize(signature.data());
    }
}
BENCHMARK(BM_CadesSignBes1MiB)->Unit(benchmark::kMillisecond)->Iterations(kSignatures);

void BM_TwinCmsSign1MiB(benchmark::State& state) {
    Setup& setup = TheSetup();
    for (auto _ : state) {
        BIO* in = BIO_new_mem_buf(setup.data.data(), static_cast<int>(setup.data.size()));
        CMS_ContentInfo* cms = CMS_sign(setup.cert, setup.key, nullptr, in, CMS_BINARY | CMS_NOSMIMECAP | CMS_CADES);
        unsigned char* der = nullptr;
        const int n = cms ? i2d_CMS_ContentInfo(cms, &der) : 0;
        if (n <= 0) state.SkipWithError("CMS_sign failed");
        benchmark::DoNotOptimize(der);
        OPENSSL_free(der);
        CMS_ContentInfo_free(cms);
        BIO_free(in);
    }
}
BENCHMARK(BM_TwinCmsSign1MiB)->Unit(benchmark::kMillisecond)->Iterations(kSignatures);

}  // namespace
