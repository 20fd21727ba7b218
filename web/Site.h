#pragma once

// The browser face: the summary, the trend, attainment and the orders behind a figure as pages,
// and their files as downloads, for users signed in with their own SQL Server login. Each user has
// a session of their own on a database thread of their own, so the database decides what each may
// read; nothing is shared between users. Everything here runs on one thread (the program's main
// thread): the HTTP server hands each request over, and the answer goes back through its
// Responder when the user's database thread has answered.

#include "http/Server.h"
#include "session/SessionThread.h"
#include "settings/DeploymentSettings.h"
#include "settings/WebSettings.h"
#include "report/Attainment.h"
#include "report/PeriodState.h"
#include "report/Trend.h"
#include "web/KeptFigures.h"
#include "web/Language.h"
#include "web/Pages.h"
#include "web/SignInGuard.h"

#include <QByteArray>
#include <QPointer>
#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

namespace web {

struct SiteOptions {
    // The site's [Deployment]: the server, its encryption and authority, the catalogs. A user's
    // own login and password take the place of SqlUser and SqlPassword.
    settings::DeploymentSettings deployment;
    settings::WebSettings web;
    // [Targets] MonthlyShares: the seasonal profile attainment's pace follows; nothing: even by days.
    std::optional<report::MonthShares> monthShares;
    // The embedded engine has no logins: one-time sign-in links (newSignInLink()) stand in for
    // them, on a loopback listener only.
    bool signInByLink = false;
    // The listener speaks TLS: cookies and HSTS as for a secure site.
    bool secure = true;
    // Today's date, for start-up and the figures' pace; the system's date unless a test says.
    std::function<QDate()> today;
    // Applied to each session's company connection (tests: a gate or a counter).
    session::ConnectionSetup companySetup{};
};

class Site : public QObject {
    Q_OBJECT

  public:
    explicit Site(SiteOptions options, QObject* parent = nullptr);
    ~Site() override;

    // Answers one request, on this object's thread (the server's handler posts it here).
    void handle(platform::http::Request request, platform::http::Responder respond);

    // A fresh one-time sign-in link's path and query ("/sign-in?token=..."), for a site that signs
    // in by link; the one before it stays good until it is used.
    QString newSignInLink();

    int sessionCount() const { return static_cast<int>(sessions_.size()); }

  signals:
    // A one-time sign-in link has been used: a new one may be offered.
    void signInLinkUsed();

  private:
    struct UserSession;
    struct Call;

    // The routes.
    void route(const std::shared_ptr<Call>& call);
    void showSignIn(const std::shared_ptr<Call>& call, const QString& message, int status = 200);
    void signInByPassword(const std::shared_ptr<Call>& call);
    void signInByLink(const std::shared_ptr<Call>& call, const QString& token);
    void signOut(const std::shared_ptr<Call>& call, UserSession& user);
    void showSummary(const std::shared_ptr<Call>& call, UserSession& user, const QString& format);
    void showTrend(const std::shared_ptr<Call>& call, UserSession& user, const QString& format);
    void showAttainment(const std::shared_ptr<Call>& call, UserSession& user);
    void showOrders(const std::shared_ptr<Call>& call, UserSession& user);
    // The jobs: the form, or the one question before them (`confirm`); running them; their
    // progress.
    void showJobs(const std::shared_ptr<Call>& call, UserSession& user, bool confirm);
    void runJobs(const std::shared_ptr<Call>& call, UserSession& user);
    void serveAsset(const std::shared_ptr<Call>& call, const QString& name);

    // Starts a signed-in user's session: their own database thread, its start-up and both
    // connections opened with their login, the password forgotten; `done` gets the session or
    // why not.
    void openSession(const std::shared_ptr<Call>& call, const QString& login, QString password);
    UserSession* sessionOf(const std::shared_ptr<Call>& call);
    void endSession(const QByteArray& id, const QString& why);
    void endIdleSessions();

    // Runs `work` on the user's database thread, then `done` here; nothing when the session has
    // ended meanwhile. A failure is shown to the user (after `failed`, when given); a lost
    // connection ends the session and sends the user to sign in again.
    // A read that is not `light` waits for one of the site's places for reads (as many as the
    // machine has cores), within MaxReadsWaiting; past that the user gets the busy page.
    template <class T>
    void read(const std::shared_ptr<Call>& call, UserSession& user, const QString& what,
              std::function<T(session::Session&)> work, std::function<void(const T&)> done,
              std::function<void()> failed = {}, bool light = false);
    struct ReadPlace;
    bool whenReadsAllow(std::function<void()> start);
    void readEnded();
    void showBusy(const std::shared_ptr<Call>& call);
    // The figures of a page of the period, read once for everyone (KeptFigures): the user's own
    // version read first, then what is kept at that version, or a read of them.
    template <class T>
    void keptRead(const std::shared_ptr<Call>& call, UserSession& user, KeptFigures<T>& kept, const QString& key,
                  report::PeriodSource source, const calendar::Period& period, const QString& what,
                  std::function<T(session::Session&)> work, std::function<bool(const T&)> keepable,
                  std::function<void(const std::shared_ptr<const T>&, const QString& version)> done);
    // A page of figures with its ETag: 304 when the browser has it already.
    void answerPage(const std::shared_ptr<Call>& call, const Frame& frame, const std::string& tag,
                    const std::function<QByteArray()>& content);
    Frame userFrame(const std::shared_ptr<Call>& call, const UserSession& user, const QString& title,
                    const QString& section, const QString& periodQuery) const;

    SiteOptions options_;
    SignInGuard guard_;
    QHash<QByteArray, UserSession*> sessions_;  // by session id; children of this object
    QSet<QByteArray> signInLinks_;              // one-time tokens not yet used
    int signInsUnderWay_ = 0;
    const int readsAtOnce_;
    int readsRunning_ = 0;
    std::deque<std::function<void()>> readsWaiting_;
    bool closing_ = false;
    KeptFigures<session::SummaryFill> keptSummaries_;
    KeptFigures<report::TrendTable> keptTrends_;
    QTimer idleSweep_;
};

}  // namespace web
