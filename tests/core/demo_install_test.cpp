#include "DeploymentSettings.h"
#include "Exception.h"
#include "Install.h"
#include "LoginSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class DemoInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("bin")));
        options.folder = demo::defaultDemoFolder(bin());
        options.orders = 500;
        options.today = QDate(2026, 3, 18);
        options.companyCatalog = QStringLiteral("C01");
    }
    QString bin() const { return QDir(root.path()).filePath(QStringLiteral("bin")); }
    QString settingsFile() const { return QDir(bin()).filePath(QStringLiteral("salesstats.ini")); }

    QTemporaryDir root;
    demo::GeneratorOptions options;
};

TEST_F(DemoInstall, SettingsLeadTheProgramToTheDemoDatabases) {
    EXPECT_EQ(options.folder, QDir(root.path()).filePath(QStringLiteral("demo-data")));
    const demo::InstallResult result = demo::installDemo(bin(), options);
    EXPECT_FALSE(result.regenerated);
    EXPECT_EQ(result.settingsFile, settingsFile());

    const settings::DeploymentSettings deployment = settings::readDeploymentSettings(settingsFile());
    EXPECT_EQ(deployment.fileProblem, QString());
    EXPECT_EQ(deployment.engine.engine, platform::Engine::Embedded);
    EXPECT_EQ(deployment.serverAddress, options.folder);
    EXPECT_EQ(deployment.alternateServer, options.folder);
    EXPECT_EQ(deployment.systemCatalog, QStringLiteral("ERPSYS"));
    EXPECT_EQ(deployment.sqlPassword, QString());
    EXPECT_EQ(deployment.missingFor(false, true), QString());
    EXPECT_EQ(deployment.windowsDirectory, QDir(options.folder).filePath(QStringLiteral("windows")));
    for (const QString& catalog : {deployment.systemCatalog, options.companyCatalog})
        EXPECT_TRUE(
            QFileInfo(QDir(deployment.serverAddress).filePath(catalog + QStringLiteral(".db"))).isFile());

    const settings::LoginSettings login = settings::readLoginSettings(deployment.windowsDirectory);
    EXPECT_EQ(login.user, QStringLiteral("demo"));
    EXPECT_EQ(login.mb001, QStringLiteral("C01"));
    EXPECT_EQ(login.mb002, QStringLiteral("示範公司"));
    // Written in Big5, as the login program leaves it: 示範公司 is A5DC BD64 A4BD A571.
    EXPECT_TRUE(fileBytes(result.loginFile).contains(QByteArray::fromHex("a5dcbd64a4bda571")));
}

TEST_F(DemoInstall, RunningAgainRegeneratesInPlace) {
    demo::installDemo(bin(), options);
    options.seed = 2;
    const demo::InstallResult again = demo::installDemo(bin(), options);
    EXPECT_TRUE(again.regenerated);
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("bin"), QStringLiteral("demo-data")}));
    EXPECT_EQ(QDir(bin()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("salesstats.ini")});
    EXPECT_EQ(
        QDir(options.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList{QStringLiteral("C01.db"), QStringLiteral("ERPSYS.db"), QStringLiteral("windows")}));
}

TEST_F(DemoInstall, LeavesTheSettingsOfAServerInstallationAlone) {
    const QByteArray cases[] = {
        "[Deployment]\nEngine=SqlServer\nServerAddress=erp01\nSystemCatalog=ERPSYS\n",
        "[Deployment]\nServerAddress=erp01\nSystemCatalog=ERPSYS\n",  // SQL Server is the default
    };
    for (const QByteArray& content : cases) {
        writeBytes(settingsFile(), content);
        EXPECT_THROW(demo::installDemo(bin(), options), platform::Exception) << content.constData();
        EXPECT_EQ(fileBytes(settingsFile()), content);
        EXPECT_FALSE(QFileInfo::exists(options.folder)) << "generated before refusing";
    }
}

TEST_F(DemoInstall, RefusesValuesThatWouldBreakTheSettingsFile) {
    struct Case {
        QString folder;
        QString companyCatalog;
    } cases[] = {
        {QDir(root.path()).filePath(QStringLiteral("demo\nEngine=SqlServer")), QStringLiteral("C01")},
        {options.folder, QStringLiteral("C01\r\nUSER=admin")},
        {options.folder, QStringLiteral("'C01'")},           // the reader would drop the quotes
        {options.folder, QStringLiteral("公司\U0001F600")},  // no Big5 form
    };
    for (const Case& c : cases) {
        options.folder = c.folder;
        options.companyCatalog = c.companyCatalog;
        EXPECT_THROW(demo::writeDemoSettings(bin(), options), platform::Exception)
            << c.companyCatalog.toStdString();
        EXPECT_THROW(demo::installDemo(bin(), options), platform::Exception)
            << c.companyCatalog.toStdString();
        EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("bin")});
        EXPECT_FALSE(QFileInfo::exists(settingsFile()));
    }
}

}  // namespace
