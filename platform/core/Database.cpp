/*
 * Runs SQL with named parameters over a replaceable backend. TADOQuery::setSQL() lets
 * parseParameters() turn each :name into a ? and keeps the parameters; ExecSQL() and Open() then
 * lay out the values in the order of the marks and pass them with the translated text to the
 * connection's Backend. session() creates that backend when first needed, from a factory, SQLite
 * or ODBC. Open() keeps the whole result in memory, and First(), Next(), Eof() and fieldValue()
 * work on that copy.
 */
#include "Database.h"

#include "Catalog.h"
#include "ConnectionString.h"
#include "Exception.h"

#include <QStringList>

namespace platform {

// ---------------------------------------------------------------------------------------------
// Named parameters

ParsedStatement parseParameters(const QString& sql) {
    // For "A = :Day AND B = :day OR C = :x" the text gets three marks, the names are Day and x,
    // and the occurrences are 0, 0, 1: a repeated name is one parameter whatever its case, kept in
    // its first spelling.
    ParsedStatement parsed;
    QString out;
    out.reserve(sql.size());
    QChar quote;  // the open quote, or null outside quoted text
    const qsizetype n = sql.size();
    // Only these characters end a name, so ":a+1" is one parameter named "a+1"; an operator needs
    // a blank before it.
    auto endsName = [](QChar c) {
        return c == u' ' || c == u',' || c == u';' || c == u')' || c == u'\r' || c == u'\n';
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            // A doubled quote, as in 'it''s', closes the text and opens it again at once, so a
            // colon after it is still quoted.
            if (c == quote) quote = QChar();
            out += c;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
            continue;
        }
        // A colon at the end of the text, or before a character that ends names, is copied as it
        // stands.
        if (c == u':' && i + 1 < n && !endsName(sql[i + 1]) && sql[i + 1] != u':') {
            qsizetype j = i + 1;
            while (j < n && !endsName(sql[j])) ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            qsizetype index = 0;
            while (index < parsed.names.size() && parsed.names[index].compare(name, Qt::CaseInsensitive) != 0)
                ++index;
            if (index == parsed.names.size()) parsed.names << name;
            parsed.occurrences.push_back(static_cast<int>(index));
            out += u'?';
            // The loop's own step then lands on the character that ended the name, which is
            // handled like any other.
            i = j - 1;
            continue;
        }
        out += c;
    }
    parsed.text = out.toStdString();
    return parsed;
}

// ---------------------------------------------------------------------------------------------
// Connection

QString odbcConnectionString(const QString& adoConnectionString, const QString& driver) {
    const ConnectionString ado = ConnectionString::parse(adoConnectionString);
    QStringList parts;
    // Every value goes in braces and is followed by ";". The driver manager and FreeTDS disagree on
    // a "}" inside braces (FreeTDS ends the value at the first "};" and never reads "}}" as one
    // brace), so no escaping of it is safe for both: such a value is refused.
    auto add = [&](const char* keyword, const QString& value, const char* what) {
        // The message names the part and not its value, which may be the password.
        if (value.contains(u'}')) {
            throw DatabaseError(
                QStringLiteral(
                    "The %1 of the connection holds \"}\", which cannot be passed to the ODBC driver")
                    .arg(QLatin1String(what)));
        }
        parts << QLatin1String(keyword) + u'=' + odbcBraced(value);
    };
    add("DRIVER", driver, "driver name");
    QString server = ado.value(QStringLiteral("Data Source")).value_or(QString());
    QString port;
    // The last comma splits off the port: "db1, 1433" gives Server db1 and Port 1433. Without a
    // comma, or with nothing after it, no Port entry is added.
    const qsizetype comma = server.lastIndexOf(u',');
    if (comma >= 0) {
        port = server.mid(comma + 1).trimmed();
        server = server.left(comma).trimmed();
    }
    add("Server", server, "server");
    if (!port.isEmpty()) add("Port", port, "port");
    const QString catalog = ado.value(QStringLiteral("Initial Catalog")).value_or(QString());
    // Without a database the driver opens the login's default one, where the jobs would write.
    if (!isCatalogName(catalog))
        throw DatabaseError(
            QStringLiteral("Cannot open database \"%1\": not a valid database name").arg(catalog));
    add("Database", catalog, "database name");
    add("UID", ado.value(QStringLiteral("User ID")).value_or(QString()), "user name");
    const bool integrated = ado.value(QStringLiteral("Integrated Security"))
                                .value_or(QString())
                                .compare(u"SSPI", Qt::CaseInsensitive) == 0;
    // Only the value SSPI, in any case, selects the trusted login and leaves the password out; a
    // missing or different value means a login by UID and PWD.
    if (integrated) {
        add("Trusted_Connection", QStringLiteral("yes"), "login mode");
    } else {
        add("PWD", ado.value(QStringLiteral("Password")).value_or(QString()), "password");
    }
    // FreeTDS's own options, bare and last: FreeTDS would read a braced value at the very end up to
    // the end of the text, closing brace included. Other drivers choose the protocol version and
    // the character set themselves.
    if (isFreeTds(driver))
        parts << QStringLiteral("TDS_Version=7.4") << QStringLiteral("ClientCharset=UTF-8");
    return parts.join(u';');
}

bool isFreeTds(const QString& driver) {
    // The driver's name as odbcinst.ini registers it, or the path of its library.
    return driver.compare(QLatin1String("FreeTDS"), Qt::CaseInsensitive) == 0 ||
           driver.section(u'/', -1).contains(QLatin1String("tdsodbc"), Qt::CaseInsensitive);
}

TADOConnection::TADOConnection(QObject* owner) : QObject(owner) {}
TADOConnection::~TADOConnection() = default;

void TADOConnection::Close() {
    // No commit or rollback is called here. Clearing the flag lets the next session start outside
    // a transaction.
    inTransaction_ = false;
    backend_.reset();
}

void TADOConnection::BeginTrans() {
    if (inTransaction_) throw DatabaseError(QStringLiteral("The connection is already in a transaction"));
    onSession([](Backend& b) { b.beginTransaction(); });
    // Set only once the backend has begun, so a failed start leaves nothing to commit or roll
    // back.
    inTransaction_ = true;
}

void TADOConnection::CommitTrans() {
    if (!inTransaction_) throw DatabaseError(QStringLiteral("No transaction is active"));
    // Cleared before the attempt, so after a failed commit RollbackTrans() would refuse to run;
    // that is why the handler below rolls back itself.
    inTransaction_ = false;
    try {
        onSession([](Backend& b) { b.commit(); });
    } catch (const DatabaseError&) {
        // A commit that failed may leave the transaction open on a session that is still there.
        if (backend_) {
            try {
                backend_->rollback();
            } catch (const DatabaseError&) {
                // A session that can neither commit nor roll back is dropped, and the next use
                // opens a new one.
                Close();
            }
        }
        // The inner handler has ended by now, so this passes on the commit's error, not the
        // rollback's.
        throw;
    }
}

void TADOConnection::RollbackTrans() {
    if (!inTransaction_) throw DatabaseError(QStringLiteral("No transaction is active"));
    // Cleared first, so that a rollback that throws does not block the next BeginTrans().
    inTransaction_ = false;
    onSession([](Backend& b) { b.rollback(); });
}

void TADOConnection::setConnectionString(const QString& text) {
    // open() reads this text when it creates a session, so a change made during one would not
    // reach it. The engine and the factory follow the same rule.
    if (Connected()) throw DatabaseError(QStringLiteral("Operation not allowed when the object is open"));
    connectionString_ = text;
}

void TADOConnection::setEngine(const EngineSettings& settings) {
    if (Connected()) throw DatabaseError(QStringLiteral("Operation not allowed when the object is open"));
    engine_ = settings;
}

void TADOConnection::setBackendFactory(BackendFactory factory) {
    if (Connected()) throw DatabaseError(QStringLiteral("Operation not allowed when the object is open"));
    factory_ = std::move(factory);
}

Backend& TADOConnection::session() {
    // When open() throws, backend_ stays empty and the next call tries again.
    if (!backend_) backend_ = open();
    return *backend_;
}

std::unique_ptr<Backend> TADOConnection::open() const {
    // A stored configuration error comes before everything else, the factory included. A factory
    // in turn replaces both built-in engines.
    if (!configurationError_.isEmpty()) throw DatabaseError(configurationError_);
    if (factory_) return factory_(*this);
    const ConnectionString ado = ConnectionString::parse(connectionString_);
    if (engine_.engine == Engine::Embedded) {
        return openSqlite(ado.value(QStringLiteral("Data Source")).value_or(QString()),
                          ado.value(QStringLiteral("Initial Catalog")).value_or(QString()), CommandTimeout);
    }
    return openOdbc(odbcConnectionString(connectionString_, engine_.odbcDriver), ConnectionTimeout,
                    CommandTimeout, ado.value(QStringLiteral("Password")).value_or(QString()), Dialect::TSql);
}

// ---------------------------------------------------------------------------------------------
// Query

TADOQuery::TADOQuery(QObject* owner) : QObject(owner) {}

// A new text closes the result and drops all values set before, even for names that occur again,
// so parameters are set after the SQL.
void TADOQuery::setSQL(const QString& text) {
    Close();
    ParsedStatement parsed = parseParameters(text);
    sql_ = text;
    translated_ = std::move(parsed.text);
    occurrences_ = std::move(parsed.occurrences);
    params_.clear();
    for (const QString& name : parsed.names) params_.push_back({name, {}});
}

QStringList TADOQuery::parameterNames() const {
    QStringList names;
    for (const auto& p : params_) names << p.name;
    return names;
}

// The reference points into params_, so it must not be kept across setSQL().
TADOQuery::Parameter& TADOQuery::parameter(const QString& name) {
    for (auto& p : params_) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) return p;
    }
    throw DatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

void TADOQuery::setParameter(const QString& name, qint32 value) {
    parameter(name).value = value;
}
void TADOQuery::setParameter(const QString& name, const QString& value) {
    parameter(name).value = value;
}
void TADOQuery::setParameterNull(const QString& name) {
    parameter(name).value = std::monostate{};
}

TADOConnection& TADOQuery::connected() const {
    if (!connection_) throw DatabaseError(QStringLiteral("Missing Connection or ConnectionString"));
    return *connection_;
}

// Gives one value for each mark, in text order: occurrences 0, 0, 1 give the first parameter's
// value twice, then the second's.
std::vector<ParamValue> TADOQuery::boundValues() const {
    std::vector<ParamValue> values;
    values.reserve(occurrences_.size());
    for (int index : occurrences_) values.push_back(params_[static_cast<size_t>(index)].value);
    return values;
}

Dialect TADOQuery::dialect() const {
    return connected().session().dialect();
}

qint64 TADOQuery::ExecSQL() {
    Close();
    return connected().onSession(
        [&](Backend& session) { return session.execute(translated_, boundValues()); });
}

void TADOQuery::Open() {
    // Closing first means that a statement that fails leaves the query inactive and empty, not
    // showing the earlier rows.
    Close();
    result_ =
        connected().onSession([&](Backend& session) { return session.query(translated_, boundValues()); });
    row_ = 0;
    active_ = true;
}

// The SQL and the parameter values stay, so Open() can run the same statement again.
void TADOQuery::Close() {
    active_ = false;
    result_ = ResultSet{};
    row_ = 0;
}

void TADOQuery::First() {
    row_ = 0;
}

void TADOQuery::Next() {
    // Stops one past the last row, where Eof() is true; further calls change nothing.
    if (row_ < result_.rows.size()) ++row_;
}

bool TADOQuery::Eof() const {
    return row_ >= result_.rows.size();
}

int TADOQuery::RecordCount() const {
    return active_ ? static_cast<int>(result_.rows.size()) : 0;
}

// Names match in any case, and of two columns with the same name the first is taken.
int TADOQuery::columnIndex(const QString& name) const {
    for (qsizetype i = 0; i < result_.columns.size(); ++i) {
        if (result_.columns[i].compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    }
    throw DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

Variant TADOQuery::fieldValue(const QString& name) const {
    // The column is looked up before the row is checked: an unknown name throws even on an empty
    // result, while a known one past the last row gives an empty Variant.
    const int column = columnIndex(name);
    if (Eof()) return {};
    return result_.rows[row_][static_cast<size_t>(column)];
}

QString TADOQuery::fieldAsString(const QString& name) const {
    return fieldValue(name).asText();
}

}  // namespace platform
