#include "support/TestCertificates.h"

#include <QProcess>

#include <stdexcept>

const TestCertificates& TestCertificates::get() {
    static const TestCertificates certificates;
    return certificates;
}

TestCertificates::TestCertificates() {
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder for the test certificates");
    const Identity authority = make(QStringLiteral("ca"), QStringLiteral("salesstats test authority"),
                                    {QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                     QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                                    false);
    authority_ = authority.certificate;
    authorityKey_ = authority.key;
    const QStringList server = {QStringLiteral("basicConstraints=critical,CA:FALSE"),
                                QStringLiteral("keyUsage=critical,digitalSignature"),
                                QStringLiteral("extendedKeyUsage=serverAuth")};
    localhost_ = make(QStringLiteral("localhost"), QStringLiteral("localhost"),
                      server + QStringList{QStringLiteral("subjectAltName=DNS:localhost")}, true);
    otherName_ = make(QStringLiteral("other-name"), QStringLiteral("other.invalid"),
                      server + QStringList{QStringLiteral("subjectAltName=DNS:other.invalid")}, true);
    selfSigned_ = make(QStringLiteral("self-signed"), QStringLiteral("localhost"),
                       server + QStringList{QStringLiteral("subjectAltName=DNS:localhost")}, false);
}

TestCertificates::Identity TestCertificates::make(const QString& name, const QString& hostName,
                                                  const QStringList& extensions,
                                                  bool signedByAuthority) const {
    const Identity made{dir_.filePath(name + QStringLiteral(".pem")),
                        dir_.filePath(name + QStringLiteral(".key"))};
    // No configuration file: only the extensions given here go into the certificate.
    QStringList arguments = {QStringLiteral("req"),
                             QStringLiteral("-config"),
                             QStringLiteral("/dev/null"),
                             QStringLiteral("-x509"),
                             QStringLiteral("-newkey"),
                             QStringLiteral("ec"),
                             QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"),
                             QStringLiteral("-noenc"),
                             QStringLiteral("-days"),
                             QStringLiteral("30"),
                             QStringLiteral("-subj"),
                             QStringLiteral("/CN=") + hostName,
                             QStringLiteral("-keyout"),
                             made.key,
                             QStringLiteral("-out"),
                             made.certificate};
    if (signedByAuthority)
        arguments << QStringLiteral("-CA") << authority_ << QStringLiteral("-CAkey") << authorityKey_;
    for (const QString& extension : extensions) arguments << QStringLiteral("-addext") << extension;

    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        throw std::runtime_error("openssl cannot make the test certificate " + name.toStdString() + ": " +
                                 openssl.errorString().toStdString() + "\n" +
                                 openssl.readAll().toStdString());
    }
    return made;
}
