/*
 * Decodes a DER certificate with OpenSSL and copies what it holds into a result object.
 * ReadCertificateInfo parses and checks the bytes, then fills names, serial number, thumbprint,
 * dates, key and chain in turn, so a failure midway leaves the earlier fields set. Name reading
 * goes through ReadCertificateName, which takes either the whole name from X500NameText or one
 * attribute by OID. Helpers report failure by recording an error in the platform crypto layer and
 * throwing adt::Exception, which ReadCertificateInfo turns into the caller's error.
 * GetStoreCertificates is separate and only copies a store's raw certificates into a list.
 */
#include "kivnet/crypto/CertificateReader.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <array>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/host/DateTime.h"
#include "kivnet/adt/core/ErrorTexts.h"
#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/crypto/CryptContexts.h"
#include "kivnet/requests/Error.h"
#include "platform/crypto/CryptoPlatform.h"

namespace kivnet {
namespace {

struct X509Free {
    void operator()(X509* p) const noexcept { X509_free(p); }
};
using X509Holder = std::unique_ptr<X509, X509Free>;

// The key names of the X.500 text; other attributes are named "OID." and their OID.
struct KeyName {
    int nid;
    const char* name;
};
constexpr KeyName kKeyNames[] = {
    {NID_commonName, "CN"},
    {NID_localityName, "L"},
    {NID_organizationName, "O"},
    {NID_organizationalUnitName, "OU"},
    {NID_pkcs9_emailAddress, "E"},
    {NID_countryName, "C"},
    {NID_stateOrProvinceName, "S"},
    {NID_streetAddress, "STREET"},
    {NID_title, "T"},
    {NID_givenName, "G"},
    {NID_initials, "I"},
    {NID_surname, "SN"},
    {NID_domainComponent, "DC"},
    {NID_serialNumber, "SERIALNUMBER"},
};

// Flag 1 asks OBJ_obj2txt for the dotted form even when OpenSSL knows a name. The result is the
// full length needed, so 128 or more means the buffer holds a cut text; nothing is appended then,
// rather than a wrong OID.
void AppendOid(adt::StringBuilder& text, const ASN1_OBJECT* obj) {
    char oid[128];
    const int n = OBJ_obj2txt(oid, sizeof oid, obj, 1);
    if (n > 0 && n < static_cast<int>(sizeof oid)) text.Append(oid);
}

// The value as UTF-8; false when it does not convert.
bool ValueText(const ASN1_STRING* value, adt::String& out) {
    // OpenSSL allocates the buffer on success, so it is freed here after the copy. The length is
    // passed on explicitly, and an empty value gives n = 0 and still counts as converted.
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, value);
    if (n < 0) return false;
    out.Assign(reinterpret_cast<const char*>(utf8), static_cast<uint32_t>(n));
    OPENSSL_free(utf8);
    return true;
}

bool NeedsQuotes(const adt::String& value) {
    const std::string_view v = value.View();
    // Must come first: front() and back() are undefined on an empty view. An empty value is
    // therefore written bare, as in "CN=".
    if (v.empty()) return false;
    if (v.front() == ' ' || v.back() == ' ') return true;
    return v.find_first_of(",+=\"\n<>#;") != std::string_view::npos;
}

// Callers record the crypto layer's error just before this call, because the message is built
// around the last error code. A null oid leaves out the part in parentheses.
[[noreturn]] void ThrowNameFailure(bool issuer, const char* oid) {
    adt::String text;
    adt::AppendLastErrorCode(text, "Ошибка при вызове CertGetNameString");
    adt::StringBuilder message;
    message.Append(text).Append(": получение свойства сертификата ").Append(issuer ? "issuer" : "subject");
    if (oid) message.Append(" (").Append(oid).Append(")");
    throw adt::Exception(message.c_str());
}

// The objects of the name parts' OIDs, parsed once for the process (null for part 0).
const ASN1_OBJECT* NamePartObject(int part) {
    static const std::array<ASN1_OBJECT*, kNamePartCount> objects = [] {
        // Runs once, under the thread-safe initialisation of a local static. The objects are never
        // freed, since callers keep using them for the life of the process. An OID that does not
        // parse leaves a null, which ReadCertificateName reports; the OpenSSL queue is cleared so
        // that this does not surface in a later, unrelated error.
        std::array<ASN1_OBJECT*, kNamePartCount> list{};
        for (int i = 1; i < kNamePartCount; ++i) list[i] = OBJ_txt2obj(kNamePartOids[i], 1);
        ERR_clear_error();
        return list;
    }();
    return objects[part];
}

void ReadCertificateName(X509* cert, bool issuer, int part, adt::String& out) {
    const char* oid = kNamePartOids[part];
    X509_NAME* name = issuer ? X509_get_issuer_name(cert) : X509_get_subject_name(cert);
    if (!oid) {
        out = X500NameText(name);
        return;
    }
    const ASN1_OBJECT* obj = NamePartObject(part);
    if (!obj) {
        kiv::platform::SetCryptoError(kiv::platform::kCryptBadData, "");
        ThrowNameFailure(issuer, oid);
    }
    // The search starts before the first entry (-1), so when an attribute occurs twice the first
    // in encoded order wins. An absent attribute is no error: out keeps what it held.
    const int index = X509_NAME_get_index_by_OBJ(name, obj, -1);
    if (index < 0) return;
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    if (!ValueText(value, out)) {
        kiv::platform::SetCryptoErrorFromOpenSsl(kiv::platform::kCryptBadAsn1);
        ThrowNameFailure(issuer, oid);
    }
}

void ReadCertificateNames(X509* cert, bool issuer, CertificateNames& names) {
    for (int i = 0; i < kNamePartCount; ++i) ReadCertificateName(cert, issuer, i, names.parts[i]);
}

// A time that is absent, unreadable or not convertible gives 0, so 0 means "no date" to readers of
// the info. timegm takes the fields as UTC, which is what certificate times are in; mktime would
// shift them by the local zone.
double ToDate(const ASN1_TIME* time) {
    struct tm tm {};
    if (!time || ASN1_TIME_to_tm(time, &tm) != 1) return 0;
    timespec ts{timegm(&tm), 0};
    double date = 0;
    return adt::TryFileTimeToDateTime(ts, date) ? date : 0;
}

void AppendDer(HeapList<Bytes>& list, X509* cert) {
    // With a null pointer i2d_X509 allocates the output, which is freed after the copy. A
    // certificate that cannot be encoded is left out and the chain goes on without it.
    unsigned char* der = nullptr;
    const int n = i2d_X509(cert, &der);
    if (n <= 0) return;
    list.emplace_back(der, der + n);
    OPENSSL_free(der);
}

// Builds the chain from the certificates of "CA", "MY" and "ROOT", whatever their trust.
bool BuildChain(X509* cert, HeapList<Bytes>& chain, int32_t providerType, const char* provider) {
    X509_STORE* store = X509_STORE_new();
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    bool built = false;
    if (store && ctx) {
        for (const char* name : {"CA", "MY", "ROOT"}) {
            CertificateStoreContext stores(providerType, provider, name);
            for (const kiv::platform::DerBytes& der : stores.Certificates()) {
                const unsigned char* p = der.data();
                // d2i_X509 moves p forward, hence the local copy of the data pointer. The store
                // takes its own reference in X509_STORE_add_cert, so the one from d2i_X509 is
                // released at once. Entries that do not parse are passed over.
                if (X509* c = d2i_X509(nullptr, &p, static_cast<long>(der.size()))) {
                    X509_STORE_add_cert(store, c);
                    X509_free(c);
                }
            }
        }
        // Answering 1 for each problem lets OpenSSL carry on building, and with the time check off
        // an expired issuer still finds its place. The result of X509_verify_cert is ignored for
        // the same reason: the chain found says nothing about trust.
        X509_STORE_set_verify_cb(store, [](int, X509_STORE_CTX*) { return 1; });
        X509_STORE_set_flags(store, X509_V_FLAG_NO_CHECK_TIME);
        if (X509_STORE_CTX_init(ctx, store, cert, nullptr) == 1) {
            X509_verify_cert(ctx);
            if (STACK_OF(X509)* found = X509_STORE_CTX_get0_chain(ctx); found && sk_X509_num(found) > 0) {
                chain.clear();
                // OpenSSL lists the chain from the certificate itself upwards; walking it
                // backwards stores the topmost issuer first. Found as leaf, intermediate, root, it
                // becomes root, intermediate, leaf.
                for (int i = sk_X509_num(found) - 1; i >= 0; --i) AppendDer(chain, sk_X509_value(found, i));
                built = true;
            }
        }
    }
    // Has to precede ERR_clear_error, as it takes its detail from the OpenSSL queue. The context
    // is freed before the store it refers to; both free functions accept null, which covers a
    // failed allocation above.
    if (!built) kiv::platform::SetCryptoErrorFromOpenSsl(kiv::platform::kCryptNotFound);
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    ERR_clear_error();
    return built;
}

}  // namespace

adt::String X500NameText(const X509_NAME* name) {
    adt::StringBuilder text;
    int lastSet = -1;
    const int count = X509_NAME_entry_count(name);
    for (int i = 0; i < count; ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const int set = X509_NAME_ENTRY_set(entry);
        // Attributes of one relative name share a set number. Sets 0, 1, 1 with O=A, OU=B, CN=C
        // give "O=A, OU=B + CN=C".
        if (i > 0) text.Append(set == lastSet ? " + " : ", ");
        lastSet = set;
        const ASN1_OBJECT* obj = X509_NAME_ENTRY_get_object(entry);
        const int nid = OBJ_obj2nid(obj);
        const char* key = nullptr;
        for (const KeyName& k : kKeyNames)
            if (k.nid == nid) key = k.name;
        if (key) {
            text.Append(key);
        } else {
            text.Append("OID.");
            AppendOid(text, obj);
        }
        text.AppendChar('=');
        adt::String value;
        if (!ValueText(X509_NAME_ENTRY_get_data(entry), value)) continue;
        if (!NeedsQuotes(value)) {
            text.Append(value);
            continue;
        }
        text.AppendChar('"');
        for (char c : value.View()) {
            // A quote inside a quoted value is doubled: A "B" is written as "A ""B""".
            if (c == '"') text.AppendChar('"');
            text.AppendChar(c);
        }
        text.AppendChar('"');
    }
    adt::String out;
    out.AssignBuilder(text);
    return out;
}

adt::String SerialNumberText(const uint8_t* content, size_t size) {
    // The byte formatter reads numbers stored least significant byte first.
    Bytes reversed(content, content + size);
    // Content bytes 00 8F become 8F 00 here, and the formatter, reading from the far end, prints
    // "0x008f".
    for (size_t i = 0; i < size / 2; ++i) std::swap(reversed[i], reversed[size - 1 - i]);
    adt::String out;
    adt::FormatHexBytes(out, reversed.data(), reversed.size());
    return out;
}

bool ReadCertificateInfo(const uint8_t* data, size_t size, CryptoCertificateInfo& info, kiv::IError** error) {
    X509Holder cert;
    if (data && size > 0 && size <= static_cast<size_t>(LONG_MAX)) {
        const unsigned char* p = data;
        cert.reset(d2i_X509(nullptr, &p, static_cast<long>(size)));
        // d2i_X509 stops at the end of the certificate, so p shows whether bytes follow it. A
        // 900-byte certificate passed with size 901 leaves p one short of the end and is refused
        // like unreadable data.
        if (cert && p != data + size) cert.reset();
    }
    ERR_clear_error();
    try {
        if (!cert) throw adt::Exception("Не инициализирован контекст сертификата");
        info.encoded.assign(data, data + size);
        ReadCertificateNames(cert.get(), false, info.subject);
        ReadCertificateNames(cert.get(), true, info.issuer);

        const ASN1_INTEGER* serial = X509_get0_serialNumber(cert.get());
        unsigned char* der = nullptr;
        const int n = i2d_ASN1_INTEGER(serial, &der);
        if (n > 0) {
            const unsigned char* p = der;
            long length = 0;
            int tag = 0, cls = 0;
            // The integer is encoded again only to get at its content bytes: ASN1_get_object steps
            // p over tag and length, and bit 0x80 of its result marks a bad header. For 02 02 00
            // 8F, p ends at 00 8F with length 2. Otherwise the serial number stays unset without
            // an error.
            if (!(ASN1_get_object(&p, &length, &tag, &cls, n) & 0x80) && length > 0)
                info.serialNumber = SerialNumberText(p, static_cast<size_t>(length));
            OPENSSL_free(der);
        }

        unsigned char sha1[EVP_MAX_MD_SIZE];
        unsigned int sha1Length = 0;
        if (X509_digest(cert.get(), EVP_sha1(), sha1, &sha1Length) != 1) {
            kiv::platform::SetCryptoErrorFromOpenSsl(kiv::platform::kCryptBadData);
            adt::String text;
            adt::AppendLastErrorCode(text, "Ошибка получения значения SHA-1");
            throw adt::Exception(text.c_str());
        }
        info.thumbprint.assign(sha1, sha1 + sha1Length);

        info.notBefore = ToDate(X509_get0_notBefore(cert.get()));
        info.notAfter = ToDate(X509_get0_notAfter(cert.get()));

        const ASN1_OBJECT* keyOid = nullptr;
        const unsigned char* keyBits = nullptr;
        int keyLength = 0;
        // The OID and key bits returned here still belong to the certificate, so both are copied
        // into info before cert goes away.
        if (X509_PUBKEY_get0_param(const_cast<ASN1_OBJECT**>(&keyOid), &keyBits, &keyLength, nullptr,
                                   X509_get_X509_PUBKEY(cert.get())) == 1) {
            adt::StringBuilder oid;
            AppendOid(oid, keyOid);
            info.publicKeyOid = oid.c_str();
            if (keyBits && keyLength > 0) info.publicKey.assign(keyBits, keyBits + keyLength);
        }

        if (!BuildChain(cert.get(), info.chain, info.ProviderType(), info.ProviderName().c_str())) {
            adt::String line;
            adt::AppendLastErrorCode(line, "Ошибка получения цепочки сертификатов");
            adt::LogWrite(adt::kLogError, line.View());
        }
        ERR_clear_error();
        return true;
    } catch (const adt::Exception& e) {
        ERR_clear_error();
        SetErrorFromException(error, e);
        return false;
    }
}

CryptoCertificateList* GetStoreCertificates(int32_t providerType, const char* provider, const char* storeName) {
    CertificateStoreContext store(providerType, provider, storeName);
    // The list is returned as a raw pointer, and the caller has to hand it on or Release it. The
    // bytes are copied because the store context ends with this function.
    CryptoCertificateList* list = NewResult<CryptoCertificateList>(providerType, adt::String(provider));
    for (const kiv::platform::DerBytes& der : store.Certificates())
        list->certificates.emplace_back(der.begin(), der.end());
    return list;
}

}  // namespace kivnet
