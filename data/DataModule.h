#pragma once

#include "db/Database.h"
#include "settings/DeploymentSettings.h"

#include <QObject>

// The data module: the company connection companyDb (the ERP's tables of one company) and the
// system connection systemDb (the company calendar and the job list). The window and the batch
// each own one and hand it down.
class DataModule : public QObject {
  public:
    DataModule(QObject* owner, settings::DeploymentSettings deployment);
    ~DataModule() override;

    const settings::DeploymentSettings& deployment() const { return deployment_; }

    // Points a connection at the company or the system database for a company code: login prompt
    // off, closed if open, then the connection string of the login mode that the code selects.
    void configureCompany(const QString& companyCode);
    void configureSystem(const QString& companyCode);

    platform::Connection* companyDb;
    platform::Connection* systemDb;

  private:
    void configure(platform::Connection& connection, const QString& connectionString, bool integrated,
                   bool systemCatalog);

    settings::DeploymentSettings deployment_;
};
