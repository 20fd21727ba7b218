#pragma once

#include "settings/DeploymentSettings.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

// An installation on the test databases of `dbs`: the embedded engine on their folder, the system
// catalog "system", and the login settings file in its "windows" folder naming `companyCode`.
inline void writeLoginSettings(const TestDatabases& dbs, const QByteArray& companyCode) {
    QDir(dbs.folder()).mkpath(QStringLiteral("windows"));
    QFile file(QDir(dbs.folder()).filePath(QStringLiteral("windows/Lonin.Ini")));
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the login settings");
    file.write("[LOGIN_DS]\nUSER=T1\nMB001=" + companyCode + "\nMB002=\n");
}

inline settings::DeploymentSettings embeddedDeployment(const TestDatabases& dbs) {
    settings::DeploymentSettings s;
    s.engine.engine = platform::Engine::Embedded;
    s.serverAddress = dbs.folder();
    s.alternateServer = dbs.folder();
    s.systemCatalog = QStringLiteral("system");
    s.windowsDirectory = QDir(dbs.folder()).filePath(QStringLiteral("windows"));
    return s;
}
