/*
 * Decodes a DER CMS message with OpenSSL and copies its content, certificates and signers into a
 * signature info. The work runs in stages that share one error text: a stage starts only while
 * that text is empty, so the first failure skips the later ones and what was copied before stays.
 * Signers come last, because a signer without a certificate among its unsigned attributes is
 * looked up by serial number among the certificates gathered earlier. The info holds its own
 * bytes, so the decoded message can be freed before the return.
 */
#include "kivnet/crypto/SignatureReader.h"

#include <openssl/asn1.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <climits>
#include <ctime>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/host/DateTime.h"
#include "kivnet/adt/core/ErrorTexts.h"
#include "kivnet/crypto/CertificateReader.h"
#include "kivnet/requests/Error.h"
#include "platform/crypto/CryptoPlatform.h"

namespace kivnet {
namespace {

// OIDs are compared as dotted text, the form OidText gives.
constexpr const char* kSigningTimeOid = "1.2.840.113549.1.9.5";
constexpr const char* kCertificateValuesOid = "1.2.840.113549.1.9.16.2.23";

// The stage's text with the system error text appended.
void StageFailed(adt::String& errorText, const char* text) { adt::SystemErrorText(errorText, text); }

// OBJ_obj2txt returns the length the whole text needs even when the buffer cut it short. A result
// of 128 or more therefore means a truncated OID, which is given as empty instead of as a wrong
// number.
adt::String OidText(const ASN1_OBJECT* obj) {
    char oid[128];
    const int n = OBJ_obj2txt(oid, sizeof oid, obj, 1);
    return n > 0 && n < static_cast<int>(sizeof oid) ? adt::String(oid) : adt::String();
}

// The content bytes of a DER integer, a leading 00 kept.
adt::String SerialOf(const ASN1_INTEGER* serial) {
    // A signer named by its key identifier has no serial. It gets the text made of no bytes, the
    // same as after a failed encoding.
    if (!serial) return SerialNumberText(nullptr, 0);
    unsigned char* der = nullptr;
    const int n = i2d_ASN1_INTEGER(serial, &der);
    adt::String text = SerialNumberText(nullptr, 0);
    if (n > 0) {
        const unsigned char* p = der;
        long length = 0;
        int tag = 0, cls = 0;
        // Moves p past the tag and length octets, while der keeps the start for the freeing. For
        // 02 02 00 8F it leaves p at 00 8F with length 2. Bit 0x80 of the result marks a malformed
        // header.
        if (!(ASN1_get_object(&p, &length, &tag, &cls, n) & 0x80))
            text = SerialNumberText(p, static_cast<size_t>(length));
        OPENSSL_free(der);
    }
    return text;
}

// Zero stands for no usable time: a missing value, another ASN.1 type, an unreadable text or a
// date the conversion refuses. The parsed fields are taken as UTC, hence timegm.
double SigningTimeOf(const ASN1_TYPE* value) {
    if (!value || (value->type != V_ASN1_UTCTIME && value->type != V_ASN1_GENERALIZEDTIME)) return 0;
    struct tm tm {};
    if (ASN1_TIME_to_tm(value->value.utctime, &tm) != 1) return 0;
    timespec ts{timegm(&tm), 0};
    double date = 0;
    return adt::TryFileTimeToDateTime(ts, date) ? date : 0;
}

// The attribute's OID and first value; signing time and certificate values go to the signer.
void ReadAttribute(X509_ATTRIBUTE* attribute, bool isSigned, CryptoSignerData& signer) {
    CryptoSignAttribute entry;
    entry.oid = OidText(X509_ATTRIBUTE_get0_object(attribute));
    // An attribute without values is still listed, with its OID and empty bytes.
    ASN1_TYPE* first = X509_ATTRIBUTE_count(attribute) > 0 ? X509_ATTRIBUTE_get0_type(attribute, 0) : nullptr;
    if (first) {
        unsigned char* der = nullptr;
        const int n = i2d_ASN1_TYPE(first, &der);
        if (n > 0) {
            entry.value.assign(der, der + n);
            OPENSSL_free(der);
        }
    }
    // Each of the two OIDs counts on one side only: the signing time when signed, the certificate
    // values when unsigned. On the other side the attribute is merely stored.
    if (isSigned && entry.oid.View() == kSigningTimeOid) {
        if (const double date = SigningTimeOf(first); date != 0) signer.signingTime = date;
    }
    // Must run before the push_back below, which moves the entry away. Empty bytes from here let
    // ReadSignatureInfo fall back to the serial number.
    if (!isSigned && entry.oid.View() == kCertificateValuesOid)
        signer.certificate = FirstCertificateOfValues(entry.value.data(), entry.value.size());
    (isSigned ? signer.signedAttributes : signer.unsignedAttributes).push_back(std::move(entry));
}

}  // namespace

Bytes FirstCertificateOfValues(const uint8_t* value, size_t size) {
    // ASN1_get_object takes the size as a long, so a larger value is refused before the cast.
    if (!value || size == 0 || size > static_cast<size_t>(LONG_MAX)) return {};
    const unsigned char* p = value;
    long length = 0;
    int tag = 0, cls = 0;
    const int ret = ASN1_get_object(&p, &length, &tag, &cls, static_cast<long>(size));
    // Bit 0x80 also covers a length that runs past the end of the value.
    if ((ret & 0x80) || !(ret & V_ASN1_CONSTRUCTED) || tag != V_ASN1_SEQUENCE || cls != V_ASN1_UNIVERSAL) {
        ERR_clear_error();
        return {};
    }
    const unsigned char* start = p;
    // d2i_X509 moves p behind the certificate it decoded, so start to p is exactly that
    // certificate's DER. The object itself serves only to find this end.
    X509* cert = d2i_X509(nullptr, &p, length);
    ERR_clear_error();
    if (!cert) return {};
    X509_free(cert);
    return Bytes(start, p);
}

bool ReadSignatureInfo(CryptoSignatureInfo& info, const void* data, int32_t size, kiv::IError** error) {
    adt::String errorText;
    kiv::platform::ClearCryptoError();
    CMS_ContentInfo* cms = nullptr;
    // Size 0 passes this check and fails in the next stage, where nothing is decoded and cms stays
    // null.
    if (size < 0 || (!data && size > 0)) {
        kiv::platform::SetCryptoError(EINVAL, "");
        StageFailed(errorText, "Ошибка декодирования CMS:");
    }
    if (errorText.IsEmpty()) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        if (size > 0) cms = d2i_CMS_ContentInfo(nullptr, &p, size);
        if (!cms) {
            kiv::platform::SetCryptoErrorFromOpenSsl(kiv::platform::kCryptBadAsn1);
            StageFailed(errorText, "Ошибка декодирования контента CMS:");
        }
    }
    if (errorText.IsEmpty()) {
        // Detached signatures carry no content.
        ASN1_OCTET_STRING** content = CMS_get0_content(cms);
        if (content && *content) {
            const ASN1_OCTET_STRING* octets = *content;
            info.content.assign(ASN1_STRING_get0_data(octets),
                                ASN1_STRING_get0_data(octets) + ASN1_STRING_length(octets));
        }
    }
    if (errorText.IsEmpty()) {
        // The stack and its references belong to this function, hence the pop_free. A null stack
        // means no certificates and is no error.
        if (STACK_OF(X509)* certs = CMS_get1_certs(cms)) {
            for (int i = 0; i < sk_X509_num(certs); ++i) {
                unsigned char* der = nullptr;
                const int n = i2d_X509(sk_X509_value(certs, i), &der);
                if (n <= 0) {
                    kiv::platform::SetCryptoErrorFromOpenSsl(kiv::platform::kCryptBadAsn1);
                    StageFailed(errorText, "Ошибка получения контента сертификата:");
                    break;
                }
                info.certificates.emplace_back(der, der + n);
                OPENSSL_free(der);
            }
            sk_X509_pop_free(certs, X509_free);
        }
    }
    if (errorText.IsEmpty()) {
        // A message of a type other than signed data ends here with an error, after its content
        // and certificates were copied.
        STACK_OF(CMS_SignerInfo)* signers =
            OBJ_obj2nid(CMS_get0_type(cms)) == NID_pkcs7_signed ? CMS_get0_SignerInfos(cms) : nullptr;
        if (!signers) {
            kiv::platform::SetCryptoError(kiv::platform::kCryptBadData, "");
            StageFailed(errorText, "Ошибка получения кол-ва подписей в CMS:");
        }
        for (int i = 0; errorText.IsEmpty() && signers && i < sk_CMS_SignerInfo_num(signers); ++i) {
            CMS_SignerInfo* si = sk_CMS_SignerInfo_value(signers, i);
            info.signers.emplace_back();
            CryptoSignerData& signer = info.signers.back();
            ASN1_OCTET_STRING* keyId = nullptr;
            X509_NAME* issuer = nullptr;
            ASN1_INTEGER* serial = nullptr;
            // The three pointers belong to the signer and are not freed here. Either keyId or the
            // issuer and serial pair is set.
            CMS_SignerInfo_get0_signer_id(si, &keyId, &issuer, &serial);
            signer.serialNumber = SerialOf(serial);
            for (int a = 0; a < CMS_signed_get_attr_count(si); ++a)
                ReadAttribute(CMS_signed_get_attr(si, a), true, signer);
            for (int a = 0; a < CMS_unsigned_get_attr_count(si); ++a)
                ReadAttribute(CMS_unsigned_get_attr(si, a), false, signer);
            if (signer.certificate.empty()) {
                for (const Bytes& der : info.certificates) {
                    const unsigned char* p = der.data();
                    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
                    if (!cert) continue;
                    const bool same = SerialOf(X509_get0_serialNumber(cert)) == signer.serialNumber;
                    X509_free(cert);
                    if (same) {
                        signer.certificate = der;
                        break;
                    }
                }
            }
        }
    }
    // Signers and attributes point into cms, so it is freed only after the last of them was read.
    // Null is accepted.
    CMS_ContentInfo_free(cms);
    ERR_clear_error();
    if (errorText.IsEmpty()) return true;
    SetErrorFromException(error, adt::Exception(errorText.c_str()));
    return false;
}

}  // namespace kivnet
