#include "support/SmtpTestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

#include <stdexcept>

#ifndef SALESSTATS_SMTP_SERVER
#error "SALESSTATS_SMTP_SERVER must name tests/support/smtp_server.py"
#endif

SmtpTestServer::SmtpTestServer(const Options& options) {
    QStringList arguments{QStringLiteral(SALESSTATS_SMTP_SERVER), QStringLiteral("--out"), dir_.path()};
    if (options.identity)
        arguments << QStringLiteral("--cert") << options.identity->certificate << QStringLiteral("--key")
                  << options.identity->key;
    if (!options.user.isEmpty())
        arguments << QStringLiteral("--user") << options.user << QStringLiteral("--password") << options.password;
    if (!options.refuse.isEmpty()) arguments << QStringLiteral("--refuse") << options.refuse;
    // Debian's own Python, which holds python3-aiosmtpd.
    process_.start(QStringLiteral("/usr/bin/python3"), arguments);
    QElapsedTimer waited;
    waited.start();
    QByteArray line;
    while (!line.contains('\n') && waited.elapsed() < 20000 && process_.state() != QProcess::NotRunning) {
        process_.waitForReadyRead(500);
        line += process_.readAllStandardOutput();
    }
    if (!line.startsWith("PORT "))
        throw std::runtime_error("the mail server did not start: " + process_.readAllStandardError().toStdString());
    port_ = line.mid(5).trimmed().toInt();
}

SmtpTestServer::~SmtpTestServer() {
    process_.kill();
    process_.waitForFinished();
}

std::vector<QJsonObject> SmtpTestServer::messages() const {
    std::vector<QJsonObject> found;
    for (int n = 1;; ++n) {
        QFile file(QDir(dir_.path()).filePath(QStringLiteral("%1.json").arg(n)));
        if (!file.open(QIODevice::ReadOnly)) return found;
        found.push_back(QJsonDocument::fromJson(file.readAll()).object());
    }
}

QString SmtpTestServer::file(const QString& name) const {
    return QDir(dir_.path()).filePath(name);
}
