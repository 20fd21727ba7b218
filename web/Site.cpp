#include "web/Site.h"

#include "base/FailureLog.h"
#include "report/Attainment.h"
#include "report/SummaryExport.h"
#include "report/SummaryRead.h"
#include "statistics/Jobs.h"
#include "web/Html.h"
#include "web/JobPages.h"
#include "web/Pages.h"
#include "session/BatchRun.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <chrono>

namespace web {

using platform::http::Request;
using platform::http::Responder;
using platform::http::Response;

namespace {

// The session's cookie: sent back over the site's own requests only, never to script.
constexpr const char* kSessionCookie = "__Host-salesstats";
// The sign-in form's own token, as a cookie and a field, before anyone is signed in.
constexpr const char* kSignInCookie = "__Host-salesstats-sign-in";

// 256 random bits from the system's generator, as hex.
QByteArray randomToken() {
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

// Compares two secrets in a time that does not tell how much of them matched.
bool sameSecret(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size() || a.isEmpty()) return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// The content disposition of a download: its name in ASCII for old readers and in UTF-8 as RFC
// 6266 and RFC 5987 give it.
std::string attachment(const QString& fileName) {
    QString ascii;
    for (const QChar c : fileName) ascii += (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'"' && c != u'\\') ? c : QChar(u'_');
    return QStringLiteral("attachment; filename=\"%1\"; filename*=UTF-8''%2")
        .arg(ascii, QString::fromLatin1(QUrl::toPercentEncoding(fileName)))
        .toStdString();
}

}  // namespace

// A signed-in user: their own database thread and session, and what start-up found.
struct Site::UserSession : QObject {
    QByteArray id;
    QByteArray csrf;
    QString login;
    QString address;
    std::unique_ptr<session::SessionThread> database;
    session::StartUp startUp;
    bool mayAddRows = false;  // the login may add the rows the jobs add: the run button shows
    QElapsedTimer lastUse;
    // The user's batch, while it runs and after, for its progress page; a child of this session.
    session::BatchRun* batch = nullptr;
    BatchProgress progress;

    // The batch goes first, while the database thread it runs on is still there.
    ~UserSession() override { delete batch; }

    // Idle past `minutes` since its last request; a session whose batch runs is never idle, so
    // that closing the browser does not stop the jobs.
    bool idleFor(int minutes) const {
        if (batch && !batch->ended()) return false;
        return lastUse.hasExpired(std::chrono::milliseconds(std::chrono::minutes(minutes)).count());
    }
};

// What a sign-in finds: start-up, and whether the login may run the jobs.
struct SignedIn {
    session::StartUp startUp;
    bool mayAddRows = false;
};

// How long a browser may keep an answer: not at all, the site's own files an hour, a page of
// figures only to ask again whether it has changed (ETag).
enum class Caching { None, Asset, Revalidate };

// One request on its way: what was asked, the one answer it gets, and how pages speak to its user.
struct Site::Call {
    Request request;
    Responder respond;
    Language language = Language::Chinese;
    bool secure = false;
    // How long the database thread took for what the answer shows, for Server-Timing.
    std::optional<double> readMilliseconds;

    std::optional<QString> query(const char* name) const {
        const auto value = request.queryValue(name);
        return value ? std::optional<QString>(QString::fromStdString(*value)) : std::nullopt;
    }
    std::optional<QString> form(const char* name) const {
        const auto value = request.formValue(name);
        return value ? std::optional<QString>(QString::fromStdString(*value)) : std::nullopt;
    }

    // What every answer carries: the browser may load nothing but the site's own scripts and
    // styles, frame it nowhere, send no referrer, guess no type; secure sites are HTTPS only.
    void send(int status, const QByteArray& contentType, QByteArray body,
              std::vector<std::pair<std::string, std::string>> headers = {}, Caching caching = Caching::None) const {
        Response response;
        response.status = status;
        response.headers = std::move(headers);
        response.headers.emplace_back("Content-Type", contentType.toStdString());
        response.headers.emplace_back(
            "Content-Security-Policy",
            "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
            "form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
        response.headers.emplace_back("X-Content-Type-Options", "nosniff");
        response.headers.emplace_back("Referrer-Policy", "no-referrer");
        response.headers.emplace_back("X-Frame-Options", "DENY");
        response.headers.emplace_back("Cross-Origin-Opener-Policy", "same-origin");
        response.headers.emplace_back("Cross-Origin-Resource-Policy", "same-origin");
        response.headers.emplace_back("Permissions-Policy", "camera=(), microphone=(), geolocation=(), payment=()");
        // The figures are the company's: no copy in any shared cache. The site's own files keep an
        // hour; a page of figures is kept by the browser only to be asked again (ETag) each time.
        response.headers.emplace_back("Cache-Control", caching == Caching::Asset         ? "private, max-age=3600"
                                                       : caching == Caching::Revalidate ? "private, no-cache"
                                                                                        : "no-store");
        if (secure) response.headers.emplace_back("Strict-Transport-Security", "max-age=31536000");
        if (readMilliseconds)
            response.headers.emplace_back("Server-Timing", "read;dur=" + std::to_string(*readMilliseconds));
        response.body = body.toStdString();
        respond(std::move(response));
    }
    void page(int status, const Frame& frame, const QString& content,
              std::vector<std::pair<std::string, std::string>> headers = {}, Caching caching = Caching::None) const {
        send(status, "text/html; charset=utf-8", documentBytes(frame, content.toUtf8()), std::move(headers), caching);
    }
    void redirect(const QString& location, std::vector<std::pair<std::string, std::string>> headers = {}) const {
        headers.emplace_back("Location", location.toStdString());
        send(303, "text/plain; charset=utf-8", "", std::move(headers));
    }
    Frame frame(const QString& title) const {
        Frame f;
        f.language = language;
        f.title = title;
        return f;
    }
};

Site::Site(SiteOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), readsAtOnce_(std::max(2, QThread::idealThreadCount())) {
    if (!options_.today) options_.today = [] { return QDate::currentDate(); };
    idleSweep_.setInterval(std::chrono::seconds(30));
    connect(&idleSweep_, &QTimer::timeout, this, &Site::endIdleSessions);
    idleSweep_.start();
}

Site::~Site() {
    closing_ = true;
    // Each session's thread stops what it runs and ends with its connections.
    const auto sessions = sessions_;
    for (UserSession* user : sessions) delete user;
}

QString Site::newSignInLink() {
    const QByteArray token = randomToken();
    signInLinks_.insert(token);
    return QStringLiteral("/sign-in?token=") + QString::fromLatin1(token);
}

void Site::handle(Request request, Responder respond) {
    auto call = std::make_shared<Call>();
    call->language = preferredLanguage(request.header("accept-language"));
    call->secure = request.secure;
    call->request = std::move(request);
    call->respond = std::move(respond);
    const LanguageScope language(call->language);
    route(call);
}

// ---------------------------------------------------------------------------------------------
// Routes

void Site::route(const std::shared_ptr<Call>& call) {
    const Request& r = call->request;
    const QString path = QString::fromStdString(r.path);
    const bool get = r.method == "GET" || r.method == "HEAD";
    const bool post = r.method == "POST";
    if (!get && !post) {
        call->send(405, "text/plain; charset=utf-8", "Method Not Allowed", {{"Allow", "GET, HEAD, POST"}});
        return;
    }
    if (path.startsWith(QLatin1String("/static/")) && get) {
        serveAsset(call, path.mid(8));
        return;
    }
    if (path == QLatin1String("/sign-in")) {
        if (post) {
            signInByPassword(call);
        } else if (const auto token = call->query("token"); token && options_.signInByLink) {
            signInByLink(call, *token);
        } else {
            showSignIn(call, QString());
        }
        return;
    }
    UserSession* user = sessionOf(call);
    if (!user) {
        // Not signed in, or the session has ended: sign in first. A form sent without a session
        // changes nothing.
        if (post) {
            call->send(403, "text/plain; charset=utf-8", "Forbidden");
            return;
        }
        call->redirect(QStringLiteral("/sign-in"));
        return;
    }
    user->lastUse.start();
    if (post) {
        // Every form that changes something carries the session's token, and comes from this site.
        // With no referrer sent, a browser names the origin of a form "null"; one it names must be
        // this site's.
        const auto origin = r.header("origin");
        const auto host = r.header("host");
        const bool sameOrigin = !origin || *origin == "null" ||
                                (host && (*origin == "https://" + *host || *origin == "http://" + *host));
        if (!sameOrigin || !sameSecret(call->form("csrf").value_or(QString()).toLatin1(), user->csrf)) {
            platform::FailureLog::write(QStringLiteral("web"),
                              QStringLiteral("A form without its token was refused: %1 %2 from %3 for %4")
                                  .arg(QString::fromStdString(r.method), path, QString::fromStdString(r.clientAddress),
                                       user->login));
            call->send(403, "text/plain; charset=utf-8", "Forbidden: the form has expired; load the page again.");
            return;
        }
        if (path == QLatin1String("/sign-out")) {
            signOut(call, *user);
            return;
        }
        if (path == QLatin1String("/jobs/run")) {
            runJobs(call, *user);
            return;
        }
        if (path == QLatin1String("/jobs/stop")) {
            if (user->batch && !user->batch->ended()) user->batch->stop();
            call->redirect(QStringLiteral("/jobs/progress"));
            return;
        }
        call->send(404, "text/plain; charset=utf-8", "Not Found");
        return;
    }
    if (path == QLatin1String("/")) {
        call->redirect(QStringLiteral("/summary"));
    } else if (path == QLatin1String("/summary")) {
        showSummary(call, *user, {});
    } else if (path == QLatin1String("/summary.xlsx")) {
        showSummary(call, *user, QStringLiteral("xlsx"));
    } else if (path == QLatin1String("/summary.csv")) {
        showSummary(call, *user, QStringLiteral("csv"));
    } else if (path == QLatin1String("/trend")) {
        showTrend(call, *user, {});
    } else if (path == QLatin1String("/trend.xlsx")) {
        showTrend(call, *user, QStringLiteral("xlsx"));
    } else if (path == QLatin1String("/trend.csv")) {
        showTrend(call, *user, QStringLiteral("csv"));
    } else if (path == QLatin1String("/attainment")) {
        showAttainment(call, *user);
    } else if (path == QLatin1String("/orders")) {
        showOrders(call, *user);
    } else if (path == QLatin1String("/jobs")) {
        showJobs(call, *user, false);
    } else if (path == QLatin1String("/jobs/confirm")) {
        showJobs(call, *user, true);
    } else if (path == QLatin1String("/jobs/progress")) {
        Frame frame = userFrame(call, *user, tr("統計作業進度"), QStringLiteral("jobs"), user->progress.periodQuery);
        frame.script = !user->progress.ended;  // the script that asks for the progress
        if (!user->batch) {
            call->redirect(QStringLiteral("/jobs"));
            return;
        }
        call->page(200, frame, progressContent(user->progress, user->csrf));
    } else if (path == QLatin1String("/jobs/status")) {
        call->send(200, "application/json", QJsonDocument(progressJson(user->progress)).toJson(QJsonDocument::Compact));
    } else {
        Frame frame = call->frame(tr("找不到這一頁"));
        call->page(404, frame, messageContent(tr("找不到這一頁"), tr("網址沒有對應的頁面。"), QStringLiteral("/summary"), tr("回銷售統計表")));
    }
}

void Site::serveAsset(const std::shared_ptr<Call>& call, const QString& name) {
    const struct {
        const char* name;
        const char* type;
    } assets[] = {{"site.css", "text/css; charset=utf-8"},
                  {"site.js", "text/javascript; charset=utf-8"},
                  {"chart.min.js", "text/javascript; charset=utf-8"},
                  {"icon.svg", "image/svg+xml"}};
    for (const auto& asset : assets) {
        if (name != QLatin1String(asset.name)) continue;
        QFile file(QStringLiteral(":/web/") + name);
        if (!file.open(QIODevice::ReadOnly)) break;
        call->send(200, asset.type, file.readAll(), {}, Caching::Asset);
        return;
    }
    call->send(404, "text/plain; charset=utf-8", "Not Found");
}

// ---------------------------------------------------------------------------------------------
// Signing in and out

void Site::showSignIn(const std::shared_ptr<Call>& call, const QString& message, int status) {
    // A fresh token for the form, also as a cookie: a form posted from elsewhere has not got it.
    const QByteArray token = randomToken();
    Frame frame = call->frame(tr("登入"));
    call->page(status, frame, signInContent(options_.signInByLink, token, message),
               {{"Set-Cookie", std::string(kSignInCookie) + "=" + token.toStdString() +
                                   "; Path=/; Secure; HttpOnly; SameSite=Strict; Max-Age=3600"}});
}

void Site::signInByPassword(const std::shared_ptr<Call>& call) {
    const Request& r = call->request;
    const QByteArray cookie = QByteArray::fromStdString(r.cookie(kSignInCookie).value_or(std::string()));
    if (options_.signInByLink || !sameSecret(cookie, call->form("csrf").value_or(QString()).toLatin1())) {
        showSignIn(call, tr("登入表單已過期，請再試一次。"), 403);
        return;
    }
    const QString login = call->form("login").value_or(QString()).trimmed();
    QString password = call->form("password").value_or(QString());
    // The body held the password: it goes now, overwritten.
    std::fill(call->request.body.begin(), call->request.body.end(), '\0');
    call->request.body.clear();
    const QString address = QString::fromStdString(r.clientAddress);
    if (login.isEmpty() || login.size() > 128 || password.isEmpty() || password.size() > 128) {
        guard_.refused(login, address, SignInGuard::Clock::now());
        showSignIn(call, tr("登入名稱或密碼不正確。"));
        return;
    }
    constexpr int kSignInsAtOnce = 8;
    if (signInsUnderWay_ >= kSignInsAtOnce) {
        showSignIn(call, tr("登入的人太多，請稍後再試。"), 503);
        return;
    }
    const auto wait = guard_.waitFor(login, address, SignInGuard::Clock::now());
    ++signInsUnderWay_;
    // After five refusals an attempt waits before it is tried: guessing gets slow.
    QTimer::singleShot(wait, this, [this, call, login, password]() mutable {
        const LanguageScope language(call->language);
        openSession(call, login, std::move(password));
    });
}

void Site::signInByLink(const std::shared_ptr<Call>& call, const QString& token) {
    if (!signInLinks_.remove(token.toLatin1())) {
        platform::FailureLog::write(QStringLiteral("web sign-in"),
                          QStringLiteral("A sign-in link that is not (or no longer) good was refused, from %1")
                              .arg(QString::fromStdString(call->request.clientAddress)));
        showSignIn(call, tr("這個登入連結已用過或不正確。"), 403);
        return;
    }
    emit signInLinkUsed();
    ++signInsUnderWay_;
    openSession(call, QString(), QString());
}

void Site::openSession(const std::shared_ptr<Call>& call, const QString& login, QString password) {
    const QString address = QString::fromStdString(call->request.clientAddress);
    const auto finish = [this] { --signInsUnderWay_; };
    if (sessionCount() >= options_.web.maxSessions) {
        finish();
        platform::FailureLog::write(QStringLiteral("web sign-in"),
                          QStringLiteral("%1 from %2 was turned away: %3 sessions are open, the most the site allows")
                              .arg(login.isEmpty() ? QStringLiteral("The link's user") : login, address)
                              .arg(sessionCount()));
        Frame frame = call->frame(tr("網站忙碌"));
        call->page(503, frame,
                   messageContent(tr("網站忙碌"), tr("同時登入的人數已達上限，請稍後再試，或請其他人先登出。"),
                                  QStringLiteral("/sign-in"), tr("再試一次")),
                   {{"Retry-After", "60"}});
        return;
    }
    settings::DeploymentSettings deployment = options_.deployment;
    if (!options_.signInByLink) {
        deployment.sqlUser = login;
        deployment.sqlPassword = std::move(password);
    }
    auto* user = new UserSession;
    user->setParent(this);
    user->login = options_.signInByLink ? tr("示範使用者") : login;
    user->address = address;
    user->database = std::make_unique<session::SessionThread>(std::move(deployment), options_.today(),
                                                              options_.companySetup);
    deployment.sqlPassword.fill(QChar(u' '));
    const bool byLink = options_.signInByLink;
    user->database->ask<SignedIn>(
        user, QStringLiteral("sign-in"),
        [byLink](session::Session& session) {
            SignedIn signedIn;
            session::StartUp& startUp = signedIn.startUp;
            startUp = session.startUp({true, true, true});
            // A login that may not read the job list signs in all the same, without the jobs.
            if (startUp.failedStep == session::StartUpStep::LoadJobList) {
                startUp.failedStep = session::StartUpStep::Done;
                startUp.jobItems.clear();
            }
            if (startUp.failedStep == session::StartUpStep::Done && !byLink) {
                try {
                    session.keepConnectionsForgetPassword();
                } catch (const platform::Exception& e) {
                    startUp.failedStep = session::StartUpStep::ConfigureCompanyConnection;
                    startUp.failure = e.message();
                }
            }
            if (startUp.failedStep == session::StartUpStep::Done) {
                try {
                    signedIn.mayAddRows = session.mayAddFigureRows();
                } catch (const platform::Exception&) {
                    signedIn.mayAddRows = false;
                }
            }
            return signedIn;
        },
        [this, call, user, login, address, finish](const session::Answer<SignedIn>& answer) {
            finish();
            const LanguageScope language(call->language);
            const bool ok = !answer.failed() && answer.result().startUp.failedStep == session::StartUpStep::Done;
            if (!ok) {
                const QString why = answer.failed() ? answer.failure() : answer.result().startUp.failure;
                user->deleteLater();
                const bool refused = why.contains(QLatin1String("Login failed")) || why.contains(QLatin1String("18456"));
                platform::FailureLog::write(QStringLiteral("web sign-in"),
                                  QStringLiteral("%1 from %2 was not signed in: %3")
                                      .arg(login.isEmpty() ? QStringLiteral("The link's user") : login, address, why));
                if (refused) {
                    guard_.refused(login, address, SignInGuard::Clock::now());
                    showSignIn(call, tr("登入名稱或密碼不正確。"));
                } else {
                    showSignIn(call, tr("目前無法連上資料庫，請稍後再試；若一直如此，請告訴系統管理員。"), 503);
                }
                return;
            }
            user->startUp = answer.result().startUp;
            user->mayAddRows = answer.result().mayAddRows;
            user->id = randomToken();
            user->csrf = randomToken();
            user->lastUse.start();
            sessions_.insert(user->id, user);
            if (!login.isEmpty()) guard_.signedIn(login);
            platform::FailureLog::write(QStringLiteral("web sign-in"),
                              QStringLiteral("%1 signed in from %2 for company %3 (%4 sessions open)")
                                  .arg(user->login, address, user->startUp.companyCode)
                                  .arg(sessionCount()));
            // A new session id at every sign-in, and the sign-in form's token gone.
            call->redirect(QStringLiteral("/summary"),
                           {{"Set-Cookie", std::string(kSessionCookie) + "=" + user->id.toStdString() +
                                               "; Path=/; Secure; HttpOnly; SameSite=Strict"},
                            {"Set-Cookie", std::string(kSignInCookie) + "=; Path=/; Secure; HttpOnly; SameSite=Strict; Max-Age=0"}});
        });
}

Site::UserSession* Site::sessionOf(const std::shared_ptr<Call>& call) {
    const auto cookie = call->request.cookie(kSessionCookie);
    if (!cookie || cookie->size() != 64) return nullptr;
    UserSession* user = sessions_.value(QByteArray::fromStdString(*cookie));
    if (!user) return nullptr;
    // A session idle past its time has ended, whether or not the sweep has come by.
    if (user->idleFor(options_.web.sessionIdleMinutes)) {
        endSession(user->id, QStringLiteral("idle"));
        return nullptr;
    }
    return user;
}

void Site::signOut(const std::shared_ptr<Call>& call, UserSession& user) {
    endSession(user.id, QStringLiteral("signed out"));
    call->redirect(QStringLiteral("/sign-in"),
                   {{"Set-Cookie", std::string(kSessionCookie) + "=; Path=/; Secure; HttpOnly; SameSite=Strict; Max-Age=0"}});
}

void Site::endSession(const QByteArray& id, const QString& why) {
    UserSession* user = sessions_.take(id);
    if (!user) return;
    platform::FailureLog::write(QStringLiteral("web sign-out"),
                      QStringLiteral("%1 from %2: the session ended (%3)").arg(user->login, user->address, why));
    // Its database thread stops what runs and ends; what it was asked is dropped.
    user->deleteLater();
}

void Site::endIdleSessions() {
    QList<QByteArray> ended;
    for (UserSession* user : std::as_const(sessions_))
        if (user->idleFor(options_.web.sessionIdleMinutes)) ended << user->id;
    for (const QByteArray& id : ended) endSession(id, QStringLiteral("idle"));
}

// ---------------------------------------------------------------------------------------------
// Reading

// Holds one of the site's places for a read that reaches the database; the next read waiting gets
// it when this one has been answered or dropped.
struct Site::ReadPlace {
    QPointer<Site> site;
    explicit ReadPlace(Site* s) : site(s) {}
    ~ReadPlace() {
        if (site) site->readEnded();
    }
};

bool Site::whenReadsAllow(std::function<void()> start) {
    if (readsRunning_ < readsAtOnce_) {
        ++readsRunning_;
        start();
        return true;
    }
    if (static_cast<int>(readsWaiting_.size()) >= options_.web.maxReadsWaiting) return false;
    readsWaiting_.push_back(std::move(start));
    return true;
}

void Site::readEnded() {
    --readsRunning_;
    if (closing_) return;
    while (readsRunning_ < readsAtOnce_ && !readsWaiting_.empty()) {
        std::function<void()> next = std::move(readsWaiting_.front());
        readsWaiting_.pop_front();
        ++readsRunning_;
        next();
    }
}

void Site::showBusy(const std::shared_ptr<Call>& call) {
    Frame frame = call->frame(tr("網站忙碌"));
    call->page(503, frame, messageContent(tr("網站忙碌"), tr("正在讀取的人太多，請稍後再試。")), {{"Retry-After", "5"}});
}

template <class T>
void Site::read(const std::shared_ptr<Call>& call, UserSession& user, const QString& what,
                std::function<T(session::Session&)> work, std::function<void(const T&)> done,
                std::function<void()> failed, bool light) {
    const QByteArray id = user.id;
    // A read that may take the database a while waits for a place; a light one (the period's
    // version) goes at once.
    auto start = [this, call, id, what, work = std::move(work), done = std::move(done), failed, light]() mutable {
        UserSession* owner = sessions_.value(id);
        auto place = light ? nullptr : std::make_shared<ReadPlace>(this);
        if (!owner) {
            if (failed) failed();
            call->redirect(QStringLiteral("/sign-in"));
            return;
        }
        auto took = std::make_shared<std::atomic<qint64>>(0);
        owner->database->ask<T>(
            owner, what + u' ' + QString::number(reinterpret_cast<quintptr>(call.get())),
            [work = std::move(work), took](session::Session& session) {
                QElapsedTimer timer;
                timer.start();
                T result = work(session);
                took->store(timer.nsecsElapsed());
                return result;
            },
            [this, call, id, took, place, done = std::move(done), failed](const session::Answer<T>& answer) {
                call->readMilliseconds = static_cast<double>(took->load()) / 1e6;
                const LanguageScope language(call->language);
                if (answer.failed()) {
                    if (failed) failed();
                    if (answer.failure() == QLatin1String(session::kSignInAgain)) {
                        endSession(id, QStringLiteral("connection lost"));
                        showSignIn(call, QCoreApplication::translate("web::Site", "與資料庫的連線中斷了，請重新登入。"));
                        return;
                    }
                    Frame frame = call->frame(QCoreApplication::translate("web::Site", "無法讀取"));
                    if (const UserSession* reader = sessions_.value(id)) {
                        frame.login = reader->login;
                        frame.companyCode = reader->startUp.companyCode;
                        frame.csrf = reader->csrf;
                    }
                    call->page(200, frame,
                               messageContent(QCoreApplication::translate("web::Site", "無法讀取"), answer.failure(),
                                              QStringLiteral("/summary"),
                                              QCoreApplication::translate("web::Site", "回銷售統計表")));
                    return;
                }
                done(answer.result());
            });
    };
    if (light) {
        start();
        return;
    }
    if (!whenReadsAllow(std::move(start))) {
        if (failed) failed();
        showBusy(call);
    }
}

template <class T>
void Site::keptRead(const std::shared_ptr<Call>& call, UserSession& user, KeptFigures<T>& kept, const QString& key,
                    report::PeriodSource source, const calendar::Period& period, const QString& what,
                    std::function<T(session::Session&)> work, std::function<bool(const T&)> keepable,
                    std::function<void(const std::shared_ptr<const T>&, const QString& version)> done) {
    const QByteArray id = user.id;
    read<QString>(
        call, user, QStringLiteral("期間版本"),
        [source, period](session::Session& s) { return s.readPeriodVersion(source, period); },
        [this, call, id, &kept, key, what, work, keepable, done](const QString& version) {
            if (typename KeptFigures<T>::Entry* entry = kept.find(key, version)) {
                done(entry->figures, version);
                return;
            }
            UserSession* owner = sessions_.value(id);
            if (!owner) {
                call->redirect(QStringLiteral("/sign-in"));
                return;
            }
            // The read for everyone: this request's, on its own user's connection.
            const auto readNow = [this, call, id, &kept, key, version, what, work, keepable, done](bool forAll) {
                UserSession* reader = sessions_.value(id);
                if (!reader) {
                    if (forAll) kept.finished(key, version, nullptr, false);
                    call->redirect(QStringLiteral("/sign-in"));
                    return;
                }
                read<T>(
                    call, *reader, what, work,
                    [&kept, key, version, keepable, done, forAll](const T& value) {
                        auto figures = std::make_shared<const T>(value);
                        if (forAll) kept.finished(key, version, figures, keepable(value));
                        done(figures, version);
                    },
                    [&kept, key, version, forAll] {
                        if (forAll) kept.finished(key, version, nullptr, false);
                    });
            };
            const bool waiting = kept.wait(key, version, [call, readNow, done, version](std::shared_ptr<const T> figures) {
                const LanguageScope language(call->language);
                if (figures) {
                    done(figures, version);
                } else {
                    readNow(false);  // the read for everyone failed: this request reads for itself
                }
            });
            if (!waiting) readNow(true);
        },
        {}, true);
}

namespace {

// The ETag of a page of kept figures: the same for the same user, page, language and version.
std::string pageTag(const QByteArray& sessionId, const QString& page, Language language, const QString& version) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(sessionId);
    hash.addData(page.toUtf8());
    hash.addData(QByteArray(languageTag(language)));
    hash.addData(version.toUtf8());
    return "\"" + hash.result().left(16).toHex().toStdString() + "\"";
}

}  // namespace

void Site::answerPage(const std::shared_ptr<Call>& call, const Frame& frame, const std::string& tag,
                      const std::function<QByteArray()>& content) {
    const auto asked = call->request.header("if-none-match");
    std::vector<std::pair<std::string, std::string>> headers{{"ETag", tag}};
    if (asked && *asked == tag) {
        call->send(304, "text/html; charset=utf-8", QByteArray(), std::move(headers), Caching::Revalidate);
        return;
    }
    call->send(200, "text/html; charset=utf-8", documentBytes(frame, content()), std::move(headers),
               Caching::Revalidate);
}

Frame Site::userFrame(const std::shared_ptr<Call>& call, const UserSession& user, const QString& title,
                      const QString& section, const QString& periodQuery) const {
    Frame frame = call->frame(title);
    frame.login = user.login;
    frame.companyCode = user.startUp.companyCode;
    frame.csrf = user.csrf;
    frame.section = section;
    frame.periodQuery = periodQuery;
    frame.offerJobs = user.mayAddRows && !user.startUp.jobItems.isEmpty();
    return frame;
}

namespace {

// A summary whose period holds rows stamped after the server's present time changes as time
// passes: it is read again each time rather than kept.
bool keepableSummary(const session::SummaryFill& fill) {
    for (const report::ColumnState& state : fill.states)
        if (state.futureRows > 0) return false;
    return fill.stateProblem.isEmpty() && !fill.reading.stoppedBy;
}

}  // namespace

void Site::showSummary(const std::shared_ptr<Call>& call, UserSession& user, const QString& format) {
    const PeriodChoice choice =
        periodChoice([&](const char* name) { return call->query(name); }, user.startUp.defaultPeriod);
    const Frame frame = userFrame(call, user, tr("銷售統計表"), QStringLiteral("summary"), choice.query());
    if (!choice.problem.isEmpty()) {
        if (!format.isEmpty()) {
            call->send(400, "text/plain; charset=utf-8", choice.problem.toUtf8());
            return;
        }
        call->page(400, frame, QStringLiteral("<h1>%1</h1>\n").arg(escaped(tr("業務銷售統計表"))) +
                                   periodForm(QStringLiteral("/summary"), choice));
        return;
    }
    const calendar::Period period = choice.period();
    const QString key = user.startUp.companyCode + QStringLiteral("|summary|") + choice.query();
    const QByteArray id = user.id;
    keptRead<session::SummaryFill>(
        call, user, keptSummaries_, key, report::PeriodSource::Figures, period, QStringLiteral("查詢"),
        [period](session::Session& s) { return s.fillSummary(period); }, keepableSummary,
        [this, call, frame, choice, format, key, id](const std::shared_ptr<const session::SummaryFill>& fill,
                                                      const QString& version) {
            const report::Summary& summary = fill->reading.summary;
            if (format.isEmpty() && !keepableSummary(*fill)) {
                call->page(200, frame, summaryContent(*fill, choice));
                return;
            }
            if (format.isEmpty()) {
                answerPage(call, frame, pageTag(id, key, call->language, version), [&] {
                    KeptFigures<session::SummaryFill>::Entry* entry = keptSummaries_.find(key, version);
                    const QString variant = QLatin1String(languageTag(call->language));
                    if (entry && entry->figures == fill && entry->pages.contains(variant))
                        return entry->pages.value(variant);
                    const QByteArray content = summaryContent(*fill, choice).toUtf8();
                    if (entry && entry->figures == fill) entry->pages.insert(variant, content);
                    return content;
                });
                return;
            }
            if (summary.rows.empty() || !report::hasFigures(summary)) {
                call->send(404, "text/plain; charset=utf-8", QString::fromUtf8(report::kNoDataText).toUtf8());
                return;
            }
            const QString name = QStringLiteral("業務銷售統計_%1.%2").arg(report::periodName(summary.title), format);
            try {
                if (format == QLatin1String("xlsx")) {
                    call->send(200, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                               report::summaryXlsx(summary), {{"Content-Disposition", attachment(name)}});
                } else {
                    call->send(200, "text/csv; charset=utf-8", report::summaryCsv(summary),
                               {{"Content-Disposition", attachment(name)}});
                }
            } catch (const platform::Exception& e) {
                call->send(500, "text/plain; charset=utf-8", e.message().toUtf8());
            }
        });
}

void Site::showTrend(const std::shared_ptr<Call>& call, UserSession& user, const QString& format) {
    const PeriodChoice period =
        periodChoice([&](const char* name) { return call->query(name); }, user.startUp.defaultPeriod);
    const TrendChoice choice = trendChoice([&](const char* name) { return call->query(name); });
    Frame frame = userFrame(call, user, tr("銷售趨勢"), QStringLiteral("trend"), period.query());
    const QString problem = !period.problem.isEmpty() ? period.problem : choice.problem;
    if (!problem.isEmpty()) {
        call->send(400, "text/plain; charset=utf-8", problem.toUtf8());
        return;
    }
    report::TrendRequest request = report::trendRequestFor(choice.measure, choice.kind, choice.count, period.period());
    // Counted to today: kept for today only.
    request.asOf = options_.today();
    frame.charts = format.isEmpty();
    const QString key = user.startUp.companyCode + QStringLiteral("|trend|") + period.query() + u'|' +
                        queryString({{"measure", QString::number(static_cast<int>(choice.measure))},
                                     {"kind", QString::number(static_cast<int>(choice.kind))},
                                     {"count", QString::number(choice.count)},
                                     {"asOf", request.asOf->toString(Qt::ISODate)}});
    const QByteArray id = user.id;
    keptRead<report::TrendTable>(
        call, user, keptTrends_, key, report::PeriodSource::FiguresAndOrders, period.period(), QStringLiteral("銷售趨勢"),
        [request](session::Session& s) { return s.readTrend(request); }, [](const report::TrendTable&) { return true; },
        [this, call, frame, period, choice, format, key, id](const std::shared_ptr<const report::TrendTable>& table,
                                                              const QString& version) {
            if (format.isEmpty()) {
                const QString variant = QLatin1String(languageTag(call->language)) + u'|' + choice.filter;
                answerPage(call, frame, pageTag(id, key + u'|' + variant, call->language, version), [&] {
                    KeptFigures<report::TrendTable>::Entry* entry = keptTrends_.find(key, version);
                    if (entry && entry->figures == table && entry->pages.contains(variant))
                        return entry->pages.value(variant);
                    const QByteArray content = trendContent(*table, period, choice).toUtf8();
                    if (entry && entry->figures == table) entry->pages.insert(variant, content);
                    return content;
                });
                return;
            }
            if (table->rows.empty()) {
                call->send(404, "text/plain; charset=utf-8", QString::fromUtf8(report::kNoDataText).toUtf8());
                return;
            }
            report::TrendView view = report::wholeTrendView(*table);
            if (!choice.filter.isEmpty()) {
                view.rows = filteredRows(*table, choice.filter);
                view.filter = choice.filter;
            }
            const report::ExportTable file = report::trendExport(*table, view);
            const QString name = report::trendFileName(*table) + u'.' + format;
            try {
                if (format == QLatin1String("xlsx")) {
                    call->send(200, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                               report::tableXlsx(file), {{"Content-Disposition", attachment(name)}});
                } else {
                    call->send(200, "text/csv; charset=utf-8", report::tableCsv(file),
                               {{"Content-Disposition", attachment(name)}});
                }
            } catch (const platform::Exception& e) {
                call->send(500, "text/plain; charset=utf-8", e.message().toUtf8());
            }
        });
}

void Site::showAttainment(const std::shared_ptr<Call>& call, UserSession& user) {
    const PeriodChoice choice =
        periodChoice([&](const char* name) { return call->query(name); }, user.startUp.defaultPeriod);
    Frame frame = userFrame(call, user, tr("業績達成率"), QStringLiteral("attainment"), choice.query());
    frame.charts = true;
    if (!choice.problem.isEmpty()) {
        frame.charts = false;
        call->page(400, frame, QStringLiteral("<h1>%1</h1>\n").arg(escaped(tr("業績達成率"))) +
                                   periodForm(QStringLiteral("/attainment"), choice));
        return;
    }
    const calendar::Period period = choice.period();
    const QDate today = options_.today();
    const QString key = user.startUp.companyCode + QStringLiteral("|attainment|") + choice.query();
    const QByteArray id = user.id;
    // Attainment is made of the summary and the year's targets (for the pace), kept together: an
    // import adds target rows, which change the period's version as a job's rows do.
    keptRead<session::SummaryFill>(
        call, user, keptSummaries_, key, report::PeriodSource::Figures, period, QStringLiteral("達成率"),
        [period](session::Session& s) {
            session::SummaryFill fill = s.fillSummary(period);
            if (const std::optional<qint32> year = period.year(); year && calendar::isPeriodYear(*year))
                fill.yearTargets = s.readYearTargets(*year);
            return fill;
        },
        keepableSummary,
        [this, call, frame, choice, today, key, id](const std::shared_ptr<const session::SummaryFill>& fill,
                                                     const QString& version) mutable {
            const report::Summary& summary = fill->reading.summary;
            // A period without a figure or a target has nothing to measure, as every face says.
            if (summary.rows.empty() || !report::hasFigures(summary)) {
                frame.charts = false;
                call->page(200, frame, messageContent(tr("業績達成率"), QString::fromUtf8(report::kNoDataText)));
                return;
            }
            const QString page = key + QStringLiteral("|attainment|") + today.toString(Qt::ISODate);
            const auto content = [&] {
                try {
                    const targets::YearTargets* yearTargets = fill->yearTargets ? &*fill->yearTargets : nullptr;
                    return attainmentContent(
                        report::computeAttainment(summary, today, yearTargets, options_.monthShares), summary,
                        choice);
                } catch (const platform::Exception& e) {
                    return messageContent(tr("業績達成率"), e.message());
                }
            };
            if (!keepableSummary(*fill)) {
                call->page(200, frame, content());
                return;
            }
            answerPage(call, frame, pageTag(id, page, call->language, version), [&] { return content().toUtf8(); });
        });
}

void Site::showJobs(const std::shared_ptr<Call>& call, UserSession& user, bool confirm) {
    const PeriodChoice period =
        periodChoice([&](const char* name) { return call->query(name); }, user.startUp.defaultPeriod);
    const QString which = call->query("jobs").value_or(QStringLiteral("all"));
    const Frame frame = userFrame(call, user, tr("執行統計作業"), QStringLiteral("jobs"), period.query());
    if (!user.mayAddRows || user.startUp.jobItems.isEmpty()) {
        call->page(403, frame, messageContent(tr("執行統計作業"), tr("您的登入不能新增統計資料，或沒有作業清單。"),
                                              QStringLiteral("/summary"), tr("回銷售統計表")));
        return;
    }
    const ChosenJobs jobs = chooseJobs(user.startUp.jobItems, which);
    if (!confirm || !period.problem.isEmpty() || jobs.codes.isEmpty()) {
        call->page(period.problem.isEmpty() ? 200 : 400, frame, jobsContent(period, user.startUp.jobItems, which));
        return;
    }
    call->page(200, frame, confirmContent(period, jobs, which, user.csrf));
}

void Site::runJobs(const std::shared_ptr<Call>& call, UserSession& user) {
    const auto field = [&](const char* name) { return call->form(name); };
    const PeriodChoice period = periodChoice(field, user.startUp.defaultPeriod);
    const QString which = call->form("jobs").value_or(QStringLiteral("all"));
    const ChosenJobs jobs = chooseJobs(user.startUp.jobItems, which);
    const Frame frame = userFrame(call, user, tr("執行統計作業"), QStringLiteral("jobs"), period.query());
    if (!period.problem.isEmpty() || jobs.codes.isEmpty()) {
        call->page(400, frame, messageContent(tr("執行統計作業"), period.problem.isEmpty() ? tr("沒有這個作業。") : period.problem,
                                              QStringLiteral("/jobs"), tr("再試一次")));
        return;
    }
    if (user.batch && !user.batch->ended()) {
        call->redirect(QStringLiteral("/jobs/progress"));
        return;
    }
    // The jobs run whatever the login may: the database refuses a job to a login that may not add
    // its rows, and the progress says so.
    delete user.batch;
    const calendar::Period p = period.period();
    user.progress = BatchProgress();
    user.progress.periodText = tr("%1 年 %2 月第 %3 週").arg(p.yearText()).arg(p.month()).arg(p.week());
    user.progress.periodQuery = period.query();
    for (qsizetype i = 0; i < jobs.codes.size(); ++i)
        user.progress.items.push_back({jobs.codes[i], jobs.labels[i], BatchProgress::State::Waiting, 0, {}});
    auto* batch = new session::BatchRun(*user.database, jobs.codes, p, &user);
    user.batch = batch;
    batch->setHolder(session::BatchHolder::here(QStringLiteral("browser"), user.login));
    BatchProgress* progress = &user.progress;
    // Each of the batch's jobs is found by its place: the list may hold a code twice.
    auto next = std::make_shared<size_t>(0);
    const auto item = [progress, next]() -> BatchProgress::Item* {
        return *next < progress->items.size() ? &progress->items[*next] : nullptr;
    };
    connect(batch, &session::BatchRun::jobStarted, this, [item] {
        if (BatchProgress::Item* i = item()) i->state = BatchProgress::State::Running;
    });
    connect(batch, &session::BatchRun::jobStored, this,
            [item, next](const statistics::JobSpec&, const calendar::Period&, const statistics::JobOutcome& outcome) {
                if (BatchProgress::Item* i = item()) {
                    i->state = BatchProgress::State::Stored;
                    i->rows = outcome.figureRows;
                }
                ++*next;
            });
    connect(batch, &session::BatchRun::jobFailed, this,
            [item, next](const statistics::JobSpec&, const calendar::Period&, const statistics::JobOutcome& outcome) {
                if (BatchProgress::Item* i = item()) {
                    i->state = BatchProgress::State::Failed;
                    i->cause = outcome.cause;
                }
                ++*next;
            });
    connect(batch, &session::BatchRun::jobStopped, this, [item, next] {
        if (BatchProgress::Item* i = item()) {
            i->state = BatchProgress::State::Stopped;
            i->cause = tr("使用者停止了這個作業。");
        }
        ++*next;
    });
    connect(batch, &session::BatchRun::refused, this, [progress](const session::BatchHolder& running) {
        progress->refusedBy = running.description();
    });
    const QString login = user.login;
    QElapsedTimer* lastUse = &user.lastUse;
    connect(batch, &session::BatchRun::finished, this, [progress, batch, login, lastUse] {
        lastUse->start();  // the idle time counts from the batch's end
        const statistics::JobBatch& b = batch->progress();
        for (BatchProgress::Item& i : progress->items)
            if (i.state == BatchProgress::State::Waiting || i.state == BatchProgress::State::Running)
                i.state = BatchProgress::State::NotRun;
        progress->ended = true;
        if (!progress->refusedBy.isEmpty()) {
            progress->endText = tr("批次未執行：另一個批次正在執行（%1）。").arg(progress->refusedBy);
        } else {
            progress->endText = tr("%1：%2 個作業已儲存，%3 個失敗")
                                    .arg(b.wasStopped() ? tr("批次已停止") : tr("批次完成"))
                                    .arg(b.stored())
                                    .arg(b.failed());
        }
        platform::FailureLog::write(QStringLiteral("web batch"),
                                    QStringLiteral("%1: %2 jobs stored, %3 failed%4")
                                        .arg(login)
                                        .arg(b.stored())
                                        .arg(b.failed())
                                        .arg(progress->refusedBy.isEmpty() ? QString()
                                                                           : QStringLiteral(", refused beside another batch")));
    });
    platform::FailureLog::write(QStringLiteral("web batch"),
                                QStringLiteral("%1 runs %2 for %3").arg(login, jobs.codes.join(u' '), p.text(calendar::PeriodKind::Week)));
    batch->start();
    call->redirect(QStringLiteral("/jobs/progress"));
}

void Site::showOrders(const std::shared_ptr<Call>& call, UserSession& user) {
    const PeriodChoice choice =
        periodChoice([&](const char* name) { return call->query(name); }, user.startUp.defaultPeriod);
    Frame frame = call->frame(tr("訂單明細"));
    frame.login = user.login;
    frame.companyCode = user.startUp.companyCode;
    frame.csrf = user.csrf;
    frame.section = QStringLiteral("orders");
    frame.periodQuery = choice.query();
    const statistics::JobSpec* job = statistics::findJob(call->query("job").value_or(QString()));
    const QString code = call->query("code").value_or(QString());
    const calendar::Period period = choice.period();
    if (!choice.problem.isEmpty() || !job || code.isEmpty() || code.size() > 64 || !period.year()) {
        call->send(400, "text/plain; charset=utf-8", tr("這個數字沒有訂單明細可看。").toUtf8());
        return;
    }
    const report::FigureSource source{job, *period.year(),
                                      job->period == calendar::PeriodKind::Week ? period.week() : period.month(),
                                      code, QString(), std::nullopt};
    read<report::OrdersBehind>(
        call, user, QStringLiteral("訂單明細"), [source](session::Session& s) { return s.readOrdersBehind(source); },
        [call, frame, choice](const report::OrdersBehind& orders) { call->page(200, frame, ordersContent(orders, choice)); });
}

}  // namespace web
