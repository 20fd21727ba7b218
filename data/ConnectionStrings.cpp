#include "data/ConnectionStrings.h"

#include "base/Text.h"
#include "db/Catalog.h"
#include "db/ConnectionString.h"
#include "settings/LoginSettings.h"

#include <QDir>

namespace data {
namespace {

using platform::ConnectionString;

const QString kProvider = QStringLiteral("SQLOLEDB.1");

// The SQL-login form. The catalog text is written as it stands (the company catalog comes
// already quoted).
QString sqlLogin(const settings::DeploymentSettings& s, const QString& catalogText) {
    return QStringLiteral("Provider=") + kProvider + QStringLiteral(";Password=") +
           ConnectionString::quoteValue(s.sqlPassword) +
           QStringLiteral(";Persist Security Info=False;User ID=") + ConnectionString::quoteValue(s.sqlUser) +
           QStringLiteral(";Initial Catalog=") + catalogText + QStringLiteral(";Data Source=") +
           ConnectionString::quoteValue(s.serverAddress);
}

QString integrated(const settings::DeploymentSettings& s, const QString& catalog) {
    return ConnectionString::build({{QStringLiteral("Provider"), kProvider},
                                    {QStringLiteral("Integrated Security"), QStringLiteral("SSPI")},
                                    {QStringLiteral("Persist Security Info"), QStringLiteral("False")},
                                    {QStringLiteral("User ID"), s.sqlUser},
                                    {QStringLiteral("Initial Catalog"), catalog},
                                    {QStringLiteral("Data Source"), s.alternateServer}});
}

}  // namespace

QString companyCodeProblem(const QString& companyCode, const QString& windowsDirectory) {
    const QString catalog = platform::trimControl(companyCode);
    if (platform::isCatalogName(catalog)) return {};
    const QString file =
        QDir::toNativeSeparators(QDir(windowsDirectory).filePath(QLatin1String(settings::kLoginFileName)));
    if (catalog.isEmpty()) {
        return QStringLiteral(
                   "The login settings file %1 gives no company code (MB001 in section [LOGIN_DS]), so there "
                   "is no company database to open; log in with the login program first")
            .arg(file);
    }
    return QStringLiteral(
               "The company code in the login settings file %1 (MB001 in section [LOGIN_DS]) holds a control "
               "character, so it names no company database")
        .arg(file);
}

bool isAlternateCompany(const QString& companyCode) {
    return companyCode == QLatin1String(kAlternateCompanyCode);
}

QString sqlLoginCompanyString(const settings::DeploymentSettings& s, const QString& companyCode) {
    // The company catalog always stands in single quotes, a quote inside doubled.
    QString catalog = platform::trimControl(companyCode);
    catalog.replace(u'\'', QStringLiteral("''"));
    return sqlLogin(s, u'\'' + catalog + u'\'');
}

QString integratedCompanyString(const settings::DeploymentSettings& s) {
    return integrated(s, QLatin1String(kAlternateCompanyCode));
}

QString sqlLoginSystemString(const settings::DeploymentSettings& s) {
    return sqlLogin(s, ConnectionString::quoteValue(s.systemCatalog));
}

QString integratedSystemString(const settings::DeploymentSettings& s) {
    return integrated(s, s.systemCatalog);
}

}  // namespace data
