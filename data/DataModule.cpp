#include "data/DataModule.h"

#include "data/ConnectionStrings.h"

namespace {

constexpr int kCompanyTimeout = 90;  // seconds
constexpr int kSystemTimeout = 60;   // seconds

}  // namespace

DataModule::DataModule(QObject* owner, settings::DeploymentSettings deployment)
    : QObject(owner),
      companyDb_(new platform::Connection(this)),
      systemDb_(new platform::Connection(this)),
      deployment_(std::move(deployment)) {
    companyDb_->setConnectionTimeout(kCompanyTimeout);
    companyDb_->setEngine(deployment_.engine);
    systemDb_->setConnectionTimeout(kSystemTimeout);
    systemDb_->setEngine(deployment_.engine);
    configure(*systemDb_, data::sqlLoginSystemString(deployment_), initialSystemProblem(deployment_));
    // Until the company connection is configured, its first use says what is missing.
    companyDb_->setConfigurationError(QStringLiteral("The company database connection is not configured"));
}

DataModule::~DataModule() {
    companyDb_->close();
    systemDb_->close();
}

QString DataModule::initialSystemProblem(const settings::DeploymentSettings& deployment) {
    return deployment.missingFor(false, true);
}

QString DataModule::companyProblem(const settings::DeploymentSettings& deployment, const QString& companyCode) {
    const bool alternate = data::isAlternateCompany(companyCode);
    QString problem = deployment.missingFor(alternate, false);
    // Without a company database name a server opens the login's default database, and the jobs
    // would write there.
    if (!alternate && problem.isEmpty()) problem = data::companyCodeProblem(companyCode, deployment.windowsDirectory);
    return problem;
}

QString DataModule::systemProblem(const settings::DeploymentSettings& deployment, const QString& companyCode) {
    return deployment.missingFor(data::isAlternateCompany(companyCode), true);
}

void DataModule::configureCompany(const QString& companyCode) {
    configure(*companyDb_,
              data::isAlternateCompany(companyCode) ? data::integratedCompanyString(deployment_)
                                                    : data::sqlLoginCompanyString(deployment_, companyCode),
              companyProblem(deployment_, companyCode));
}

void DataModule::configureSystem(const QString& companyCode) {
    configure(*systemDb_,
              data::isAlternateCompany(companyCode) ? data::integratedSystemString(deployment_)
                                                    : data::sqlLoginSystemString(deployment_),
              systemProblem(deployment_, companyCode));
}

void DataModule::openAndForgetPassword(const QString& reason) {
    companyDb_->session();
    systemDb_->session();
    companyDb_->forgetLogin(reason);
    systemDb_->forgetLogin(reason);
    deployment_.sqlPassword.fill(QChar(u' '));
    deployment_.sqlPassword.clear();
}

void DataModule::configure(platform::Connection& connection, const QString& connectionString,
                           const QString& problem) {
    if (connection.isOpen()) connection.close();
    connection.setConnectionString(connectionString);
    connection.setConfigurationError(problem);
}
