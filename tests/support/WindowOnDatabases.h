#pragma once

#include "calendar/Period.h"
#include "data/DataModule.h"
#include "main/MainWindow.h"
#include "report/OrderSummary.h"
#include "settings/LoginSettings.h"
#include "support/RecordingDialogs.h"
#include "support/TestDatabase.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <memory>
#include <stdexcept>

// The one fixture of the window tests: the data module and the main window started on embedded
// test databases (system.db and C01.db in a temporary folder, "Lonin.Ini" naming company C01 in
// its "windows" folder) on a fixed date, every box recorded.
class WindowOnDatabases {
  public:
    WindowOnDatabases() {
        QDir(dbs.folder()).mkpath(QStringLiteral("windows"));
        setCompanyCode("C01");
    }
    ~WindowOnDatabases() {
        form.reset();
        dataModule.reset();
    }

    void setCompanyCode(const QByteArray& code) const {
        QFile file(QDir(dbs.folder()).filePath(QStringLiteral("windows/Lonin.Ini")));
        if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the login settings");
        file.write("[LOGIN_DS]\nUSER=T1\nMB001=" + code + "\nMB002=\n");
    }

    // A calendar row: week `week` from `first` to `last` (yyyymmdd).
    void addWeek(int week, const QString& first, const QString& last) const {
        dbs.exec(dbs.systemPath(),
                 QStringLiteral("INSERT INTO FCMSDT (DT002, DT003, DT004) VALUES (?, ?, ?)"),
                 {week, first, last});
    }
    void addJobRow(const QVariant& fl000, const QVariant& fl001, const QVariant& fl002) const {
        dbs.exec(dbs.systemPath(),
                 QStringLiteral("INSERT INTO FCMSFL (FL000, FL001, FL002) VALUES (?, ?, ?)"),
                 {fl000, fl001, fl002});
    }
    // Runs SQL on the company database C01.
    void sql(const QString& statement, const std::vector<QVariant>& values = {}) const {
        dbs.exec(dbs.companyPath(), statement, values);
    }

    settings::DeploymentSettings deployment() const {
        settings::DeploymentSettings s;
        s.engine.engine = platform::Engine::Embedded;
        s.serverAddress = dbs.folder();
        s.alternateServer = dbs.folder();
        s.systemCatalog = QStringLiteral("system");
        s.windowsDirectory = QDir(dbs.folder()).filePath(QStringLiteral("windows"));
        return s;
    }

    // Creates the data module and the window; start-up runs on `today`.
    MainWindow& start(const QDate& today, const settings::DeploymentSettings& s) {
        form.reset();
        dataModule = std::make_unique<DataModule>(nullptr, s);
        form = std::make_unique<MainWindow>(*dataModule, dialogs, [today] { return today; });
        return *form;
    }
    MainWindow& start(const QDate& today) { return start(today, deployment()); }

    TestDatabases dbs;
    RecordingDialogs dialogs;
    std::unique_ptr<DataModule> dataModule;
    std::unique_ptr<MainWindow> form;
};
