#include "JobList.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

// The job list's counts are 16-bit: a longer list stops at 65,535 items instead of wrapping.
TEST(JobItems, AListStopsAtTheLargest16BitCount) {
    TestDatabases dbs;
    dbs.exec(
        dbs.systemPath(),
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 65540) "
                       "INSERT INTO FCMSFL (FL000, FL001, FL002) SELECT '40', 'W101', 'item ' || i FROM n"));
    platform::TADOConnection connection;
    connection.setEngine({platform::Engine::Embedded, {}});
    connection.setConnectionString(dbs.connectionString(QStringLiteral("system")));
    platform::TADOQuery query;
    query.setConnection(&connection);
    int added = 0;
    QString last;
    statistics::loadJobItems(query, [&](const QString& item) {
        ++added;
        last = item;
    });
    EXPECT_EQ(added, 65535);
    EXPECT_EQ(last, QStringLiteral("W101_item 65535"));
    EXPECT_FALSE(query.Active());
}
