#pragma once

#include "Database.h"
#include "DeploymentSettings.h"

#include <QObject>

// The data module: the company connection PUB_DB and the system connection PUB_DS, with the
// three queries the installation declares on them.
class TFDM : public QObject {
  public:
    TFDM(QObject* owner, settings::DeploymentSettings deployment);
    ~TFDM() override;

    const settings::DeploymentSettings& deployment() const { return deployment_; }

    // Points a connection at the company or the system database for a company code: login prompt
    // off, closed if open, then the connection string of the login mode that the code selects.
    void configureCompany(const QString& companyCode);
    void configureSystem(const QString& companyCode);

    platform::TADOConnection* PUB_DB;
    platform::TADOQuery* adoQryGen;  // declared by the installation's data module; nothing runs on it
    platform::TADOConnection* PUB_DS;
    platform::TADOQuery* adoQLogin;  // likewise unused
    platform::TADOQuery* dsQryGen;   // likewise unused

  private:
    void configure(platform::TADOConnection& connection, const QString& connectionString, bool integrated,
                   bool systemCatalog);

    settings::DeploymentSettings deployment_;
};

// The data module of the process, created before the main window.
extern TFDM* FDM;
