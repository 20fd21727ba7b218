#pragma once

#include "db/Database.h"
#include "settings/DeploymentSettings.h"

#include <QObject>

// The data module: the company connection (the ERP's tables of one company) and the system
// connection (the company calendar and the job list), configured from the deployment settings
// and the company code. Each session owns one, on its own thread.
class DataModule : public QObject {
  public:
    DataModule(QObject* owner, settings::DeploymentSettings deployment);
    ~DataModule() override;

    const settings::DeploymentSettings& deployment() const { return deployment_; }

    // Points a connection at the company or the system database for a company code: closed if
    // open, then the connection string of the login mode that the code selects.
    void configureCompany(const QString& companyCode);
    void configureSystem(const QString& companyCode);

    // Opens both connections now, then forgets the login's password (in the settings and the
    // connection strings): a connection lost later does not open again, and fails with `reason`.
    // Fails as an opening fails.
    void openAndForgetPassword(const QString& reason);

    platform::Connection& companyDb() const { return *companyDb_; }
    platform::Connection& systemDb() const { return *systemDb_; }

    // The configuration faults that would stop each connection before it opens, without making
    // one: the system connection as it is first configured, and each connection as a company
    // code configures it. Empty where there is none.
    static QString initialSystemProblem(const settings::DeploymentSettings& deployment);
    static QString companyProblem(const settings::DeploymentSettings& deployment, const QString& companyCode);
    static QString systemProblem(const settings::DeploymentSettings& deployment, const QString& companyCode);

  private:
    void configure(platform::Connection& connection, const QString& connectionString, const QString& problem);

    platform::Connection* companyDb_;
    platform::Connection* systemDb_;
    settings::DeploymentSettings deployment_;
};
