#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Certificates for the TLS tests, made with the openssl command once per test program, the first
// time one is asked for, in a temporary folder removed when the program ends: an authority, two
// server certificates it signs (for localhost and for another name) and a self-signed one for
// localhost. Keys are EC P-256, in unencrypted PEM files.
//
//   const TestCertificates& certificates = TestCertificates::get();
//   server.setEncryption(TdsServer::Encryption::Full, certificates.localhost().certificate,
//                        certificates.localhost().key);
//   ... "ca file = " + certificates.authority() in the client's freetds.conf ...
class TestCertificates {
  public:
    struct Identity {
        QString certificate;  // PEM file
        QString key;          // PEM file
    };

    // Throws std::runtime_error when openssl cannot make them.
    static const TestCertificates& get();

    // The authority's certificate (ca.pem), to trust.
    const QString& authority() const { return authority_; }
    // Signed by the authority, for DNS:localhost.
    const Identity& localhost() const { return localhost_; }
    // Signed by the authority, for DNS:other.invalid only.
    const Identity& otherName() const { return otherName_; }
    // Signed by itself, for DNS:localhost.
    const Identity& selfSigned() const { return selfSigned_; }

  private:
    TestCertificates();
    // A key and a certificate for `hostName`, signed by the authority or, before there is one,
    // by itself; `extensions` are openssl's -addext values.
    Identity make(const QString& name, const QString& hostName, const QStringList& extensions,
                  bool signedByAuthority) const;

    QTemporaryDir dir_;
    QString authority_;
    QString authorityKey_;
    Identity localhost_;
    Identity otherName_;
    Identity selfSigned_;
};
