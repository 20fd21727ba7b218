#pragma once

#include "support/GTestPrinters.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QProcess;
class QTemporaryDir;

// A stand-in SQL Server for one test (tests/support/tds_server.py, run with python3): the real
// FreeTDS ODBC driver logs in to it over TDS 7.4 and gets the replies the test sets here. Every
// request that reaches it can be read back with requests().
//
//   TdsServer server;                          // listens on a free loopback port
//   server.setLogin("sa", "secret", {"C01"});
//   server.setReply("SELECT Name FROM Customer WHERE ID = ?",
//                   TdsServer::Reply::result({TdsServer::nvarchar("Name", 20)}, {{"台北"}}));
//   ... connect to "Data Source=127.0.0.1,<server.port()>" ...
//   server.requests();                         // what the driver sent
//
// Statements are matched with their whitespace runs made one blank; a text with "?" also
// matches the driver's "@P1, @P2, ..." form of it. A statement with no reply fails with
// server error 208 naming its text. Changing any reply restarts every reply sequence.
//
// Several users can be signed in at once, each with a login of their own, and the same statement
// can be answered differently for each, as a server whose permissions differ per user would:
//
//   server.setLogin("anna", "pw1", {"C01"});
//   server.addLogin("ben", "pw2", {"C01"});
//   server.setReply("SELECT Amount FROM Invoice", TdsServer::Reply::result(...));
//   server.setReplyFor("ben", "SELECT Amount FROM Invoice",
//                      TdsServer::Reply::permissionDenied("Invoice", "C01"));
//   ... server.requests()[i].user says whose connection sent request i ...
//
// A user name no login has, or a wrong password, is refused as SQL Server refuses it: error
// 18456, severity 14, state 1, "Login failed for user '<name>'.", and the connection is closed.
//
// The server can speak TLS (setEncryption), and keeps what each client sent on the socket
// (receivedBytes), to check what an eavesdropper would read.
//
// It keeps application locks itself, as SQL Server keeps exclusive locks owned by the session
// and taken without waiting (@LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0),
// whatever the script says: a statement whose text names sp_getapplock or sp_releaseapplock (any
// case) takes or releases the resource of its first parameter (or of a literal
// @Resource = N'...') in the connection's current database, and is answered with one result set
// of one int column RESULT:
//   sp_getapplock       0 granted (free, or held by this connection already: one reference more)
//                      -1 held by another connection
//   sp_releaseapplock   0 released (one reference less; the lock is freed at none)
//                    -999 not held by this connection
// Resources are compared exactly (case and all). Every lock of a connection is freed when the
// connection ends, however it ends. A statement naming sys.dm_tran_locks is answered as SQL
// Server answers the program's look-up of another session's lock whose resource_description
// ("0:[<first 32 characters of the resource>]:(<hash>)") holds its first parameter: no row when
// none, else LOGIN_NAME (the holder's login), HOST_NAME (the host name its login sent) and SINCE
// (its login time, "yyyy-mm-dd hh:mm:ss"); a reply set with setReplyFor for the asking user comes
// first (a refusal, as for a login without VIEW SERVER STATE), one set with setReply does not.
//
//   server.setReplyFor("ben", lockHolderQuery, TdsServer::Reply::error(300, 14, 1, "VIEW SERVER STATE "
//                      "permission was denied on object 'server', database 'master'."));
//   ... each lock call in order, and each lock freed by a connection's end: server.lockEvents()
class TdsServer {
  public:
    // What the server answers a client's wish for encryption, and how the session goes on. A
    // client that cannot encrypt is refused by a server that forces encryption (Full) and served
    // in clear by the others.
    enum class Encryption {
        None,       // no certificate (the default): "not supported", the session in clear
        LoginOnly,  // "off": only the login inside TLS, then the session in clear, even for a
                    // client that asked for encryption (which a real server would encrypt)
        Full,       // encryption forced: the whole session inside TLS (at most TLS 1.2)
    };

    // A result column. Types: tinyint, smallint, int, bigint (INTN of 1/2/4/8 bytes), decimal and
    // numeric (precision, scale), float, nvarchar (size in characters), varchar (size in bytes,
    // code page 950).
    struct Column {
        QString name;
        QString type;
        int size = 0;
        int precision = 0;
        int scale = 0;
        QJsonObject json() const;
    };
    static Column integer(const QString& name, int bytes = 4);
    static Column decimal(const QString& name, int precision, int scale);
    static Column numeric(const QString& name, int precision, int scale);
    static Column nvarchar(const QString& name, int size);
    static Column varchar(const QString& name, int size);

    // A value of a result row: a number, an exact decimal as text ("12.30"), a text, or
    // QJsonValue() for NULL.
    using Row = std::vector<QJsonValue>;

    // One answer to a statement.
    class Reply {
      public:
        static Reply result(const std::vector<Column>& columns, const std::vector<Row>& rows);
        static Reply rowCount(qint64 rows);
        static Reply error(int number, int severity, int state, const QString& message);
        // SQL Server's refusal of a statement on an object the login's user may not use: error
        // 229, severity 14, state 5, "The SELECT permission was denied on the object 'Invoice',
        // database 'C01', schema 'dbo'." (`permission` in place of SELECT: EXECUTE, INSERT...).
        static Reply permissionDenied(const QString& object, const QString& database,
                                      const QString& permission = QStringLiteral("SELECT"));
        static Reply drop();    // the connection is closed without an answer
        static Reply silent();  // the server hangs: nothing is answered on the connection again
        static Reply done();    // a plain DONE
        // Waits this long before answering; an ATTENTION meanwhile ends the request.
        Reply after(double seconds) const;
        const QJsonObject& json() const { return json_; }

      private:
        QJsonObject json_;
    };

    struct Param {
        QString name;
        QString type;       // the TDS type: INTN, BIGVARCHAR, NVARCHAR, DECIMALN, ...
        int size = 0;       // the type's size as sent (bytes)
        QJsonValue value;   // text, number, exact decimal text, or null
        QString collation;  // hex of the 5 collation bytes of a character type
    };

    struct Request {
        QString kind;     // prelogin, login, batch, rpc, attention
        QString text;     // statement text as the driver sent it (rpc: the prepared one)
        QString proc;     // rpc: sp_prepare, sp_execute, sp_prepexec, sp_unprepare, ...
        int procId = -1;  // rpc: the ProcID when the call named none, else -1
        int connection = 0;
        QString user;               // whose: its connection's login (login: the name sent; prelogin: "")
        std::vector<Param> params;  // the statement's own parameters
        QJsonObject raw;            // every field of the log line (login: user, database, ...)
    };

    // A lock call as it took effect, or a lock freed as its connection ended.
    struct LockEvent {
        int connection = 0;
        QString user;      // the connection's login
        QString database;  // where the lock lives: the connection's current database
        QString resource;  // empty for a call without a resource
        QString call;      // sp_getapplock, sp_releaseapplock, or closed (freed as the connection ended)
        int result = 0;    // the value the call returned (closed: 0)
        int held = 0;      // the references the connection holds on the resource after it
    };

    // Starts the server; throws std::runtime_error when it does not come up.
    TdsServer();
    ~TdsServer();
    TdsServer(const TdsServer&) = delete;
    TdsServer& operator=(const TdsServer&) = delete;

    int port() const { return port_; }

    // The one login that is accepted, in place of every other; an empty list of databases
    // accepts any. Until it is called, only "sa" with an empty password and no catalog is
    // accepted.
    void setLogin(const QString& user, const QString& password, const QStringList& databases);
    // One more accepted login, beside those already set (it replaces one of the same user name).
    // User names and passwords are compared exactly.
    void addLogin(const QString& user, const QString& password, const QStringList& databases);
    void setReply(const QString& statement, const Reply& reply);
    // The first run gets the first reply, the second the second...; the last one repeats.
    void setReplies(const QString& statement, const std::vector<Reply>& replies);
    // The reply `statement` gets on the connections logged in as `user`, in place of the one
    // setReply gives every other user. Each user's sequence runs on its own. It stays whatever
    // logins are set later.
    void setReplyFor(const QString& user, const QString& statement, const Reply& reply);
    void setRepliesFor(const QString& user, const QString& statement, const std::vector<Reply>& replies);
    // Milliseconds added before every answer.
    void setLatency(int milliseconds);
    // For the connections opened from now on. The certificate (with the chain to send, if any) and
    // its key are PEM files, needed unless `mode` is None.
    void setEncryption(Encryption mode, const QString& certificateFile = QString(),
                       const QString& keyFile = QString());

    // The ADO connection string of the program for this server.
    QString connectionString(const QString& user, const QString& password, const QString& catalog) const;

    std::vector<Request> requests() const;
    // Only the requests of one kind (e.g. "rpc"), or of the statement `text` (whitespace
    // normalised; "?" matches the driver's @P1...), in order.
    std::vector<Request> requests(const QString& kind) const;
    std::vector<Request> requestsFor(const QString& text) const;
    void clearRequests();
    // The application lock calls since the last clearRequests, with each lock that a connection's
    // end freed, in the order they took effect.
    std::vector<LockEvent> lockEvents() const;
    // The whole log as written, to check what never reaches it.
    QByteArray rawLog() const;
    // What the server wrote on stderr (malformed packets, script faults).
    QString serverErrors() const;
    // Every byte each client sent, as it arrived on the socket (TLS still encrypted): one entry
    // per connection since the server started, in the order of Request::connection (1 first).
    QList<QByteArray> receivedBytes() const;

    static QString normalise(const QString& text);

  private:
    void writeScript();

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> process_;
    QString scriptPath_;
    QString logPath_;
    QString errorPath_;
    QString receivedPath_;
    qint64 logStart_ = 0;
    int port_ = 0;
    QJsonArray logins_;
    QJsonObject statements_;
    QJsonObject statementsByUser_;  // user -> statement -> replies
    int latency_ = 0;
    QJsonObject encryption_;
};
