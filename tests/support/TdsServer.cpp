#include "support/TdsServer.h"

#include "db/ConnectionString.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <stdexcept>

#ifndef SALESSTATS_TDS_SERVER
#error "SALESSTATS_TDS_SERVER must name tests/support/tds_server.py"
#endif

QJsonObject TdsServer::Column::json() const {
    QJsonObject o{{"name", name}, {"type", type}};
    if (size > 0) o["size"] = size;
    if (precision > 0) {
        o["precision"] = precision;
        o["scale"] = scale;
    }
    return o;
}

TdsServer::Column TdsServer::integer(const QString& name, int bytes) {
    switch (bytes) {
        case 1:
            return {name, QStringLiteral("tinyint")};
        case 2:
            return {name, QStringLiteral("smallint")};
        case 8:
            return {name, QStringLiteral("bigint")};
        default:
            return {name, QStringLiteral("int")};
    }
}

TdsServer::Column TdsServer::decimal(const QString& name, int precision, int scale) {
    return {name, QStringLiteral("decimal"), 0, precision, scale};
}

TdsServer::Column TdsServer::numeric(const QString& name, int precision, int scale) {
    return {name, QStringLiteral("numeric"), 0, precision, scale};
}

TdsServer::Column TdsServer::nvarchar(const QString& name, int size) {
    return {name, QStringLiteral("nvarchar"), size};
}

TdsServer::Column TdsServer::varchar(const QString& name, int size) {
    return {name, QStringLiteral("varchar"), size};
}

TdsServer::Reply TdsServer::Reply::result(const std::vector<Column>& columns, const std::vector<Row>& rows) {
    QJsonArray jsonColumns;
    for (const Column& c : columns) jsonColumns.append(c.json());
    QJsonArray jsonRows;
    for (const Row& row : rows) {
        QJsonArray values;
        for (const QJsonValue& v : row) values.append(v);
        jsonRows.append(values);
    }
    Reply r;
    r.json_["result"] = QJsonObject{{"columns", jsonColumns}, {"rows", jsonRows}};
    return r;
}

TdsServer::Reply TdsServer::Reply::rowCount(qint64 rows) {
    Reply r;
    r.json_["rows_affected"] = rows;
    return r;
}

TdsServer::Reply TdsServer::Reply::error(int number, int severity, int state, const QString& message) {
    Reply r;
    r.json_["error"] =
        QJsonObject{{"number", number}, {"severity", severity}, {"state", state}, {"message", message}};
    return r;
}

TdsServer::Reply TdsServer::Reply::permissionDenied(const QString& object, const QString& database,
                                                    const QString& permission) {
    return error(
        229, 14, 5,
        QStringLiteral("The %1 permission was denied on the object '%2', database '%3', schema 'dbo'.")
            .arg(permission, object, database));
}

TdsServer::Reply TdsServer::Reply::drop() {
    Reply r;
    r.json_["drop"] = true;
    return r;
}

TdsServer::Reply TdsServer::Reply::silent() {
    Reply r;
    r.json_["silent"] = true;
    return r;
}

TdsServer::Reply TdsServer::Reply::done() {
    return Reply();
}

TdsServer::Reply TdsServer::Reply::after(double seconds) const {
    Reply r = *this;
    r.json_["delay"] = seconds;
    return r;
}

TdsServer::TdsServer() : dir_(std::make_unique<QTemporaryDir>()), process_(std::make_unique<QProcess>()) {
    if (!dir_->isValid()) throw std::runtime_error("no temporary folder for the TDS server");
    scriptPath_ = dir_->filePath(QStringLiteral("script.json"));
    logPath_ = dir_->filePath(QStringLiteral("requests.jsonl"));
    errorPath_ = dir_->filePath(QStringLiteral("stderr.txt"));
    receivedPath_ = dir_->filePath(QStringLiteral("received"));
    if (!QDir().mkpath(receivedPath_))
        throw std::runtime_error("no folder for the TDS server's received bytes");
    encryption_ = QJsonObject{{"mode", "none"}};
    logins_ = QJsonArray{QJsonObject{{"user", "sa"}, {"password", ""}, {"databases", QJsonArray()}}};
    writeScript();
    QFile(logPath_).open(QIODevice::WriteOnly);

    process_->setStandardErrorFile(errorPath_);
    process_->start(QStringLiteral("python3"),
                    {QStringLiteral(SALESSTATS_TDS_SERVER), QStringLiteral("--script"), scriptPath_,
                     QStringLiteral("--log"), logPath_, QStringLiteral("--received"), receivedPath_});
    if (!process_->waitForStarted(10000))
        throw std::runtime_error("python3 cannot be started: " + process_->errorString().toStdString());
    // The first line is "PORT <n>".
    QByteArray line;
    while (!line.contains('\n')) {
        if (!process_->waitForReadyRead(15000)) {
            process_->kill();
            process_->waitForFinished(2000);
            throw std::runtime_error("the TDS server did not start: " + serverErrors().toStdString());
        }
        line += process_->readAllStandardOutput();
    }
    const QList<QByteArray> words = line.left(line.indexOf('\n')).trimmed().split(' ');
    if (words.size() != 2 || words[0] != "PORT" || (port_ = words[1].toInt()) <= 0)
        throw std::runtime_error("the TDS server said: " + line.toStdString());
}

TdsServer::~TdsServer() {
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();  // SIGTERM: the server closes its socket and exits
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(2000);
        }
    }
}

void TdsServer::writeScript() {
    QJsonObject script{{"logins", logins_},
                       {"statements", statements_},
                       {"statements_by_user", statementsByUser_},
                       {"latency_ms", latency_},
                       {"encryption", encryption_}};
    // Written aside and renamed over the old one, so the server never reads half a script.
    QSaveFile file(scriptPath_);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the TDS server script");
    file.write(QJsonDocument(script).toJson(QJsonDocument::Compact));
    if (!file.commit()) throw std::runtime_error("cannot write the TDS server script");
}

namespace {

QJsonObject loginJson(const QString& user, const QString& password, const QStringList& databases) {
    QJsonObject login{{"user", user}, {"password", password}};
    if (!databases.isEmpty()) login["databases"] = QJsonArray::fromStringList(databases);
    return login;
}

QJsonArray repliesJson(const std::vector<TdsServer::Reply>& replies) {
    QJsonArray list;
    for (const TdsServer::Reply& r : replies) list.append(r.json());
    return list;
}

}  // namespace

void TdsServer::setLogin(const QString& user, const QString& password, const QStringList& databases) {
    logins_ = QJsonArray{loginJson(user, password, databases)};
    writeScript();
}

void TdsServer::addLogin(const QString& user, const QString& password, const QStringList& databases) {
    for (qsizetype i = 0; i < logins_.size(); ++i) {
        if (logins_[i].toObject()["user"].toString() == user) logins_.removeAt(i--);
    }
    logins_.append(loginJson(user, password, databases));
    writeScript();
}

void TdsServer::setReply(const QString& statement, const Reply& reply) {
    setReplies(statement, {reply});
}

void TdsServer::setReplies(const QString& statement, const std::vector<Reply>& replies) {
    statements_[normalise(statement)] = repliesJson(replies);
    writeScript();
}

void TdsServer::setReplyFor(const QString& user, const QString& statement, const Reply& reply) {
    setRepliesFor(user, statement, {reply});
}

void TdsServer::setRepliesFor(const QString& user, const QString& statement,
                              const std::vector<Reply>& replies) {
    QJsonObject mine = statementsByUser_[user].toObject();
    mine[normalise(statement)] = repliesJson(replies);
    statementsByUser_[user] = mine;
    writeScript();
}

void TdsServer::setLatency(int milliseconds) {
    latency_ = milliseconds;
    writeScript();
}

void TdsServer::setEncryption(Encryption mode, const QString& certificateFile, const QString& keyFile) {
    encryption_ = QJsonObject{{"mode", mode == Encryption::Full        ? "full"
                                       : mode == Encryption::LoginOnly ? "login"
                                                                       : "none"}};
    if (mode != Encryption::None) {
        encryption_["certificate"] = certificateFile;
        encryption_["key"] = keyFile;
    }
    writeScript();
}

QString TdsServer::connectionString(const QString& user, const QString& password,
                                    const QString& catalog) const {
    return QStringLiteral(
               "Provider=SQLOLEDB.1;Password=%1;Persist Security Info=False;User ID=%2;Initial Catalog=%3;"
               "Data Source=127.0.0.1,%4")
        .arg(platform::ConnectionString::quoteValue(password), platform::ConnectionString::quoteValue(user),
             platform::ConnectionString::quoteValue(catalog))
        .arg(port_);
}

QString TdsServer::normalise(const QString& text) {
    return text.simplified();
}

QByteArray TdsServer::rawLog() const {
    QFile file(logPath_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

std::vector<TdsServer::Request> TdsServer::requests() const {
    std::vector<Request> out;
    QFile file(logPath_);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(logStart_)) return out;
    const QByteArray data = file.readAll();
    qsizetype start = 0;
    for (qsizetype end; (end = data.indexOf('\n', start)) >= 0; start = end + 1) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(data.mid(start, end - start), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            throw std::runtime_error("unreadable TDS server log line: " +
                                     data.mid(start, end - start).toStdString());
        const QJsonObject o = doc.object();
        Request r;
        r.raw = o;
        r.kind = o["kind"].toString();
        r.text = o["text"].toString();
        r.proc = o["proc"].toString();
        r.procId = o["proc_id"].isDouble() ? o["proc_id"].toInt() : -1;
        r.connection = o["connection"].toInt();
        r.user = o["user"].toString();
        for (const QJsonValue& p : o["params"].toArray()) {
            const QJsonObject po = p.toObject();
            r.params.push_back({po["name"].toString(), po["type"].toString(), po["size"].toInt(), po["value"],
                                po["collation"].toString()});
        }
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<TdsServer::Request> TdsServer::requests(const QString& kind) const {
    std::vector<Request> out;
    for (Request& r : requests()) {
        if (r.kind == kind) out.push_back(std::move(r));
    }
    return out;
}

std::vector<TdsServer::Request> TdsServer::requestsFor(const QString& text) const {
    const QString wanted = normalise(text);
    static const QRegularExpression marker(QStringLiteral("@P\\d+\\b"));
    std::vector<Request> out;
    for (Request& r : requests()) {
        const QString got = normalise(r.text);
        if (got == wanted || QString(got).replace(marker, QStringLiteral("?")) == wanted)
            out.push_back(std::move(r));
    }
    return out;
}

std::vector<TdsServer::LockEvent> TdsServer::lockEvents() const {
    std::vector<LockEvent> out;
    for (const Request& r : requests()) {
        const QJsonObject call = r.raw[QStringLiteral("applock")].toObject();
        if (!call.isEmpty()) {
            out.push_back({r.connection, r.user, call[QStringLiteral("database")].toString(),
                           call[QStringLiteral("resource")].toString(),
                           call[QStringLiteral("call")].toString(), call[QStringLiteral("result")].toInt(),
                           call[QStringLiteral("held")].toInt()});
        } else if (r.kind == QStringLiteral("closed")) {
            for (const QJsonValue& freed : r.raw[QStringLiteral("applocks")].toArray()) {
                const QJsonObject lock = freed.toObject();
                out.push_back({r.connection, r.user, lock[QStringLiteral("database")].toString(),
                               lock[QStringLiteral("resource")].toString(), QStringLiteral("closed"), 0, 0});
            }
        }
    }
    return out;
}

void TdsServer::clearRequests() {
    QFile file(logPath_);
    // Only whole lines count: the server writes each with one call, ended by its newline.
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray data = file.readAll();
        logStart_ = data.lastIndexOf('\n') + 1;
    }
}

QString TdsServer::serverErrors() const {
    QFile file(errorPath_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

QList<QByteArray> TdsServer::receivedBytes() const {
    // The server makes connection-<n>.bin when it accepts connection n, counting from 1.
    QList<QByteArray> out;
    for (int n = 1;; ++n) {
        QFile file(QDir(receivedPath_).filePath(QStringLiteral("connection-%1.bin").arg(n)));
        if (!file.open(QIODevice::ReadOnly)) break;
        out.append(file.readAll());
    }
    return out;
}
