#include "data/DataModule.h"

#include "data/ConnectionStrings.h"

namespace {

constexpr int kCompanyTimeout = 90;  // seconds
constexpr int kSystemTimeout = 60;   // seconds

}  // namespace

DataModule::DataModule(QObject* owner, settings::DeploymentSettings deployment)
    : QObject(owner),
      companyDb(new platform::Connection(this)),
      systemDb(new platform::Connection(this)),
      deployment_(std::move(deployment)) {
    companyDb->connectionTimeout = kCompanyTimeout;
    companyDb->setLoginPrompt(false);
    companyDb->setEngine(deployment_.engine);
    systemDb->connectionTimeout = kSystemTimeout;
    systemDb->setLoginPrompt(false);
    systemDb->setEngine(deployment_.engine);
    configure(*systemDb, data::sqlLoginSystemString(deployment_), false, true);
    // Until the company connection is configured, its first use says what is missing.
    companyDb->setConfigurationError(QStringLiteral("The company database connection is not configured"));
}

DataModule::~DataModule() {
    companyDb->close();
    systemDb->close();
}

void DataModule::configureCompany(const QString& companyCode) {
    const bool alternate = data::isAlternateCompany(companyCode);
    configure(*companyDb,
              alternate ? data::integratedCompanyString(deployment_)
                        : data::sqlLoginCompanyString(deployment_, companyCode),
              alternate, false);
    // Without a company database name a server opens the login's default database, and the jobs
    // would write there.
    if (!alternate && companyDb->configurationError().isEmpty())
        companyDb->setConfigurationError(data::companyCodeProblem(companyCode, deployment_.windowsDirectory));
}

void DataModule::configureSystem(const QString& companyCode) {
    const bool alternate = data::isAlternateCompany(companyCode);
    configure(*systemDb,
              alternate ? data::integratedSystemString(deployment_) : data::sqlLoginSystemString(deployment_),
              alternate, true);
}

void DataModule::configure(platform::Connection& connection, const QString& connectionString, bool integrated,
                           bool systemCatalog) {
    connection.setLoginPrompt(false);
    if (connection.isOpen()) connection.close();
    connection.setConnectionString(connectionString);
    connection.setConfigurationError(deployment_.missingFor(integrated, systemCatalog));
}
