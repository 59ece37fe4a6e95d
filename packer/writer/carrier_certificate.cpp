#include "packer/writer/carrier_certificate.h"

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>

namespace {

struct OpenSslFree {
  void operator()(X509* p) const { X509_free(p); }
  void operator()(ASN1_OBJECT* p) const { ASN1_OBJECT_free(p); }
  void operator()(ASN1_OCTET_STRING* p) const { ASN1_OCTET_STRING_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
template <typename T>
using OsslPtr = std::unique_ptr<T, OpenSslFree>;

// The key that signs the carrier certificates. Nothing ever validates
// these certificates (the records in their extensions carry their own
// signatures), so the key is fixed and public: the same payload then makes
// the same certificate on every system and in every run, and no placement
// waits for a key to be generated. RSA because every decoder we target (and
// the launcher's trimmed libcrypto) has it.
const char kCarrierKeyPem[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIIEvgIBADANBgkqhkiG9w0BAQEFAASCBKgwggSkAgEAAoIBAQC2b1WiFgt/wyIh\n"
    "Izni2GXTjKdZJi5stzRrMmzt1ue9zyJZgiHzhN9Uc7Q27z7JBnf1DQ4Il/mBFFU1\n"
    "8EewGDBZufw+f6Rr0Fv5hgDU8SR+buLY6eIa/O+WFNVcCDTBrd5YIdWmDRSG/Q5b\n"
    "9VJQ090UqYEmpIEQ3tEswGJynkOG+6UQ9ihEVp8XvvUg+18ZhbDCPgcn/qZbB6IE\n"
    "zAbVNZ4krp2CD2HZIm+bzyBPUn7aBWfEWOcv2w5nJpH0qtdITIN0UefdD2Sp3ifQ\n"
    "HJkPj40aFdPzhPW7QgsORsrzNFOqcGULr1d7QOde7iqMbP+w6K1jQNOXrgavd7i+\n"
    "pV1UG8jZAgMBAAECggEAJ7y6d1K78HlNftBQdIPUMi8p6HYzmISTS2IxbeDom2R5\n"
    "w+tff86KYrfNIkYcc+cPy/Wq/94yf5YxNU2AH/A03+Zt9iMRalZ5IjG5Dqjz3QJE\n"
    "MSFImb5MZXFmQ+SZsTIxAxtjkQa6WOjX7tnRsz9ioXSGaCde4ZDXGRtSlkq4xLa+\n"
    "eEsGQ5esv+QPg3/DZWrQM++tw2ubNdCOgSqob3kq8m0qSZrI5ZSzcd5ihRB22N6y\n"
    "lUK778dMSWsKk9BKSCon11cAIgTRa52X/C5Ya46ukR/IWZDWpUK7+9OhpUiSKKcP\n"
    "UBHs43qiobAODd4gxz06MtzS7qaF+R/+D4ZLDLLNcQKBgQD2gq+ZW8pxcOZDH+FX\n"
    "BuHciicTqDp/ew57zn/O0aS7U5ayUyRBEx0a2ITy/njVSfHrEz5RD8nSIY1VWFqC\n"
    "BMv54/DT0PWKStlQ2d3GGc26LevXgln4he5NXGktdWfduwkNYB5Z+tolMdTFkXKh\n"
    "LY4L2zaP6BEvp1ZXG8ES0XzOXQKBgQC9dTIfPmDPId+TE7YuEg/04WIv+AoLjgDt\n"
    "OXyqCE640uuulxxK5IPQtWmNt850ngTBbnUcZtiwqkDOl2ubriBlYiG2AQBFpCuH\n"
    "gLi5kWZTQfy7RAIUQEJ8EPSrTTsjVGakyBy14tQmizzMug4+7Ptg6mMAtsciQD6p\n"
    "07xzWEhkrQKBgQD1jxFlb26mupRl4WgTzSNJEcYDat17CBZRdk8SsvuqL4Y6dV/0\n"
    "AxpHF9C4To4HyfVW+oBlN5kP3aRwk+b1Bdo7P7kzB0DRVeZNB/pH0ISDJiN9Nrhx\n"
    "PNk57whG5GFnG13VGR6i+6Q60PznIhBSRpLtdJ1RlRcppUP42gjmug/dcQKBgQCi\n"
    "qZibEqdzr5WRZX8pFwD0Mv5mSQP237kT9COAqRlNvmnzwHHeK0yxSNCTiJiNr45N\n"
    "tVR/Sh4JsGNr/L27MElIQnTHGxzsrgNhl7cCPEAqg6FF9yIB2Ro8AyLOYMTBlJl8\n"
    "KQPddh7H6QwOij/o7vb1Qsg1uLhIQ/iJPu2x6r5dEQKBgGCle6Jc4G5BqdnCz54G\n"
    "UGdlUcYytz+i1lSEEpVOvjTjZNqm4wTEA7i//gOANLwmvJfMVqQ4Q+0hJaMXZZe4\n"
    "Euvq9nCVYVOajDG+b3//3Y2Wf4vk5sNVx92GMwrcY6OHq4B+XdTWGsa7J7LOJ7AC\n"
    "/4TZ9WkwMRSJtSqW84S/raDg\n"
    "-----END PRIVATE KEY-----\n";

EVP_PKEY* CarrierKey() {
  static EVP_PKEY* const key = [] {
    BIO* pem = BIO_new_mem_buf(kCarrierKeyPem, -1);
    EVP_PKEY* loaded = pem != nullptr ? PEM_read_bio_PrivateKey(pem, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(pem);
    return loaded;
  }();
  return key;
}

// The certificate's validity, fixed for the same reason as its key, as
// UTCTime text (no time_t, which is 32 bits on some targets).
constexpr char kValidFrom[] = "200101000000Z";   // 2020-01-01 00:00:00 UTC
constexpr char kValidUntil[] = "491231235959Z";  // 2049-12-31 23:59:59 UTC

// A positive serial number of 63 bits taken from a SHA-256 digest of the
// extensions, so that certificates carrying different payloads differ.
bool SerialOf(const std::vector<ExtensionSpec>& extensions, uint64_t* serial) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  bool ok = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
  for (const ExtensionSpec& extension : extensions) {
    const uint8_t critical = extension.critical ? 1 : 0;
    ok = ok && EVP_DigestUpdate(context, extension.oid.c_str(), extension.oid.size() + 1) == 1 &&
         EVP_DigestUpdate(context, &critical, 1) == 1 &&
         EVP_DigestUpdate(context, extension.value.data(), extension.value.size()) == 1;
  }
  uint8_t digest[EVP_MAX_MD_SIZE];
  ok = ok && EVP_DigestFinal_ex(context, digest, nullptr) == 1;
  EVP_MD_CTX_free(context);
  *serial = 0;
  for (int i = 0; ok && i < 8; ++i) *serial = *serial << 8 | digest[i];
  *serial = (*serial & 0x7FFFFFFFFFFFFFFFull) | 1;  // positive and never 0
  return ok;
}

}  // namespace

X509* MakeCarrierCertificate(const std::vector<ExtensionSpec>& extensions, std::string* error) {
  EVP_PKEY* key = CarrierKey();
  OsslPtr<X509> cert(X509_new());
  uint64_t serial = 0;
  if (!key || !cert || !SerialOf(extensions, &serial)) {
    *error = "cannot make a key for the payload certificate";
    return nullptr;
  }
  bool ok = X509_set_version(cert.get(), 2) && ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), serial) &&
            ASN1_TIME_set_string(X509_getm_notBefore(cert.get()), kValidFrom) &&
            ASN1_TIME_set_string(X509_getm_notAfter(cert.get()), kValidUntil) && X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  ok = ok && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                        reinterpret_cast<const unsigned char*>("msilaunch payload"), -1, -1, 0) &&
       X509_set_issuer_name(cert.get(), name);
  for (const ExtensionSpec& wanted : extensions) {
    if (!ok) break;
    OsslPtr<ASN1_OBJECT> oid(OBJ_txt2obj(wanted.oid.c_str(), 1));
    OsslPtr<ASN1_OCTET_STRING> value(ASN1_OCTET_STRING_new());
    if (!oid || !value) {
      *error = "not a dotted-decimal OID: " + wanted.oid;
      return nullptr;
    }
    if (wanted.value.size() > INT32_MAX ||
        !ASN1_OCTET_STRING_set(value.get(), wanted.value.data(), static_cast<int>(wanted.value.size()))) {
      *error = "extension value too large";
      return nullptr;
    }
    OsslPtr<X509_EXTENSION> extension(
        X509_EXTENSION_create_by_OBJ(nullptr, oid.get(), wanted.critical ? 1 : 0, value.get()));
    ok = extension && X509_add_ext(cert.get(), extension.get(), -1);
  }
  ok = ok && X509_sign(cert.get(), key, EVP_sha256()) > 0;
  if (!ok) {
    if (error->empty()) *error = "cannot build the payload certificate";
    return nullptr;
  }
  return cert.release();
}

