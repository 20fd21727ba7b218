/*
 * Builds the text of a T-SQL script that creates a database role, grants it reads of named columns
 * and a few inserts, and makes one login its member. The rights sit in one fixed table, and each
 * catalog entry becomes a script section that opens with USE. Names are quoted on their way into
 * the text but not checked there, so the caller puts each through roleNameProblem() first.
 */
#include "session/RoleScript.h"

#include "base/Text.h"

namespace session {

const std::vector<CatalogRights>& programRights() {
    // The columns the program's statements name (the role script's test compares them): the week
    // calendar and the job list; the orders, the salespeople's names, the figure rows and the run
    // records.
    static const std::vector<CatalogRights> rights = {
        {"system",
         {{"FCMSDT", {"DT002", "DT003", "DT004"}, false}, {"FCMSFL", {"FL000", "FL001", "FL002"}, false}}},
        {"company",
         {{"COPTC", {"TC001", "TC002", "TC003", "TC006", "TC009", "TC027", "TC029", "TC030", "TC031"}, false},
          {"CMSMV", {"MV001", "MV002"}, false},
          {"FADMXX", {"COMPANY", "XX000", "XX001", "XX002", "XX003", "XX004", "XX005", "XX006"}, true},
          {"FADMXY", {"COMPANY", "XY000", "XY001", "XY002", "XY003"}, true}}},
    };
    return rights;
}

namespace {

// An identifier as QUOTENAME writes it.
QString identifier(const QString& name) {
    // replace() changes the string it is called on, hence the copy. Only the closing bracket needs
    // doubling: a]b becomes [a]]b].
    return u'[' + QString(name).replace(u']', QStringLiteral("]]")) + u']';
}

// A Unicode string literal.
QString literal(const QString& text) {
    return QStringLiteral("N'") + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

QString catalogPart(const QString& catalog, const CatalogRights& rights, const QString& login) {
    const QString role = identifier(QLatin1String(kRoleName));
    QString part = QStringLiteral("USE %1;\nGO\n").arg(identifier(catalog));
    // The lookup sees only the catalog chosen by USE, so the role is made once in each catalog.
    part += QStringLiteral("IF DATABASE_PRINCIPAL_ID(%1) IS NULL CREATE ROLE %2;\n")
                .arg(literal(QLatin1String(kRoleName)), role);
    for (const TableRights& table : rights.tables) {
        QStringList columns;
        for (const QString& column : table.selected) columns << identifier(column);
        // For CMSMV this gives GRANT SELECT ON OBJECT::[dbo].[CMSMV] ([MV001], [MV002]) TO
        // [salesstats_user]; an empty column list would leave "()", which is not valid T-SQL.
        part += QStringLiteral("GRANT SELECT ON OBJECT::[dbo].%1 (%2) TO %3;\n")
                    .arg(identifier(QLatin1String(table.table)), columns.join(QStringLiteral(", ")), role);
        if (table.insert)
            part += QStringLiteral("GRANT INSERT ON OBJECT::[dbo].%1 TO %2;\n")
                        .arg(identifier(QLatin1String(table.table)), role);
    }
    // One arg() call fills both markers in a single pass, so a login that itself holds "%2" comes
    // through unchanged. The user must exist before it can become a member.
    part += QStringLiteral("IF DATABASE_PRINCIPAL_ID(%1) IS NULL CREATE USER %2 FOR LOGIN %2;\n")
                .arg(literal(login), identifier(login));
    part += QStringLiteral("ALTER ROLE %1 ADD MEMBER %2;\nGO\n").arg(role, identifier(login));
    return part;
}

}  // namespace

QString roleNameProblem(const QString& name, const QString& what) {
    if (name.isEmpty()) return QStringLiteral("The %1 is empty.").arg(what);
    // size() counts UTF-16 units; exactly 128 still pass.
    if (name.size() > 128)
        return QStringLiteral("The %1 has %2 characters; SQL Server's names have at most 128.").arg(what).arg(name.size());
    if (const std::optional<char32_t> hidden = platform::firstHiddenCharacter(name))
        return QStringLiteral("The %1 holds a control, invisible or bidirectional character (%2).")
            .arg(what, platform::characterMark(*hidden));
    if (name.contains(QLatin1String("$(")))
        return QStringLiteral("The %1 holds \"$(\", which sqlcmd reads as one of its variables.").arg(what);
    return {};
}

QString roleScript(const RoleScriptNames& names) {
    QString script = QStringLiteral(
        "-- The database role salesstats_user, holding exactly the rights salesstats uses, and the login\n"
        "-- made a member of it. Made only where missing, so running it again, or for a second login, is\n"
        "-- safe. ALTER ROLE ... ADD MEMBER needs SQL Server 2012 or later. The program reads the named\n"
        "-- columns only, adds figure rows and run records, and never updates or deletes a row or changes\n"
        "-- a table.\n\n");
    for (const CatalogRights& rights : programRights()) {
        // An entry whose catalog text is not "system" is written for the company catalog.
        const bool system = QLatin1String(rights.catalog) == QLatin1String("system");
        script += catalogPart(system ? names.systemCatalog : names.companyCatalog, rights, names.loginName);
        if (system) script += u'\n';
    }
    return script;
}

}  // namespace session
