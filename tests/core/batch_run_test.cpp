// A batch over the database thread as every face runs it: the jobs in list order, each storing
// whole or not at all, a code that names no job skipped, a refused job counted and the next run,
// a Stop that ends the running statement and the batch, a question answered no, a batch held
// before its next job; and an asker that goes before its answer.

#include "session/BatchRun.h"
#include "session/SessionThread.h"
#include "statistics/Jobs.h"
#include "support/GatedBackend.h"
#include "support/TdsServer.h"
#include "support/TestDatabase.h"
#include "support/TestInstallation.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <stdexcept>

namespace {

// The databases of company C01 on 15 June 2005, with one counted order of S1 in week 3 and month 1
// of 2005, and a database thread whose company statements pass a gate: the INSERTs of the jobs
// `gatedJobs` names wait there while it is closed.
class Databases {
  public:
    // `timeoutSeconds`: the statements' time-out, the connection's when 0.
    explicit Databases(const QStringList& gatedJobs = {}, int timeoutSeconds = 0) {
        writeLoginSettings(dbs, "C01");
        dbs.exec(dbs.systemPath(),
                 QStringLiteral("INSERT INTO FCMSDT (DT002, DT003, DT004) VALUES (25, '20050612', '20050618')"));
        company(QStringLiteral(
            "INSERT INTO COPTC (TC001, TC002, TC003, TC006, TC009, TC027, TC029, TC030, TC031) "
            "VALUES ('3221', 'A1', '20050112', 'S1', 1, 'Y', 0, 0, 5)"));
        const QString folder = dbs.folder();
        const auto gated = [gatedJobs](const std::string& sql) {
            if (sql.rfind("INSERT", 0) != 0) return false;
            for (const QString& code : gatedJobs)
                if (sql.find("'" + code.toStdString() + "'") != std::string::npos) return true;
            return false;
        };
        database = std::make_unique<session::SessionThread>(
            embeddedDeployment(dbs), QDate(2005, 6, 15), [this, folder, gated, timeoutSeconds](platform::Connection& c) {
                c.setBackendFactory([this, folder, gated, timeoutSeconds](const platform::Connection& connection) {
                    return std::make_unique<GatedBackend>(
                        platform::openSqlite(folder, QStringLiteral("C01"),
                                             timeoutSeconds ? timeoutSeconds : connection.commandTimeout()),
                        gate, gated);
                });
            });
        const session::StartUp startUp =
            database->begin<session::StartUp>([](session::Session& s) { return s.startUp(); }).get();
        if (startUp.failedStep != session::StartUpStep::Done) throw std::runtime_error(startUp.failure.toStdString());
    }

    void company(const QString& sql) const { dbs.exec(dbs.companyPath(), sql); }
    std::vector<QString> runRecords() const {
        return dbs.rows(dbs.companyPath(), QStringLiteral("SELECT XY001 FROM FADMXY ORDER BY rowid"));
    }
    std::vector<QString> figureJobs() const {
        return dbs.rows(dbs.companyPath(), QStringLiteral("SELECT DISTINCT XX001 FROM FADMXX ORDER BY XX001"));
    }

    TestDatabases dbs;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::unique_ptr<session::SessionThread> database;
};

// Handles events until `condition` holds; false after ten seconds.
bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST(BatchRun, RunsTheListAsEveryFaceDoes) {
    const struct Case {
        const char* name;
        QStringList codes;
        const char* refused;   // a job whose run record the database refuses
        const char* stopAt;    // Stop while this job's statement runs
        const char* declined;  // the question before this job answered no
        bool answerLater;      // the questions answered after their signal, as a browser does
        QStringList events;
        std::vector<QString> stored;  // the run records, in order
        bool stopped;
    } cases[] = {
        {"the whole list", {"W101", "M101", "Y101"}, nullptr, nullptr, nullptr, false,
         {"asked W101", "started W101", "stored W101", "asked M101", "started M101", "stored M101", "asked Y101",
          "started Y101", "stored Y101", "done 3/0"},
         {"W101", "M101", "Y101"}, false},
        {"codes that name no job are skipped", {"X999", "w101", "", "M1O1"}, nullptr, nullptr, nullptr, true,
         {"asked W101", "started W101", "stored W101", "done 1/0"}, {"W101"}, false},
        {"a refused job is counted and the next one runs", {"W101", "M101", "Y101"}, "M101", nullptr, nullptr,
         true,
         {"asked W101", "started W101", "stored W101", "asked M101", "started M101", "failed M101", "asked Y101",
          "started Y101", "stored Y101", "done 2/1"},
         {"W101", "Y101"}, false},
        {"a Stop ends the running job and the batch", {"W101", "M101", "Y101"}, nullptr, "M101", nullptr, false,
         {"asked W101", "started W101", "stored W101", "asked M101", "started M101", "stopped M101", "done 1/0"},
         {"W101"}, true},
        {"a question answered no ends the batch before its job", {"W101", "M101", "Y101"}, nullptr, nullptr,
         "M101", true, {"asked W101", "started W101", "stored W101", "asked M101", "done 1/0"}, {"W101"}, true},
        {"an empty list", {}, nullptr, nullptr, nullptr, false, {"done 0/0"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Databases d(c.stopAt ? QStringList{QString::fromLatin1(c.stopAt)} : QStringList{});
        if (c.refused)
            d.company(QStringLiteral("CREATE TRIGGER REFUSE BEFORE INSERT ON FADMXY WHEN NEW.XY001 = '%1' "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                        .arg(QLatin1String(c.refused)));
        if (c.stopAt) d.gate->close();

        session::BatchRun run(*d.database, c.codes, calendar::Period::fromBoxes(QStringLiteral("2005"), 3, 1));
        run.setAskBeforeEachJob(true);
        QStringList events;
        QObject::connect(&run, &session::BatchRun::questionAsked, [&](const statistics::JobSpec& job) {
            events << QStringLiteral("asked ") + QLatin1String(job.code);
            const bool yes = !c.declined || qstrcmp(job.code, c.declined) != 0;
            if (c.answerLater)
                QTimer::singleShot(0, &run, [&run, yes] { run.answer(yes); });
            else
                run.answer(yes);
        });
        QObject::connect(&run, &session::BatchRun::jobStarted, [&](const statistics::JobSpec& job) {
            events << QStringLiteral("started ") + QLatin1String(job.code);
        });
        QObject::connect(&run, &session::BatchRun::jobStored, [&](const statistics::JobSpec& job) {
            events << QStringLiteral("stored ") + QLatin1String(job.code);
        });
        QObject::connect(&run, &session::BatchRun::jobFailed, [&](const statistics::JobSpec& job) {
            events << QStringLiteral("failed ") + QLatin1String(job.code);
        });
        QObject::connect(&run, &session::BatchRun::jobStopped, [&](const statistics::JobSpec& job) {
            events << QStringLiteral("stopped ") + QLatin1String(job.code);
        });
        QObject::connect(&run, &session::BatchRun::finished, [&] {
            events << QStringLiteral("done %1/%2").arg(run.progress().stored()).arg(run.progress().failed());
        });
        run.start();
        if (c.stopAt) {
            ASSERT_TRUE(waitFor([&] { return d.gate->waiting() > 0; }));
            run.stop();
        }
        ASSERT_TRUE(waitFor([&] { return run.ended(); }));
        d.gate->open();
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(d.runRecords(), c.stored);
        EXPECT_EQ(d.figureJobs().size(), c.stored.size());  // every stored job's figures, no other
        EXPECT_EQ(run.progress().wasStopped(), c.stopped);
        EXPECT_EQ(run.progress().itemCount(), c.codes.size());
    }
}

// A write lock another program holds on the company's file: the first job waits its time-out and
// fails naming the file, and the batch ends there, the jobs after it not tried (each would wait as
// long) and named as not run.
TEST(BatchRun, ALockHeldElsewhereEndsTheBatchAfterOneTimeOut) {
    Databases d({}, 1);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(d.dbs.companyPath()).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    session::BatchRun run(*d.database, {"W101", "M101", "Y101", "W102"},
                          calendar::Period::fromBoxes(QStringLiteral("2005"), 3, 1));
    QStringList failed;
    QString cause;
    QObject::connect(&run, &session::BatchRun::jobFailed,
                     [&](const statistics::JobSpec& job, const calendar::Period&, const statistics::JobOutcome& outcome) {
                         failed << QLatin1String(job.code);
                         cause = outcome.cause;
                         EXPECT_TRUE(outcome.noAnswer);
                     });
    run.start();
    ASSERT_TRUE(waitFor([&] { return run.ended(); }));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_EQ(failed, QStringList{"W101"});
    EXPECT_TRUE(cause.contains(QDir::toNativeSeparators(d.dbs.companyPath()))) << cause.toStdString();
    EXPECT_TRUE(run.progress().endedByNoAnswer());
    EXPECT_FALSE(run.progress().wasStopped());
    EXPECT_EQ(run.progress().notRun(), (QStringList{"M101", "Y101", "W102"}));
    EXPECT_TRUE(d.runRecords().empty());

    // With the lock gone the same batch runs whole.
    session::BatchRun again(*d.database, {"W101", "M101", "Y101", "W102"},
                            calendar::Period::fromBoxes(QStringLiteral("2005"), 3, 1));
    again.start();
    ASSERT_TRUE(waitFor([&] { return again.ended(); }));
    EXPECT_EQ(again.progress().stored(), 4);
    EXPECT_TRUE(again.progress().notRun().isEmpty());
}

// A Stop while the job waits for a lock another program holds ends the job there, long before the
// lock's time-out: nothing stored, the batch stopped rather than failed.
TEST(BatchRun, AStopEndsAJobThatWaitsForALock) {
    constexpr int kTimeOutSeconds = 60;
    Databases d({}, kTimeOutSeconds);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(d.dbs.companyPath()).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    session::BatchRun run(*d.database, {"W101", "M101"}, calendar::Period::fromBoxes(QStringLiteral("2005"), 3, 1));
    run.start();
    ASSERT_TRUE(waitFor([&] { return run.jobRunning(); }));
    QElapsedTimer waiting;
    waiting.start();
    waitFor([&] { return waiting.elapsed() > 300; });  // well into the wait for the lock
    QElapsedTimer sinceStop;
    sinceStop.start();
    run.stop();
    const bool ended = waitFor([&] { return run.ended(); });
    const qint64 stoppedAfter = sinceStop.elapsed();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    ASSERT_TRUE(ended);
    // Far inside the time-out: the wait ended with the Stop, not with the lock.
    EXPECT_LT(stoppedAfter, kTimeOutSeconds * 1000 / 6);
    EXPECT_TRUE(run.progress().wasStopped());
    ASSERT_NE(run.progress().stoppedJob(), nullptr);
    EXPECT_STREQ(run.progress().stoppedJob()->code, "W101");
    EXPECT_EQ(run.progress().failed(), 0);
    EXPECT_FALSE(run.progress().endedByNoAnswer());
    EXPECT_TRUE(d.runRecords().empty());
}

// A held batch starts no job: the job running when it is held ends as it would, the next is not
// asked about, an answer given meanwhile is kept; resumed, it goes on where it was held, and a
// stop while held ends it as a stop does.
TEST(BatchRun, AHeldBatchStartsNoJobUntilItGoesOn) {
    const struct Case {
        const char* name;
        bool atQuestion;  // held at M101's question (and answered yes), else while M101 runs
        bool stop;        // stopped while held, else resumed
        QStringList whileHeld;
        QStringList events;
        std::vector<QString> stored;
    } cases[] = {
        {"held while a job runs", false, false,
         {"asked W101", "started W101", "stored W101", "asked M101", "started M101", "stored M101"},
         {"asked W101", "started W101", "stored W101", "asked M101", "started M101", "stored M101", "asked Y101",
          "started Y101", "stored Y101", "done 3/0"},
         {"W101", "M101", "Y101"}},
        {"held at a question", true, false, {"asked W101", "started W101", "stored W101", "asked M101"},
         {"asked W101", "started W101", "stored W101", "asked M101", "started M101", "stored M101", "asked Y101",
          "started Y101", "stored Y101", "done 3/0"},
         {"W101", "M101", "Y101"}},
        {"stopped while held and a job runs", false, true,
         {"asked W101", "started W101", "stored W101", "asked M101", "started M101"},
         {"asked W101", "started W101", "stored W101", "asked M101", "started M101", "stopped M101", "done 1/0"},
         {"W101"}},
        {"stopped while held at a question", true, true, {"asked W101", "started W101", "stored W101", "asked M101"},
         {"asked W101", "started W101", "stored W101", "asked M101", "done 1/0"}, {"W101"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Databases d({"M101"});
        d.gate->close();
        session::BatchRun run(*d.database, {"W101", "M101", "Y101"},
                              calendar::Period::fromBoxes(QStringLiteral("2005"), 3, 1));
        run.setAskBeforeEachJob(true);
        QStringList events;
        const auto told = [&events](const char* what) {
            return [&events, what](const statistics::JobSpec& job) {
                events << QLatin1String(what) + QLatin1String(job.code);
            };
        };
        QObject::connect(&run, &session::BatchRun::questionAsked, [&](const statistics::JobSpec& job) {
            told("asked ")(job);
            if (c.atQuestion && qstrcmp(job.code, "M101") == 0) run.hold();
            run.answer(true);
        });
        QObject::connect(&run, &session::BatchRun::jobStarted, told("started "));
        QObject::connect(&run, &session::BatchRun::jobStored, told("stored "));
        QObject::connect(&run, &session::BatchRun::jobFailed, told("failed "));
        QObject::connect(&run, &session::BatchRun::jobStopped, told("stopped "));
        QObject::connect(&run, &session::BatchRun::finished, [&] {
            events << QStringLiteral("done %1/%2").arg(run.progress().stored()).arg(run.progress().failed());
        });
        run.start();
        if (c.atQuestion) {
            ASSERT_TRUE(waitFor([&] { return events.contains(QStringLiteral("asked M101")); }));
        } else {
            ASSERT_TRUE(waitFor([&] { return d.gate->waiting() > 0; }));
            run.hold();
        }
        EXPECT_TRUE(run.held());
        if (!c.stop) {
            // The job running ends and its answer arrives; nothing more is asked of the thread.
            d.gate->open();
            ASSERT_TRUE(waitFor([&] { return !run.jobRunning() && !d.database->busy(); }));
        }
        EXPECT_EQ(events, c.whileHeld);
        EXPECT_FALSE(run.ended());
        if (c.stop) {
            run.stop();
        } else {
            run.resume();
        }
        ASSERT_TRUE(waitFor([&] { return run.ended(); }));
        d.gate->open();
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(d.runRecords(), c.stored);
    }
}

// One batch of a company at a time, whichever session starts it: beside a running one, a batch
// that may not wait is refused and told whose is running; one that may wait runs after it, and the
// two never interleave their jobs.
TEST(BatchRun, OneBatchOfACompanyAtATime) {
    Databases d({"M101"});
    d.gate->close();
    const calendar::Period period = calendar::Period::fromBoxes(QStringLiteral("2005"), 3, 1);
    session::BatchRun first(*d.database, {"W101", "M101", "Y101"}, period);
    session::BatchHolder window = session::BatchHolder::here(QStringLiteral("window"), QStringLiteral("bob"));
    first.setHolder(window);
    first.start();
    ASSERT_TRUE(waitFor([&] { return d.gate->waiting() > 0; }));

    // Another session on the same databases, as another program would have.
    session::SessionThread other(embeddedDeployment(d.dbs), QDate(2005, 6, 15));
    ASSERT_EQ(other.begin<session::StartUp>([](session::Session& s) { return s.startUp(); }).get().failedStep,
              session::StartUpStep::Done);
    session::BatchRun refused(other, {"W101"}, period);
    refused.setHolder(session::BatchHolder::here(QStringLiteral("browser"), QStringLiteral("alice")));
    QStringList told;
    QObject::connect(&refused, &session::BatchRun::refused,
                     [&](const session::BatchHolder& running) { told << running.description(); });
    refused.start();
    ASSERT_TRUE(waitFor([&] { return refused.ended(); }));
    ASSERT_TRUE(refused.refusedBy().has_value());
    EXPECT_EQ(refused.refusedBy()->face, QStringLiteral("window"));
    EXPECT_EQ(refused.refusedBy()->user, QStringLiteral("bob"));
    EXPECT_EQ(refused.refusedBy()->since.toSecsSinceEpoch(), window.since.toSecsSinceEpoch());
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(refused.progress().stored(), 0);

    session::BatchRun waiting(other, {"W101", "M101", "Y101"}, period);
    waiting.setWaitForOthers(std::chrono::seconds(60));
    int waited = 0;
    QObject::connect(&waiting, &session::BatchRun::waiting, [&] { ++waited; });
    waiting.start();
    ASSERT_TRUE(waitFor([&] { return waited > 0; }));
    EXPECT_FALSE(waiting.jobRunning());
    d.gate->open();
    ASSERT_TRUE(waitFor([&] { return first.ended() && waiting.ended(); }));
    EXPECT_EQ(first.progress().stored(), 3);
    EXPECT_EQ(waiting.progress().stored(), 3);
    EXPECT_EQ(d.runRecords(), (std::vector<QString>{"W101", "M101", "Y101", "W101", "M101", "Y101"}));
}

// The same on SQL Server, through FreeTDS to the stand-in server, which keeps application locks as
// SQL Server does: the second batch is refused and learns the first's login from the server, and
// which face started it and when from what the first said of itself.
TEST(BatchRun, OneBatchOfACompanyAtATimeOnSqlServer) {
    TdsServer server;
    server.setLogin(QStringLiteral("sales"), QStringLiteral("pw-1"), {QStringLiteral("ERPSYS"), QStringLiteral("C01")});
    const auto sent = [](const QString& sql) {
        return TdsServer::normalise(QString::fromStdString(platform::parseParameters(sql).text));
    };
    server.setReply(sent(calendar::currentWeekStatement()),
                    TdsServer::Reply::result({TdsServer::integer(QStringLiteral("DT002"))}, {{12}}));
    server.setReply(sent(statistics::stampWidthStatement()),
                    TdsServer::Reply::result({TdsServer::integer(QStringLiteral("Width"))}, {{20}}));
    // No counted order's date is no date.
    server.setReply(sent(statistics::undatedOrdersStatement(platform::Dialect::TSql)),
                        TdsServer::Reply::result({TdsServer::varchar(QStringLiteral("TC001"), 4),
                                                  TdsServer::varchar(QStringLiteral("TC002"), 11),
                                                  TdsServer::varchar(QStringLiteral("TC003"), 8)},
                                                 {}));
    for (const statistics::JobSpec& job : statistics::jobTable())
        server.setReply(sent(statistics::jobBatchStatement(job)),
                        job.period == calendar::PeriodKind::Month ? TdsServer::Reply::rowCount(3).after(2)
                                                                  : TdsServer::Reply::rowCount(3));
    TestDatabases dbs;
    writeLoginSettings(dbs, "C01");
    settings::DeploymentSettings deployment;
    deployment.engine = {platform::Engine::SqlServer, QStringLiteral("FreeTDS"), {false, false, {}}};
    deployment.serverAddress = QStringLiteral("127.0.0.1,%1").arg(server.port());
    deployment.alternateServer = deployment.serverAddress;
    deployment.sqlUser = QStringLiteral("sales");
    deployment.sqlPassword = QStringLiteral("pw-1");
    deployment.systemCatalog = QStringLiteral("ERPSYS");
    deployment.windowsDirectory = QDir(dbs.folder()).filePath(QStringLiteral("windows"));
    session::SessionThread first(deployment, QDate(2026, 3, 18)), second(deployment, QDate(2026, 3, 18));
    for (session::SessionThread* database : {&first, &second})
        ASSERT_EQ(database->begin<session::StartUp>([](session::Session& s) { return s.startUp({true, false}); })
                      .get()
                      .failedStep,
                  session::StartUpStep::Done);
    const calendar::Period period = calendar::Period::fromBoxes(QStringLiteral("2026"), 10, 3);
    session::BatchRun running(first, {"W101", "M101"}, period);
    const session::BatchHolder holder = session::BatchHolder::here(QStringLiteral("window"), QStringLiteral("assistant"));
    running.setHolder(holder);
    running.start();
    ASSERT_TRUE(waitFor([&] { return running.jobRunning() && running.currentJob()->code == std::string("M101"); }));
    session::BatchRun refused(second, {"W101"}, period);
    refused.start();
    ASSERT_TRUE(waitFor([&] { return refused.ended(); }));
    ASSERT_TRUE(refused.refusedBy().has_value());
    // The login and host as the server knows them; the face and the batch's start as its holder
    // said them.
    EXPECT_EQ(refused.refusedBy()->user, QStringLiteral("sales"));
    EXPECT_FALSE(refused.refusedBy()->host.isEmpty());
    EXPECT_EQ(refused.refusedBy()->face, QStringLiteral("window"));
    EXPECT_EQ(refused.refusedBy()->since.toSecsSinceEpoch(), holder.since.toSecsSinceEpoch());
    ASSERT_TRUE(waitFor([&] { return running.ended() && !first.busy(); }));
    EXPECT_EQ(running.progress().stored(), 2);
    QStringList locks;
    for (const auto& e : server.lockEvents())
        locks << QStringLiteral("%1 %2 %3").arg(e.connection).arg(e.call).arg(e.result);
    ASSERT_EQ(locks.size(), 3) << locks.join(u',').toStdString();
    EXPECT_TRUE(locks[0].endsWith(QStringLiteral("sp_getapplock 0")));
    EXPECT_TRUE(locks[1].endsWith(QStringLiteral("sp_getapplock -1")));
    EXPECT_TRUE(locks[2].endsWith(QStringLiteral("sp_releaseapplock 0")));
}

// A read whose asker goes while it waits never runs, and its answer reaches nobody; a read asked
// again by the same asker replaces the one that waits.
TEST(BatchRun, AReadWhoseAskerHasGoneIsDropped) {
    Databases d({"M101"});
    d.gate->close();
    session::BatchRun run(*d.database, {"M101"}, calendar::Period::fromBoxes(QStringLiteral("2005"), 3, 1));
    run.start();
    ASSERT_TRUE(waitFor([&] { return d.gate->waiting() > 0; }));

    int ran = 0;
    int answered = 0;
    auto asker = std::make_unique<QObject>();
    const QString behind = d.database->ask<int>(
        asker.get(), QStringLiteral("read"), [&ran](session::Session&) { return ++ran; },
        [&answered](const session::Answer<int>&) { ++answered; });
    EXPECT_EQ(behind, QStringLiteral("作業 M101"));
    QObject other;
    QStringList answers;
    for (const int asked : {1, 2}) {
        d.database->ask<int>(
            &other, QStringLiteral("read"), [asked](session::Session&) { return asked; },
            [&answers](const session::Answer<int>& a) { answers << QString::number(a.result()); });
    }
    asker.reset();
    d.gate->open();
    ASSERT_TRUE(waitFor([&] { return run.ended() && !d.database->busy(); }));
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(answers, QStringList{QStringLiteral("2")});
    EXPECT_EQ(d.runRecords(), std::vector<QString>{QStringLiteral("M101")});
}

}  // namespace
