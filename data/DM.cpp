#include "DM.h"

#include "ConnectionStrings.h"

TFDM* FDM = nullptr;

namespace {

constexpr int kCompanyTimeout = 90;  // seconds
constexpr int kSystemTimeout = 60;   // seconds

}  // namespace

TFDM::TFDM(QObject* owner, settings::DeploymentSettings deployment)
    : QObject(owner),
      PUB_DB(new platform::TADOConnection(this)),
      adoQryGen(new platform::TADOQuery(this)),
      PUB_DS(new platform::TADOConnection(this)),
      adoQLogin(new platform::TADOQuery(this)),
      dsQryGen(new platform::TADOQuery(this)),
      deployment_(std::move(deployment)) {
    PUB_DB->ConnectionTimeout = kCompanyTimeout;
    PUB_DB->setLoginPrompt(false);
    PUB_DB->setEngine(deployment_.engine);
    PUB_DS->ConnectionTimeout = kSystemTimeout;
    PUB_DS->setLoginPrompt(false);
    PUB_DS->setEngine(deployment_.engine);
    configure(*PUB_DS, data::sqlLoginSystemString(deployment_), false, true);
    adoQryGen->setConnection(PUB_DB);
    adoQLogin->setConnection(PUB_DS);
    dsQryGen->setConnection(PUB_DS);
    // Until the company connection is configured, its first use says what is missing.
    PUB_DB->setConfigurationError(QStringLiteral("The company database connection is not configured"));
}

TFDM::~TFDM() {
    PUB_DB->Close();
    PUB_DS->Close();
}

void TFDM::configureCompany(const QString& companyCode) {
    const bool alternate = data::isAlternateCompany(companyCode);
    configure(*PUB_DB,
              alternate ? data::integratedCompanyString(deployment_)
                        : data::sqlLoginCompanyString(deployment_, companyCode),
              alternate, false);
    // Without a company database name a server opens the login's default database, and the jobs
    // would write there.
    if (!alternate && PUB_DB->configurationError().isEmpty())
        PUB_DB->setConfigurationError(data::companyCodeProblem(companyCode, deployment_.windowsDirectory));
}

void TFDM::configureSystem(const QString& companyCode) {
    const bool alternate = data::isAlternateCompany(companyCode);
    configure(*PUB_DS,
              alternate ? data::integratedSystemString(deployment_) : data::sqlLoginSystemString(deployment_),
              alternate, true);
}

void TFDM::configure(platform::TADOConnection& connection, const QString& connectionString, bool integrated,
                     bool systemCatalog) {
    connection.setLoginPrompt(false);
    if (connection.Connected()) connection.Close();
    connection.setConnectionString(connectionString);
    connection.setConfigurationError(deployment_.missingFor(integrated, systemCatalog));
}
