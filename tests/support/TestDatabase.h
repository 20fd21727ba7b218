#pragma once

#include "support/GTestPrinters.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <vector>

// A folder of embedded databases for one test: the system database "system" and the company
// database "C01", with the ERP tables created and empty.
class TestDatabases {
  public:
    TestDatabases();

    QString folder() const { return dir_.path(); }
    QString systemPath() const;
    QString companyPath(const QString& catalog = QStringLiteral("C01")) const;
    void createCompany(const QString& catalog);

    // Runs SQL straight on a database file, outside the system under test. Values bind to "?".
    static void exec(const QString& path, const QString& sql, const std::vector<QVariant>& values = {});
    // Every row of a query, each column as text ("<null>" for Null), columns joined by "|".
    static std::vector<QString> rows(const QString& path, const QString& sql);

    // The connection string of an embedded connection to `catalog` in this folder.
    QString connectionString(const QString& catalog) const;

  private:
    QTemporaryDir dir_;
};
