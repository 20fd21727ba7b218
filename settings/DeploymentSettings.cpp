#include "settings/DeploymentSettings.h"

#include "base/Exception.h"
#include "base/UserFolders.h"
#include "db/Catalog.h"
#include "db/odbc/OdbcConnectionString.h"
#include "settings/IniFile.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>

#include <optional>
#include <utility>

namespace settings {
namespace {

constexpr const char* kSection = "Deployment";

}  // namespace

QString defaultWindowsDirectory() {
    return QStringLiteral("/etc/salesstats");
}

QString DeploymentSettings::missingFor(bool integratedLogin, bool systemCatalogNeeded) const {
    if (!fileProblem.isEmpty()) return fileProblem;
    QStringList missing;
    if (integratedLogin) {
        if (alternateServer.isEmpty()) missing << QStringLiteral("AlternateServer");
    } else {
        if (serverAddress.isEmpty()) missing << QStringLiteral("ServerAddress");
        if (sqlUser.isEmpty() && engine.engine == platform::Engine::SqlServer)
            missing << QStringLiteral("SqlUser");
        if (sqlPassword.isEmpty() && engine.engine == platform::Engine::SqlServer)
            missing << QStringLiteral("SqlPassword");
    }
    if (systemCatalogNeeded && systemCatalog.isEmpty()) missing << QStringLiteral("SystemCatalog");
    if (systemCatalogNeeded && !systemCatalog.isEmpty() && !platform::isCatalogName(systemCatalog)) {
        return QStringLiteral("The settings file %1 sets a SystemCatalog that is no database name")
            .arg(QDir::toNativeSeparators(filePath));
    }
    if (missing.isEmpty()) return {};
    return QStringLiteral("The settings file %1 does not set %2 in section [Deployment]")
        .arg(QDir::toNativeSeparators(filePath), missing.join(QStringLiteral(", ")));
}

namespace {

// A file that holds the password must be readable by its owner only, as libpq demands of its
// password file; otherwise the reason it is not used.
QString passwordFileProblem(const QString& filePath) {
    struct stat st {};
    if (::stat(QFile::encodeName(filePath).constData(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0)
        return {};
    return QStringLiteral(
               "The settings file %1 holds SqlPassword and can be read by group or others, so it is not "
               "used; allow only its owner to read it (chmod 0600 %1)")
        .arg(QDir::toNativeSeparators(filePath));
}

// A settings file says which server the program logs in to and which driver library it loads, so
// only its reader or root may be able to change it, or replace it in its folder, as ssh demands of
// its configuration: otherwise the reason it is not used.
QString ownershipProblem(const QString& filePath) {
    struct stat st {};
    if (::stat(QFile::encodeName(filePath).constData(), &st) != 0) return {};  // read errors say so
    const QString shown = QDir::toNativeSeparators(filePath);
    const auto othersOwn = [](const struct stat& s) { return s.st_uid != ::geteuid() && s.st_uid != 0; };
    if (othersOwn(st)) {
        return QStringLiteral(
                   "The settings file %1 belongs to another user (uid %2), who could change where the "
                   "program connects, so it is not used; use a file of your own or root's")
            .arg(shown)
            .arg(st.st_uid);
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        return QStringLiteral(
                   "The settings file %1 can be changed by other users, so it is not used; allow only its "
                   "owner to write it (chmod go-w %1)")
            .arg(shown);
    }
    const QString folder = QFileInfo(filePath).absolutePath();
    struct stat dir {};
    if (::stat(QFile::encodeName(folder).constData(), &dir) != 0) return {};
    const QString shownFolder = QDir::toNativeSeparators(folder);
    if (othersOwn(dir)) {
        return QStringLiteral(
                   "The settings file %1 lies in a folder of another user's (uid %2), who could replace it, "
                   "so it is not used; keep it in a folder of your own or root's")
            .arg(shown)
            .arg(dir.st_uid);
    }
    if (dir.st_mode & (S_IWGRP | S_IWOTH)) {
        return QStringLiteral(
                   "The settings file %1 lies in a folder other users can write, who could replace it, so "
                   "it is not used; allow only the folder's owner to write it (chmod go-w %2)")
            .arg(shown, shownFolder);
    }
    return {};
}

// OdbcDriver names a driver registered with unixODBC, or a library file that only root can change:
// the program loads it.
QString driverProblem(const QString& driver, const QString& filePath) {
    if (!driver.contains(u'/')) return {};
    struct stat st {};
    const bool safe = QDir::isAbsolutePath(driver) &&
                      ::stat(QFile::encodeName(driver).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
                      st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    if (safe) return {};
    return QStringLiteral(
               "The settings file %1 sets OdbcDriver to %2, which is neither a driver name registered with "
               "unixODBC (/etc/odbcinst.ini) nor an absolute path to a library file that root owns and "
               "only root can change")
        .arg(QDir::toNativeSeparators(filePath), driver);
}

// A yes-or-no key, as Microsoft's driver spells it ("mandatory" and "optional" included);
// nullopt for any other value.
std::optional<bool> yesOrNo(const QString& value) {
    const QString v = value.trimmed().toLower();
    if (v == u"yes" || v == u"true" || v == u"mandatory") return true;
    if (v == u"no" || v == u"false" || v == u"optional") return false;
    return std::nullopt;
}

// The keys that protect a session on the wire into `s`; the problem with them, if any.
QString readTransportSecurity(const IniFile& file, DeploymentSettings& s) {
    platform::TransportSecurity& security = s.engine.security;
    const QString shown = QDir::toNativeSeparators(s.filePath);
    for (auto [key, target] : {std::pair{"Encrypt", &security.encrypt},
                               std::pair{"TrustServerCertificate", &security.trustServerCertificate}}) {
        const auto raw = file.value(key);
        if (!raw) continue;
        const auto value = yesOrNo(QString::fromUtf8(*raw));
        if (!value) {
            return QStringLiteral("The settings file %1 sets %2 to \"%3\"; use yes or no")
                .arg(shown, QLatin1String(key), QString::fromUtf8(*raw));
        }
        *target = *value;
    }
    const auto authority = file.value("CertificateAuthority");
    if (!authority || authority->trimmed().isEmpty()) return {};
    // Relative to the settings file's folder, never to the working directory.
    security.certificateAuthority =
        QFileInfo(s.filePath).absoluteDir().absoluteFilePath(QString::fromUtf8(authority->trimmed()));
    const QFileInfo info(security.certificateAuthority);
    if (!info.isFile() || !info.isReadable()) {
        return QStringLiteral(
                   "The settings file %1 sets CertificateAuthority to %2, which is not a readable file; "
                   "name a PEM file of the certificate authorities to trust, or remove the key to trust the "
                   "system's")
            .arg(shown, QDir::toNativeSeparators(security.certificateAuthority));
    }
    return {};
}

// FreeTDS takes the server and the certificate authority from a settings file of its own, a line
// each: a value that its line cannot hold is refused, never cut or split.
QString freeTdsProblem(const DeploymentSettings& s) {
    const QString shown = QDir::toNativeSeparators(s.filePath);
    for (auto [key, value] : {std::pair{"ServerAddress", &s.serverAddress}, std::pair{"AlternateServer", &s.alternateServer}}) {
        if (value->isEmpty()) continue;
        const QString problem = platform::freeTdsServerProblem(*value);
        if (!problem.isEmpty()) {
            return QStringLiteral("The settings file %1 sets %2 to a server FreeTDS cannot be given: %3")
                .arg(shown, QLatin1String(key), problem);
        }
    }
    // The authority goes to FreeTDS only for a session it verifies.
    const platform::TransportSecurity& security = s.engine.security;
    const QString& authority = security.certificateAuthority;
    if (authority.isEmpty() || !security.encrypt || security.trustServerCertificate) return {};
    const QString problem = platform::freeTdsValueProblem("ca file", authority);
    if (problem.isEmpty()) return {};
    return QStringLiteral("The settings file %1 sets CertificateAuthority to a file FreeTDS cannot be given: its path "
                          "%2; move the file to a shorter path without such characters")
        .arg(shown, problem);
}

// The keys of section [Deployment] into `s`; a problem with them in s.fileProblem.
void readKeys(const IniFile& file, DeploymentSettings& s) {
    auto get = [&](const char* key) -> std::optional<QString> {
        auto v = file.value(key);
        if (!v) return std::nullopt;
        return QString::fromUtf8(*v);
    };
    s.serverAddress = get("ServerAddress").value_or(QString());
    s.alternateServer = get("AlternateServer").value_or(QString());
    s.sqlUser = get("SqlUser").value_or(s.sqlUser);
    s.sqlPassword = get("SqlPassword").value_or(QString());
    s.systemCatalog = get("SystemCatalog").value_or(QString());
    s.windowsDirectory = get("WindowsDirectory").value_or(QString());
    s.engine.odbcDriver = get("OdbcDriver").value_or(s.engine.odbcDriver);
    // Relative to the settings file's folder, never to the working directory.
    if (const auto log = get("ProtocolLog"); log && !log->trimmed().isEmpty())
        s.engine.protocolLog = QFileInfo(s.filePath).absoluteDir().absoluteFilePath(log->trimmed());
    s.fileProblem = driverProblem(s.engine.odbcDriver, s.filePath);
    if (!s.fileProblem.isEmpty()) return;
    s.fileProblem = readTransportSecurity(file, s);
    if (!s.fileProblem.isEmpty()) return;
    const QString engine = get("Engine").value_or(QStringLiteral("SqlServer"));
    if (engine.compare(QLatin1String("Embedded"), Qt::CaseInsensitive) == 0) {
        s.engine.engine = platform::Engine::Embedded;
    } else if (engine.compare(QLatin1String("SqlServer"), Qt::CaseInsensitive) != 0) {
        s.fileProblem =
            QStringLiteral("The settings file %1 names the unknown Engine \"%2\"; use SqlServer or Embedded")
                .arg(QDir::toNativeSeparators(s.filePath), engine);
        return;
    }
    if (s.engine.engine == platform::Engine::SqlServer && platform::isFreeTds(s.engine.odbcDriver))
        s.fileProblem = freeTdsProblem(s);
}

// Relative folders are taken from the settings file's folder, never from the working directory.
void resolveFolders(DeploymentSettings& s) {
    const QDir base = QFileInfo(s.filePath).absoluteDir();
    s.windowsDirectory =
        s.windowsDirectory.isEmpty() ? defaultWindowsDirectory() : base.absoluteFilePath(s.windowsDirectory);
    if (s.engine.engine != platform::Engine::Embedded) return;
    if (!s.serverAddress.isEmpty()) s.serverAddress = base.absoluteFilePath(s.serverAddress);
    if (!s.alternateServer.isEmpty()) s.alternateServer = base.absoluteFilePath(s.alternateServer);
}

}  // namespace

DeploymentSettings readDeploymentSettings(const QString& filePath) {
    DeploymentSettings s;
    s.filePath = filePath;
    s.windowsDirectory = defaultWindowsDirectory();
    std::optional<IniFile> file;
    try {
        file = IniFile::load(filePath, kSection);
    } catch (const platform::Exception& e) {
        s.fileProblem = e.message();
        return s;
    }
    if (!file) {
        s.fileProblem = QStringLiteral(
                            "The settings file %1 cannot be read; it must set the database server and "
                            "catalog in section [Deployment]")
                            .arg(QDir::toNativeSeparators(filePath));
        return s;
    }
    s.fileProblem = ownershipProblem(filePath);
    if (!s.fileProblem.isEmpty()) return s;
    if (file->value("SqlPassword")) {
        s.fileProblem = passwordFileProblem(filePath);
        if (!s.fileProblem.isEmpty()) return s;
    }
    readKeys(*file, s);
    resolveFolders(s);
    return s;
}

QStringList deploymentSettingsPlaces(const QString& programFolder) {
    const QString file = QLatin1String(kDeploymentFileName);
    const QString config = platform::userFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
    return {QDir(programFolder).filePath(file), QDir(config).filePath(QStringLiteral("salesstats/") + file),
            QStringLiteral("/etc/salesstats/") + file};
}

DeploymentSettings readInstalledSettings(const QString& programFolder) {
    const QStringList places = deploymentSettingsPlaces(programFolder);
    for (const QString& place : places) {
        if (QFileInfo::exists(place)) return readDeploymentSettings(place);
    }
    DeploymentSettings s = readDeploymentSettings(places.front());
    QStringList shown;
    for (const QString& place : places) shown << QDir::toNativeSeparators(place);
    s.fileProblem = QStringLiteral(
                        "No settings file was found (looked for %1); one must set the database server "
                        "and catalog in section [Deployment]")
                        .arg(shown.join(QStringLiteral(", ")));
    return s;
}

}  // namespace settings
