#pragma once
// A throwaway self-signed certificate for 127.0.0.1, made for one test: a
// TLS server that shows it is one the loader must refuse.

#include <openssl/evp.h>
#include <openssl/x509.h>

struct TSelfSignedCertificate {
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;

    TSelfSignedCertificate()
    {
        key = EVP_RSA_gen(2048);
        cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
    }
    ~TSelfSignedCertificate()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    TSelfSignedCertificate(const TSelfSignedCertificate &) = delete;
    TSelfSignedCertificate &operator=(const TSelfSignedCertificate &) = delete;
};
