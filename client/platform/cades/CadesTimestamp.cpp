/*
 * Fetches RFC 3161 time-stamps over HTTP, attaches them and the long-term values to a CMS signer
 * as unsigned attributes, and checks them again at verification. On signing, AddSignatureTimestamp
 * has to run before AddLongValues, because the second time-stamp covers the attribute of the
 * first; both reach the service through RequestTimestamp and Post. AddLongValues builds the
 * signer's chain, finds the CRLs and encodes everything with EncodeLongValues. VerifyLongValues
 * decodes the stored values, encodes them again with that same function and compares, so a change
 * of the encoding changes what verification accepts. What the steps share is the CMS_SignerInfo,
 * where each reads what an earlier one added.
 */
#include "platform/cades/CadesTimestamp.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/rand.h>
#include <openssl/ts.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/cades/CadesBes.h"
#include "platform/cades/CadesModule.h"
#include "platform/crypto/CertStores.h"
#include "platform/crypto/CryptoPlatform.h"

namespace kiv::cades {
namespace {

using platform::SetCryptoError;
using platform::SetCryptoErrorFromOpenSsl;

// Failure codes of the kind a signing library reports for a service that fails and for a
// certificate whose revocation cannot be told.
constexpr uint32_t kTimestampFailed = 0x80096005u;
constexpr uint32_t kNoRevocationList = 0x80092012u;
// 1 MiB (1,048,576 bytes), the most that Collect gathers for one answer.
constexpr size_t kMaxAnswer = 1u << 20;

// Takes the free function as a template argument, so the smart pointers below store no function
// pointer and stay the size of a plain pointer.
template <class T, void (*F)(T*)>
struct Deleter {
    void operator()(T* p) const noexcept { F(p); }
};
using TsReqPtr = std::unique_ptr<TS_REQ, Deleter<TS_REQ, TS_REQ_free>>;
using TsRespPtr = std::unique_ptr<TS_RESP, Deleter<TS_RESP, TS_RESP_free>>;
using TstPtr = std::unique_ptr<TS_TST_INFO, Deleter<TS_TST_INFO, TS_TST_INFO_free>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using VerifyCtxPtr = std::unique_ptr<TS_VERIFY_CTX, Deleter<TS_VERIFY_CTX, TS_VERIFY_CTX_free>>;
using CrlPtr = std::unique_ptr<X509_CRL, Deleter<X509_CRL, X509_CRL_free>>;

// The executor loads this module for each operation and frees it at its end; the HTTP library
// and the libraries it needs would be loaded and unloaded with it every time, which costs more
// than a signature. The HTTP library, loaded already as this module's dependency (no search is
// made: RTLD_NOLOAD), is kept in the process when the module goes.
__attribute__((constructor)) void KeepHttpLibraryLoaded() {
    // The result is not needed: a null handle means that nothing was loaded under this name, and
    // then nothing is kept. The handle is not closed.
    dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// libcurl's write callback, called once for each piece of the body, so the limit applies to the
// sum so far. Returning fewer bytes than were given makes curl_easy_perform fail with a write
// error, which Post reports as kTimestampFailed.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* out = static_cast<std::vector<uint8_t>*>(user);
    const size_t n = size * count;
    if (out->size() + n > kMaxAnswer) return 0;  // refuse an answer no time-stamp needs
    out->insert(out->end(), data, data + n);
    return n;
}

// One POST of a time-stamp query; the answer's body in answer.
bool Post(const std::vector<uint8_t>& query, const ServiceConnection& service, const ServiceConnection* proxy,
          std::vector<uint8_t>& answer) {
    static std::once_flag once;
    // Global initialisation has to come before the first handle and is guarded here against two
    // threads signing at once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/timestamp-query");
    curl_easy_setopt(curl, CURLOPT_URL, service.address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which would disturb the threads of the
    // host process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps this pointer and does not copy the body, so query must live until
    // curl_easy_perform returns. The size is set explicitly because DER holds zero bytes, at which
    // a text length would stop.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(query.data()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(query.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    if (service.basic) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_USERNAME, service.userName.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, service.password.c_str());
    }
    if (proxy) {
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy->address.c_str());
        if (proxy->basic) {
            curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy->userName.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy->password.c_str());
        }
    } else {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");  // no proxy of the environment either
    }
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // The list belongs to the caller of libcurl and is still in use during the transfer, so it is
    // freed after the handle.
    curl_slist_free_all(headers);
    // Redirects are not followed, as libcurl's default is left in place, so a 302 ends here as a
    // failure just like a 500. The transfer error is preferred for the text because the status is
    // 0 when no answer came.
    if (rc != CURLE_OK || status != 200) {
        SetCryptoError(kTimestampFailed, rc != CURLE_OK ? curl_easy_strerror(rc)
                                                        : "the time-stamp service answered " + std::to_string(status));
        return false;
    }
    return true;
}

// The attribute's first value as its DER bytes.
bool AttributeBytes(X509_ATTRIBUTE* attribute, std::vector<uint8_t>& der) {
    unsigned char* out = nullptr;
    // Encodes the whole attribute, its type identifier together with its SET of values, which is
    // the form CTimestampData puts under the second time-stamp. OpenSSL allocates the buffer
    // because out is null.
    const int n = attribute ? i2d_X509_ATTRIBUTE(attribute, &out) : 0;
    if (n <= 0) return false;
    der.assign(out, out + n);
    OPENSSL_free(out);
    return true;
}

// Searches from the start (-1), so the first attribute of that type is taken when there are
// several. The result still belongs to the signer info and must not be freed.
X509_ATTRIBUTE* UnsignedAttribute(CMS_SignerInfo* si, int nid) {
    const int index = CMS_unsigned_get_attr_by_NID(si, nid, -1);
    return index < 0 ? nullptr : CMS_unsigned_get_attr(si, index);
}

// The token of a time-stamp attribute, verified over data; its time in stamped.
bool VerifyToken(X509_ATTRIBUTE* attribute, const uint8_t* data, size_t size, STACK_OF(X509) * roots,
                 STACK_OF(X509) * intermediates, time_t& stamped) {
    const ASN1_TYPE* value = attribute ? X509_ATTRIBUTE_get0_type(attribute, 0) : nullptr;
    // The size limit is there because BIO_write takes an int. An attribute whose first value is
    // not a SEQUENCE cannot hold a token.
    if (!value || value->type != V_ASN1_SEQUENCE || size > static_cast<size_t>(INT_MAX)) return false;
    // For a SEQUENCE, OpenSSL keeps the complete encoding with tag and length in the value, so it
    // can go straight to the PKCS7 decoder.
    const unsigned char* p = value->value.sequence->data;
    Pkcs7Ptr token(d2i_PKCS7(nullptr, &p, value->value.sequence->length));
    if (!token) return false;
    VerifyCtxPtr ctx(TS_VERIFY_CTX_new());
    X509_STORE* store = X509_STORE_new();
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    BIO* bio = BIO_new(BIO_s_mem());
    // Until the setters below hand them over, store, untrusted and bio have no owner, so this exit
    // frees them by hand; the free functions accept null.
    if (!ctx || !store || !untrusted || !bio) {
        X509_STORE_free(store);
        sk_X509_free(untrusted);
        BIO_free(bio);
        return false;
    }
    // The store takes its own reference to each root. A null stack counts as -1 entries and adds
    // nothing, and then no time-stamp signer can chain to a root.
    for (int i = 0; i < sk_X509_num(roots); ++i) X509_STORE_add_cert(store, sk_X509_value(roots, i));
    // The context later frees this stack together with its certificates, so each one needs an
    // extra reference or the caller's stack would be left with freed objects.
    for (int i = 0; i < sk_X509_num(intermediates); ++i)
        X509_add_cert(untrusted, sk_X509_value(intermediates, i), X509_ADD_FLAG_UP_REF);
    BIO_write(bio, data, static_cast<int>(size));
    // Checks the token's version, its signature with the chain of its signer, and that its imprint
    // is the hash of the bytes in bio.
    TS_VERIFY_CTX_set_flags(ctx.get(), TS_VFY_VERSION | TS_VFY_SIGNATURE | TS_VFY_DATA);
    // From here the context owns bio, store and untrusted and frees them with itself, so the
    // returns below must not free them.
    TS_VERIFY_CTX_set_data(ctx.get(), bio);
    TS_VERIFY_CTX_set_store(ctx.get(), store);
    TS_VERIFY_CTX_set_certs(ctx.get(), untrusted);
    if (TS_RESP_verify_token(ctx.get(), token.get()) != 1) return false;
    TstPtr info(PKCS7_to_TS_TST_INFO(token.get()));
    struct tm tm {};
    if (!info || !ASN1_TIME_to_tm(TS_TST_INFO_get_time(info.get()), &tm)) return false;
    // The token's time is UTC; mktime would shift it by the local time zone.
    stamped = timegm(&tm);
    return true;
}

bool AddTimestampAttribute(CMS_SignerInfo* si, int nid, const std::vector<uint8_t>& data,
                           const ServiceConnection& service, const ServiceConnection* proxy) {
    std::vector<uint8_t> token;
    if (!RequestTimestamp(data.data(), data.size(), service, proxy, token)) return false;
    // The token is added as a ready SEQUENCE encoding, and OpenSSL copies the bytes, so the local
    // vector may go afterwards.
    if (!CMS_unsigned_add1_attr_by_NID(si, nid, V_ASN1_SEQUENCE, token.data(), static_cast<int>(token.size()))) {
        SetCryptoErrorFromOpenSsl(platform::kCryptBadData);
        return false;
    }
    return true;
}

// --- the DER pieces of the X Long attributes ---

using Bytes = std::vector<uint8_t>;

// One DER element with the shortest length form, as DER demands. 127 bytes of content give the
// single length byte 7F; 300 bytes (0x012C) give 82 01 2C, where the loop puts 2C first and then
// 01 before it, and 0x82 says that two length bytes follow.
Bytes Tlv(uint8_t tag, const Bytes& content) {
    Bytes out{tag};
    const size_t n = content.size();
    if (n < 0x80) {
        out.push_back(static_cast<uint8_t>(n));
    } else {
        Bytes length;
        for (size_t v = n; v; v >>= 8) length.insert(length.begin(), static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(0x80 | length.size()));
        out.insert(out.end(), length.begin(), length.end());
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// OtherHash as OtherHashAlgAndValue with SHA-256.
Bytes OtherHash(const Bytes& der) {
    static const Bytes kSha256Alg = {0x30, 0x0B, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
    // 32 bytes is the size of a SHA-256 digest, so n is not looked at again.
    Bytes digest(32);
    unsigned int n = 0;
    EVP_Digest(der.data(), der.size(), digest.data(), &n, EVP_sha256(), nullptr);
    return Tlv(0x30, Concat({kSha256Alg, Tlv(0x04, digest)}));
}

// The DER encoding of an OpenSSL object by its i2d function.
template <class T>
Bytes DerOf(T* object, int (*encode)(const T*, unsigned char**)) {
    unsigned char* out = nullptr;
    const int n = encode(object, &out);
    Bytes der;
    // A failed encoding gives an empty vector, not an error.
    if (n > 0) der.assign(out, out + n);
    OPENSSL_free(out);
    return der;
}

// Each member is a complete DER SEQUENCE with its own tag and length, ready to be an attribute
// value and to be compared byte by byte.
struct LongValues {
    Bytes certificateRefs;    // CompleteCertificateRefs
    Bytes revocationRefs;     // CompleteRevocationRefs
    Bytes certificateValues;  // CertificateValues
    Bytes revocationValues;   // RevocationValues
};

// The four attribute values of a chain (the signer first) and the CRLs that tell of it: the
// signer's own certificate is referenced by its signing-certificate attribute, so the references
// start with its issuer.
LongValues EncodeLongValues(const std::vector<Bytes>& chain, const std::vector<Bytes>& crls) {
    Bytes certRefs, crlIds;
    // A chain of signer, CA and root gives two references here but three certificates in
    // certificateValues. A chain of one gives the empty SEQUENCE 30 00. Each reference holds just
    // the hash, without the optional issuer and serial number.
    for (size_t i = 1; i < chain.size(); ++i) certRefs = Concat({certRefs, Tlv(0x30, OtherHash(chain[i]))});
    for (const Bytes& crl : crls) crlIds = Concat({crlIds, Tlv(0x30, OtherHash(crl))});
    LongValues values;
    values.certificateRefs = Tlv(0x30, certRefs);
    // CrlOcspRef { crlids [0] CRLListID { crls SEQUENCE OF CrlValidatedID } }, one for the chain.
    values.revocationRefs = Tlv(0x30, Tlv(0x30, Tlv(0xA0, Tlv(0x30, Tlv(0x30, crlIds)))));
    values.certificateValues = Tlv(0x30, Concat(chain));
    // Three layers: the SEQUENCE, the tag [0] for CRLs, and the list itself. VerifyLongValues
    // opens the same three in this order, so the two must change together.
    values.revocationValues = Tlv(0x30, Tlv(0xA0, Tlv(0x30, Concat(crls))));
    return values;
}

// The content of the DER element at data (tag and length skipped); false when it runs past size.
bool Inside(const uint8_t* data, size_t size, uint8_t tag, const uint8_t*& content, size_t& length) {
    if (size < 2 || data[0] != tag) return false;
    size_t header = 2;
    length = data[1];
    // Long form: the low seven bits count the length bytes. For 82 01 2C, n is 2, the length
    // becomes 300 and the header 4 bytes. A count of 0 is the indefinite form, which DER forbids;
    // a count above 4 is refused as well.
    if (length & 0x80) {
        const size_t n = length & 0x7F;
        if (n == 0 || n > 4 || size < 2 + n) return false;
        length = 0;
        for (size_t i = 0; i < n; ++i) length = length << 8 | data[2 + i];
        header += n;
    }
    // size is at least header by the checks above, so the subtraction cannot wrap, whereas adding
    // header to a huge length could. Bytes after the element are tolerated here; VerifyLongValues
    // finds them when it compares the encodings.
    if (length > size - header) return false;
    content = data + header;
    return true;
}

// The DER elements one after the other in content, each checked by decode.
template <class Decode>
bool Elements(const uint8_t* content, size_t length, Decode decode, std::vector<Bytes>& out) {
    const uint8_t* p = content;
    const uint8_t* end = content + length;
    while (p < end) {
        const uint8_t* start = p;
        // decode moves p past the element it read. Requiring real progress within the end keeps
        // the loop finite and the copied range valid. Empty content gives true and no elements.
        if (!decode(&p, static_cast<long>(end - p)) || p <= start || p > end) return false;
        out.emplace_back(start, p);
    }
    return true;
}

// Serves Elements as a test and a step in one: d2i_X509 advances the pointer when it succeeds, and
// the object itself is not kept.
bool DecodesCertificate(const uint8_t** p, long n) {
    X509* x = d2i_X509(nullptr, p, n);
    X509_free(x);
    return x != nullptr;
}

bool DecodesCrl(const uint8_t** p, long n) {
    X509_CRL* crl = d2i_X509_CRL(nullptr, p, n);
    X509_CRL_free(crl);
    return crl != nullptr;
}

// The signer's chain (the signer first) from the message's certificates and the stores.
bool SignerChain(CMS_ContentInfo* cms, X509* signer, std::vector<X509Ptr>& chain) {
    std::vector<X509Ptr> pool;
    if (STACK_OF(X509)* certs = CMS_get1_certs(cms)) {
        // CMS_get1_certs gives a reference to each certificate, and the pool takes these over; so
        // just the stack is freed below, not its entries.
        for (int i = 0; i < sk_X509_num(certs); ++i) pool.emplace_back(sk_X509_value(certs, i));
        sk_X509_free(certs);
    }
    // The stores come after the message's certificates, and the search below takes the first
    // match, so a certificate carried in the message wins over one from a store. An entry that
    // does not decode is passed over.
    for (const char* store : {"MY", "CA", "ROOT"}) {
        std::vector<platform::DerBytes> certificates;
        std::vector<std::string> skipped;
        if (platform::ReadCertificateStore(store, certificates, skipped))
            for (const platform::DerBytes& der : certificates)
                if (X509Ptr cert = DecodeCertificate(der.data(), der.size())) pool.push_back(std::move(cert));
    }
    // The chain releases its entries when it goes, so it needs a reference of its own beside the
    // caller's.
    X509_up_ref(signer);
    chain.emplace_back(signer);
    // The limit ends the search when certificates name each other as issuers in a circle. At most
    // 16 certificates, the root included, make a complete chain.
    for (size_t depth = 0; depth < 16; ++depth) {
        X509* last = chain.back().get();
        // X509_check_issued takes the issuer first and the subject second; with the same
        // certificate in both places it tells whether the chain has reached its root.
        if (X509_check_issued(last, last) == X509_V_OK) return true;  // self-signed: the chain's end
        X509* issuer = nullptr;
        for (const X509Ptr& candidate : pool)
            if (X509_check_issued(candidate.get(), last) == X509_V_OK) {
                issuer = candidate.get();
                break;
            }
        if (!issuer) return false;
        // The pool drops its references on return, so the chain must hold its own.
        X509_up_ref(issuer);
        chain.emplace_back(issuer);
    }
    return false;
}

// A CRL issued by the issuer of the certificate, from the "CA" and "ROOT" stores.
CrlPtr FindCrl(X509* issuer) {
    for (const char* store : {"CA", "ROOT"}) {
        std::vector<platform::DerBytes> lists;
        // A store that cannot be read is passed over, and the next one may still have the list.
        if (!platform::ReadStoreRevocationLists(store, lists)) continue;
        for (const platform::DerBytes& der : lists) {
            const unsigned char* p = der.data();
            CrlPtr crl(d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size())));
            if (!crl || X509_NAME_cmp(X509_CRL_get_issuer(crl.get()), X509_get_subject_name(issuer)) != 0) continue;
            EVP_PKEY* key = X509_get0_pubkey(issuer);
            // The name alone does not settle it: two authorities, or an old and a new key of one,
            // can share a name. The list has to verify under this issuer's key.
            if (key && X509_CRL_verify(crl.get(), key) == 1) return crl;
        }
    }
    // Lists that failed to decode or verify leave entries in the thread's OpenSSL error queue,
    // where later code would take them for its own failure.
    ERR_clear_error();
    return nullptr;
}

bool CollectLongValues(CMS_ContentInfo* cms, X509* signer, LongValues& values) {
    std::vector<X509Ptr> chain;
    if (!SignerChain(cms, signer, chain)) {
        SetCryptoError(platform::kCryptNotFound, "the signer's chain is not complete");
        return false;
    }
    std::vector<Bytes> certificates, crls;
    for (size_t i = 0; i < chain.size(); ++i) {
        certificates.push_back(DerOf<X509>(chain[i].get(), i2d_X509));
        // Each certificate is told good or revoked by a CRL of its issuer; a self-signed root
        // above the signer stands as the trust anchor.
        if (i > 0 && i + 1 == chain.size()) continue;
        // With signer, CA and root, the signer takes the CA's list, the CA takes the root's, and
        // the root was skipped above: three certificates and two CRLs. A self-signed signer is a
        // chain of one and needs a list issued by itself.
        X509* issuer = i + 1 < chain.size() ? chain[i + 1].get() : chain[i].get();
        CrlPtr crl = FindCrl(issuer);
        if (!crl) {
            SetCryptoError(kNoRevocationList, "no revocation list for a certificate of the signer's chain");
            return false;
        }
        crls.push_back(DerOf<X509_CRL>(crl.get(), i2d_X509_CRL));
    }
    // Set at the very end, so values stays untouched when the chain or a list is missing.
    values = EncodeLongValues(certificates, crls);
    return true;
}

// The bytes the CAdES-C time-stamp covers: the signature value, then the signature time-stamp and
// the two reference attributes, each as its DER attribute.
bool CTimestampData(CMS_SignerInfo* si, Bytes& data) {
    const ASN1_OCTET_STRING* signature = CMS_SignerInfo_get0_signature(si);
    if (!signature) return false;
    data.assign(signature->data, signature->data + signature->length);
    for (int nid :
         {NID_id_smime_aa_timeStampToken, NID_id_smime_aa_ets_CertificateRefs, NID_id_smime_aa_ets_RevocationRefs}) {
        Bytes attribute;
        if (!AttributeBytes(UnsignedAttribute(si, nid), attribute)) return false;
        data.insert(data.end(), attribute.begin(), attribute.end());
    }
    return true;
}

// The DER of the attribute's one value (a SEQUENCE); false when it has none.
bool AttributeValue(CMS_SignerInfo* si, int nid, Bytes& der) {
    const ASN1_TYPE* value = nullptr;
    if (X509_ATTRIBUTE* attribute = UnsignedAttribute(si, nid)) value = X509_ATTRIBUTE_get0_type(attribute, 0);
    if (!value || value->type != V_ASN1_SEQUENCE) return false;
    // The stored bytes include the SEQUENCE's tag and length, so they compare directly with what
    // EncodeLongValues produces.
    der.assign(value->value.sequence->data, value->value.sequence->data + value->value.sequence->length);
    return true;
}

}  // namespace

// OPENSSL_cleanse is used because a compiler may drop an ordinary overwrite of memory that is
// about to be released.
ServiceConnection::~ServiceConnection() {
    if (!password.empty()) OPENSSL_cleanse(password.data(), password.size());
}

bool RequestTimestamp(const uint8_t* data, size_t size, const ServiceConnection& service,
                      const ServiceConnection* proxy, std::vector<uint8_t>& token) {
    // Cleared first, so that a failure leaves no older token in the caller's vector.
    token.clear();
    uint8_t digest[32];
    unsigned int digestSize = 0;
    uint8_t nonceBytes[8];
    TsReqPtr request(TS_REQ_new());
    TS_MSG_IMPRINT* imprint = TS_MSG_IMPRINT_new();
    X509_ALGOR* algorithm = X509_ALGOR_new();
    ASN1_INTEGER* nonce = nullptr;
    // The steps run in order and stop at the first that fails. The OpenSSL setters for the
    // algorithm, imprint and nonce store copies, so the local objects are still freed here.
    bool built = request && imprint && algorithm &&
                 EVP_Digest(data, size, digest, &digestSize, EVP_sha256(), nullptr) &&
                 X509_ALGOR_set0(algorithm, OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr) &&
                 TS_MSG_IMPRINT_set_algo(imprint, algorithm) &&
                 TS_MSG_IMPRINT_set_msg(imprint, digest, static_cast<int>(digestSize)) &&
                 TS_REQ_set_version(request.get(), 1) && TS_REQ_set_msg_imprint(request.get(), imprint) &&
                 TS_REQ_set_cert_req(request.get(), 1) && RAND_bytes(nonceBytes, sizeof nonceBytes) == 1;
    // With the top bit clear the nonce fits a positive DER INTEGER of at most 8 bytes; a first
    // byte of FF becomes 7F and needs no leading zero byte.
    nonceBytes[0] &= 0x7F;
    if (built) {
        BIGNUM* bn = BN_bin2bn(nonceBytes, sizeof nonceBytes, nullptr);
        nonce = bn ? BN_to_ASN1_INTEGER(bn, nullptr) : nullptr;
        BN_free(bn);
        built = nonce && TS_REQ_set_nonce(request.get(), nonce);
    }
    X509_ALGOR_free(algorithm);
    TS_MSG_IMPRINT_free(imprint);
    unsigned char* query = nullptr;
    const int querySize = built ? i2d_TS_REQ(request.get(), &query) : 0;
    if (querySize <= 0) {
        ASN1_INTEGER_free(nonce);
        SetCryptoErrorFromOpenSsl(platform::kCryptBadData);
        return false;
    }
    const std::vector<uint8_t> body(query, query + querySize);
    OPENSSL_free(query);
    std::vector<uint8_t> answer;
    if (!Post(body, service, proxy, answer)) {
        ASN1_INTEGER_free(nonce);
        return false;
    }
    const unsigned char* p = answer.data();
    // An empty body skips the decoder and ends below as an answer without a token.
    TsRespPtr response(answer.empty() ? nullptr : d2i_TS_RESP(nullptr, &p, static_cast<long>(answer.size())));
    // Status 0 is granted and 1 is granted with modifications; the higher ones are refusals or
    // notices and bring no token.
    const bool granted =
        response && ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(TS_RESP_get_status_info(response.get()))) <= 1;
    PKCS7* answered = granted ? TS_RESP_get_token(response.get()) : nullptr;
    // answered and info point into response, which therefore has to live until the token has been
    // encoded.
    TS_TST_INFO* info = granted ? TS_RESP_get_tst_info(response.get()) : nullptr;
    const ASN1_INTEGER* answeredNonce = info ? TS_TST_INFO_get_nonce(info) : nullptr;
    // An answer without a nonce is refused too, not just one with a different nonce; this ties the
    // token to this request and not to an earlier one.
    const bool nonceOk = answeredNonce && ASN1_INTEGER_cmp(answeredNonce, nonce) == 0;
    ASN1_INTEGER_free(nonce);
    unsigned char* out = nullptr;
    const int n = answered && nonceOk ? i2d_PKCS7(answered, &out) : 0;
    if (n <= 0) {
        ERR_clear_error();
        SetCryptoError(kTimestampFailed, "the time-stamp service gave no token");
        return false;
    }
    token.assign(out, out + n);
    OPENSSL_free(out);
    return true;
}

bool AddSignatureTimestamp(CMS_SignerInfo* si, const ServiceConnection& service, const ServiceConnection* proxy) {
    const ASN1_OCTET_STRING* signature = CMS_SignerInfo_get0_signature(si);
    if (!signature) {
        SetCryptoError(platform::kCryptBadData, "");
        return false;
    }
    // The time-stamp covers the raw signature bytes without their OCTET STRING header;
    // VerifySignatureTimestamp passes the same bytes.
    const std::vector<uint8_t> value(signature->data, signature->data + signature->length);
    return AddTimestampAttribute(si, NID_id_smime_aa_timeStampToken, value, service, proxy);
}

bool VerifySignatureTimestamp(CMS_SignerInfo* si, STACK_OF(X509) * roots, STACK_OF(X509) * intermediates,
                              time_t& stamped) {
    const ASN1_OCTET_STRING* signature = CMS_SignerInfo_get0_signature(si);
    if (!signature) return false;
    const bool ok = VerifyToken(UnsignedAttribute(si, NID_id_smime_aa_timeStampToken), signature->data,
                                static_cast<size_t>(signature->length), roots, intermediates, stamped);
    // A missing or failing token is an ordinary outcome told by the result, so its OpenSSL errors
    // are not left in the queue.
    ERR_clear_error();
    return ok;
}

bool AddLongValues(CMS_ContentInfo* cms, CMS_SignerInfo* si, X509* signer, const ServiceConnection& service,
                   const ServiceConnection* proxy) {
    LongValues values;
    // Chain and CRLs are gathered before the signer info is touched, so a missing one leaves the
    // message as it was.
    if (!CollectLongValues(cms, signer, values)) return false;
    const std::pair<int, const Bytes*> attributes[] = {
        {NID_id_smime_aa_ets_CertificateRefs, &values.certificateRefs},
        {NID_id_smime_aa_ets_RevocationRefs, &values.revocationRefs},
        {NID_id_smime_aa_ets_certValues, &values.certificateValues},
        {NID_id_smime_aa_ets_revocationValues, &values.revocationValues},
    };
    // OpenSSL copies each value, so values may go on return.
    for (const auto& [nid, der] : attributes)
        if (!CMS_unsigned_add1_attr_by_NID(si, nid, V_ASN1_SEQUENCE, der->data(), static_cast<int>(der->size()))) {
            SetCryptoErrorFromOpenSsl(platform::kCryptBadData);
            return false;
        }
    // Has to follow the loop above: the covered bytes are read back from the signer info and
    // include the two reference attributes just added.
    Bytes covered;
    if (!CTimestampData(si, covered)) {
        SetCryptoError(platform::kCryptBadData, "");
        return false;
    }
    return AddTimestampAttribute(si, NID_id_smime_aa_ets_escTimeStamp, covered, service, proxy);
}

uint32_t VerifyLongValues(CMS_SignerInfo* si, STACK_OF(X509) * roots, STACK_OF(X509) * intermediates) {
    LongValues found;
    if (!AttributeValue(si, NID_id_smime_aa_ets_CertificateRefs, found.certificateRefs) ||
        !AttributeValue(si, NID_id_smime_aa_ets_RevocationRefs, found.revocationRefs) ||
        !AttributeValue(si, NID_id_smime_aa_ets_certValues, found.certificateValues) ||
        !AttributeValue(si, NID_id_smime_aa_ets_revocationValues, found.revocationValues))
        return kVerifyBadReferences;
    // The values decode as certificates and CRLs, and the references are those of the values.
    const uint8_t* content = nullptr;
    // content and length serve twice, first for the certificates and then for the CRL list, which
    // works because Elements has already copied the certificates out.
    size_t length = 0;
    std::vector<Bytes> certificates, crls;
    const uint8_t* inner = nullptr;
    size_t innerLength = 0;
    const uint8_t* list = nullptr;
    size_t listLength = 0;
    const bool decoded =
        Inside(found.certificateValues.data(), found.certificateValues.size(), 0x30, content, length) &&
        Elements(content, length, DecodesCertificate, certificates) && !certificates.empty() &&
        Inside(found.revocationValues.data(), found.revocationValues.size(), 0x30, inner, innerLength) &&
        Inside(inner, innerLength, 0xA0, list, listLength) && Inside(list, listLength, 0x30, content, length) &&
        Elements(content, length, DecodesCrl, crls);
    ERR_clear_error();
    if (!decoded) return kVerifyBadReferences;
    // The first certificate is taken as the signer, as on signing, and gets no reference. The
    // comparison is exact, so references in another order, with another hash or with the optional
    // issuer and serial number count as a mismatch.
    const LongValues expected = EncodeLongValues(certificates, crls);
    if (expected.certificateRefs != found.certificateRefs || expected.revocationRefs != found.revocationRefs ||
        expected.certificateValues != found.certificateValues || expected.revocationValues != found.revocationValues)
        return kVerifyReferencesMismatch;
    Bytes covered;
    // VerifyToken needs a place for the time, but this time is not reported; the result is the
    // status alone.
    time_t stamped = 0;
    if (!CTimestampData(si, covered) || !VerifyToken(UnsignedAttribute(si, NID_id_smime_aa_ets_escTimeStamp),
                                                     covered.data(), covered.size(), roots, intermediates, stamped)) {
        ERR_clear_error();
        return kVerifyNoTimestamp;
    }
    return kVerifyGood;
}

}  // namespace kiv::cades
