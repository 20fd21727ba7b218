#include "DeploymentSettings.h"

#include "IniFile.h"

#include <sys/stat.h>
#include <QDir>
#include <QFileInfo>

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
        if (sqlPassword.isEmpty() && engine.engine == platform::Engine::SqlServer)
            missing << QStringLiteral("SqlPassword");
    }
    if (systemCatalogNeeded && systemCatalog.isEmpty()) missing << QStringLiteral("SystemCatalog");
    if (missing.isEmpty()) return {};
    return QStringLiteral("The settings file %1 does not set %2 in section [Deployment]")
        .arg(QDir::toNativeSeparators(filePath), missing.join(QStringLiteral(", ")));
}

DeploymentSettings readDeploymentSettings(const QString& filePath) {
    DeploymentSettings s;
    s.filePath = filePath;
    s.windowsDirectory = defaultWindowsDirectory();
    auto file = IniFile::load(filePath);
    if (!file) {
        s.fileProblem = QStringLiteral(
                            "The settings file %1 cannot be read; it must set the database server and "
                            "catalog in section [Deployment]")
                            .arg(QDir::toNativeSeparators(filePath));
        return s;
    }
    auto get = [&](const char* key) -> std::optional<QString> {
        auto v = file->value(kSection, key);
        if (!v) return std::nullopt;
        return QString::fromUtf8(*v);
    };
    if (get("SqlPassword")) {
        struct stat st {};
        if (::stat(QFile::encodeName(filePath).constData(), &st) != 0 ||
            (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
            s.fileProblem =
                QStringLiteral(
                    "The settings file %1 holds SqlPassword and can be read by group or others, so it "
                    "is not used; allow only its owner to read it (chmod 0600 %1)")
                    .arg(QDir::toNativeSeparators(filePath));
            return s;
        }
    }
    s.serverAddress = get("ServerAddress").value_or(QString());
    s.alternateServer = get("AlternateServer").value_or(QString());
    s.sqlUser = get("SqlUser").value_or(s.sqlUser);
    s.sqlPassword = get("SqlPassword").value_or(QString());
    s.systemCatalog = get("SystemCatalog").value_or(QString());
    const QString engine = get("Engine").value_or(QStringLiteral("SqlServer"));
    if (engine.compare(QLatin1String("Embedded"), Qt::CaseInsensitive) == 0) {
        s.engine.engine = platform::Engine::Embedded;
    } else if (engine.compare(QLatin1String("SqlServer"), Qt::CaseInsensitive) != 0) {
        s.fileProblem =
            QStringLiteral("The settings file %1 names the unknown Engine \"%2\"; use SqlServer or Embedded")
                .arg(QDir::toNativeSeparators(filePath), engine);
    }
    s.engine.odbcDriver = get("OdbcDriver").value_or(s.engine.odbcDriver);
    // A relative folder is taken from the settings file's folder, never the working directory.
    const QDir base = QFileInfo(filePath).absoluteDir();
    if (auto dir = get("WindowsDirectory"); dir && !dir->isEmpty())
        s.windowsDirectory = base.absoluteFilePath(*dir);
    if (!s.serverAddress.isEmpty() && s.engine.engine == platform::Engine::Embedded)
        s.serverAddress = base.absoluteFilePath(s.serverAddress);
    if (!s.alternateServer.isEmpty() && s.engine.engine == platform::Engine::Embedded)
        s.alternateServer = base.absoluteFilePath(s.alternateServer);
    return s;
}

}  // namespace settings
