/*
 * Brings a set of demo databases and the settings that point an installation at them into
 * agreement with the given options. Work that can be refused without side effects comes first: the
 * present settings file is examined and both new files are built in memory. Then prepareDemo keeps
 * the databases if inspectDemo accepts them, or calls generateDemo, and the settings are written
 * last. Nothing is remembered between calls, and failures raised here are platform::Exception.
 */
#include "demo/Install.h"

#include "base/CodePage.h"
#include "base/Exception.h"
#include "demo/Stamp.h"
#include "settings/DeploymentSettings.h"
#include "settings/LoginSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace demo {
namespace {

using platform::Exception;

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A settings value on one line, read back as written.
QString settingValue(const QString& value, const char* key) {
    // Characters below 0x20 include line breaks, which would split the entry in two. An empty
    // value passes.
    bool fits = !value.startsWith(u' ') && !value.endsWith(u' ');
    for (QChar c : value) fits = fits && c.unicode() >= 0x20;
    // A value inside a matching pair of quotes is refused: "a" in quotes fails, while a lone
    // leading quote passes. The size test also keeps front() and back() away from an empty string.
    if (!fits || (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
                  value.back() == value.front()))
        throw Exception(
            QStringLiteral("%1 \"%2\" cannot be written to a settings file").arg(QLatin1String(key), value));
    return value;
}

QByteArray encodeBig5(const QString& text) {
    auto encoded = platform::Big5::encode(text);
    if (!encoded) throw Exception(QStringLiteral("\"%1\" cannot be written in Big5").arg(text));
    return *encoded;
}

// Writes `content` unless the file already holds exactly that; returns whether it wrote.
bool writeFile(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions) {
    // A missing or unreadable file counts as different. The QFile lives only for this statement,
    // so it is closed before commit() replaces the file.
    if (QFile existing(path); existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return false;
    // QSaveFile writes to a temporary file and renames it in commit(), so a failure in this chain
    // leaves the earlier file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.setPermissions(permissions) || !file.commit())
        throw Exception(QStringLiteral("Cannot write %1: %2").arg(shown(path), file.errorString()));
    return true;
}

QString settingsFileIn(const QString& programFolder) {
    return QDir(programFolder).filePath(QLatin1String(settings::kDeploymentFileName));
}

// A settings file that is not the demo's may hold a real installation's server and password.
void refuseServerSettings(const QString& settingsPath) {
    if (!QFileInfo::exists(settingsPath)) return;
    // A file that reports a problem is refused just like one for another engine, because it cannot
    // be shown to be the demo's.
    const settings::DeploymentSettings existing = settings::readDeploymentSettings(settingsPath);
    if (existing.fileProblem.isEmpty() && existing.engine.engine == platform::Engine::Embedded) return;
    throw Exception(QStringLiteral("%1 belongs to an installation on SQL Server; it is left as it is")
                        .arg(shown(settingsPath)));
}

}  // namespace

QString defaultDemoFolder(const QString& programFolder) {
    // For /opt/app/bin this gives /opt/app/demo-data: absoluteFilePath() keeps the "..", and
    // cleanPath() resolves it.
    return QDir::cleanPath(QDir(programFolder).absoluteFilePath(QStringLiteral("../demo-data")));
}

namespace {

// The two settings files of a demo, checked and encoded before anything is written.
struct SettingsFiles {
    QString windows;
    QByteArray deployment;
    QByteArray login;
};

SettingsFiles settingsFor(const GeneratorOptions& options) {
    SettingsFiles files;
    const QString folder = QDir(options.folder).absolutePath();
    files.windows = QDir(folder).filePath(QStringLiteral("windows"));
    // The three-argument arg() substitutes in one pass, so a folder name containing "%2" is not
    // expanded again. The absolute folder keeps the settings independent of the working directory.
    files.deployment =
        QStringLiteral(
            "; The embedded demo written by salesstats-demo.\n"
            "[Deployment]\n"
            "Engine=Embedded\n"
            "ServerAddress=%1\n"
            "AlternateServer=%1\n"
            "SystemCatalog=%2\n"
            "WindowsDirectory=%3\n")
            .arg(settingValue(folder, "ServerAddress"), settingValue(options.systemCatalog, "SystemCatalog"),
                 settingValue(files.windows, "WindowsDirectory"))
            .toUtf8();
    files.login =
        encodeBig5(QStringLiteral("[LOGIN_DS]\r\nUSER=demo\r\nMB001=%1\r\nMB002=%2\r\n")
                       .arg(settingValue(options.companyCatalog, "MB001"), QStringLiteral("示範公司")));
    return files;
}

// Returns whether it wrote either file.
bool writeSettings(const QString& settingsPath, const SettingsFiles& files) {
    // mkpath() also creates the demo folder above it if needed, and succeeds when the folder
    // already exists.
    if (!QDir().mkpath(files.windows))
        throw Exception(QStringLiteral("Cannot create the folder %1").arg(shown(files.windows)));
    const auto readable =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Both calls are made before their results are combined; joined directly with ||, a written
    // deployment file would skip the login file.
    const bool deployment = writeFile(settingsPath, files.deployment, readable);
    const bool login = writeFile(QDir(files.windows).filePath(QLatin1String(settings::kLoginFileName)),
                                 files.login, readable);
    return deployment || login;
}

}  // namespace

void writeDemoSettings(const QString& programFolder, const GeneratorOptions& options) {
    const QString settingsPath = settingsFileIn(programFolder);
    refuseServerSettings(settingsPath);
    writeSettings(settingsPath, settingsFor(options));
}

DemoOutcome prepareDemo(const GeneratorOptions& options, Renewal renewal) {
    checkOptions(options);
    DemoOutcome outcome;
    const QDir folder(options.folder);
    // One file is enough to count as present, so half a pair goes on to inspectDemo, which names
    // the missing one.
    const bool there = QFileInfo::exists(folder.filePath(options.systemCatalog + QStringLiteral(".db"))) ||
                       QFileInfo::exists(folder.filePath(options.companyCatalog + QStringLiteral(".db")));
    if (!there) {
        outcome.reason = QStringLiteral("there were none");
    } else if (renewal == Renewal::Always) {
        outcome.reason = QStringLiteral("fresh ones were asked for");
    } else {
        const Verdict verdict = inspectDemo(options);
        outcome.reason = verdict.reason;
        if (verdict.serves) {
            outcome.kept = true;
            return outcome;
        }
    }
    // The stamp is off by default; without it the next inspectDemo would reject these databases.
    GeneratorOptions stamped = options;
    stamped.stamp = true;
    generateDemo(stamped);
    outcome.regenerated = there;
    return outcome;
}

InstallResult installDemo(const QString& programFolder, const GeneratorOptions& options, Renewal renewal) {
    InstallResult result;
    result.settingsFile = settingsFileIn(programFolder);
    refuseServerSettings(result.settingsFile);
    const SettingsFiles files = settingsFor(options);
    // Assigns just the DemoOutcome part, so the settingsFile set above survives.
    static_cast<DemoOutcome&>(result) = prepareDemo(options, renewal);
    result.settingsWritten = writeSettings(result.settingsFile, files);
    result.loginFile = QDir(files.windows).filePath(QLatin1String(settings::kLoginFileName));
    return result;
}

}  // namespace demo
