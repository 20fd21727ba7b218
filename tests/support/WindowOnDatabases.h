#pragma once

#include "DM.h"
#include "LoginSettings.h"
#include "MAIN.h"
#include "OrderSummary.h"
#include "Period.h"
#include "RecordingDialogs.h"
#include "TestDatabase.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <memory>

// The main window started on embedded test databases: system.db and C01.db in a temporary folder,
// "Lonin.Ini" naming company C01 in a windows folder, and a fixed date. Resets the process-wide
// values when it ends.
class WindowOnDatabases {
  public:
    WindowOnDatabases() {
        QDir(dbs.folder()).mkpath(QStringLiteral("windows"));
        setCompanyCode("C01");
    }
    ~WindowOnDatabases() {
        form.reset();
        delete FDM;
        FDM = nullptr;
        CompanyCode.clear();
        CurSalesCode.clear();
        CurYear = CurMonth = CurWeek = 0;
        TodayText.clear();
    }

    void setCompanyCode(const QByteArray& code) {
        QFile file(QDir(dbs.folder()).filePath(QStringLiteral("windows/Lonin.Ini")));
        if (file.open(QIODevice::WriteOnly)) file.write("[LOGIN_DS]\nUSER=T1\nMB001=" + code + "\nMB002=\n");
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
    TForm1& start(const QDate& today, const settings::DeploymentSettings& s) {
        FDM = new TFDM(nullptr, s);
        form = std::make_unique<TForm1>(dialogs, [today] { return today; });
        return *form;
    }
    TForm1& start(const QDate& today) { return start(today, deployment()); }

    TestDatabases dbs;
    RecordingDialogs dialogs;
    std::unique_ptr<TForm1> form;
};
