#include "base/FailureLog.h"
#include "statistics/JobList.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QFile>

// The job list's counts are 16-bit: a longer list stops at 65,535 items instead of wrapping.
TEST(JobItems, AListStopsAtTheLargest16BitCount) {
    TestDatabases dbs;
    dbs.exec(
        dbs.systemPath(),
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 65540) "
                       "INSERT INTO FCMSFL (FL000, FL001, FL002) SELECT '40', 'W101', 'item ' || i FROM n"));
    platform::Connection connection;
    connection.setEngine({platform::Engine::Embedded, {}});
    connection.setConnectionString(dbs.connectionString(QStringLiteral("system")));
    platform::Query query;
    query.setConnection(&connection);
    int added = 0;
    QString last;
    statistics::loadJobItems(query, [&](const QString& item) {
        ++added;
        last = item;
    });
    EXPECT_EQ(added, 65535);
    EXPECT_EQ(last, QStringLiteral("W101_item 65535"));
    EXPECT_FALSE(query.isActive());
}

// A job-list row whose text is not valid in the database's encoding (Big5 bytes written into the
// embedded engine's UTF-8, say) still becomes an item, and the failure log says which row and
// which bytes, since its code can name no job.
TEST(JobItems, ARowThatCannotBeDecodedIsReportedInTheLog) {
    TestDatabases dbs;
    dbs.exec(dbs.systemPath(),
             QStringLiteral("INSERT INTO FCMSFL (FL000, FL001, FL002) VALUES ('40', 'W101', 'ok')"));
    dbs.exec(dbs.systemPath(), QStringLiteral("INSERT INTO FCMSFL (FL000, FL001, FL002) "
                                              "VALUES ('40', CAST(X'57B7A431' AS TEXT), 'broken')"));
    platform::Connection connection;
    connection.setEngine({platform::Engine::Embedded, {}});
    connection.setConnectionString(dbs.connectionString(QStringLiteral("system")));
    platform::Query query;
    query.setConnection(&connection);
    QFile log(platform::FailureLog::path());
    const qint64 start = log.exists() ? log.size() : 0;
    QStringList items;
    statistics::loadJobItems(query, [&](const QString& item) { items << item; });
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0], QStringLiteral("W101_ok"));
    EXPECT_TRUE(items[1].endsWith(QStringLiteral("_broken")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    log.seek(start);
    const QString written = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(written.contains(QStringLiteral("job list: FL001 of row 2"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("57 b7 a4 31"))) << written.toStdString();
    EXPECT_EQ(written.count(QStringLiteral("job list:")), 1);
}
