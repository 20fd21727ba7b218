#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace session {

// What a site's database administrator grants the program's login: a role holding exactly the
// rights the program's statements use, and the login made a member of it, in the system catalog
// and in one company catalog.

// The columns the program reads of a table, and whether it adds rows to it.
struct TableRights {
    const char* table;
    QStringList selected;  // the columns its statements read
    bool insert = false;
};
struct CatalogRights {
    const char* catalog;  // "system" or "company"
    std::vector<TableRights> tables;
};
const std::vector<CatalogRights>& programRights();

inline constexpr const char* kRoleName = "salesstats_user";

struct RoleScriptNames {
    QString systemCatalog;
    QString companyCatalog;
    QString loginName;  // a SQL login, or a Windows login such as ERP\alice
};

// Why a name cannot go into the script, naming it by `what`; empty when it can. A name is 1 to 128
// characters (sysname), without a character that acts rather than shows (a control, invisible or
// bidirectional character, platform::isHiddenCharacter(): a byte-order mark anywhere, U+200B,
// U+0085, U+2028, U+202E...), which would make the script grant a login other than the one read,
// and without "$(", which sqlcmd would read as one of its variables. The name is taken exactly as
// given: nothing is trimmed or dropped.
QString roleNameProblem(const QString& name, const QString& what);

// The T-SQL script, for sqlcmd or any other client: every name written as T-SQL quotes it, an
// identifier in brackets with "]" doubled (as QUOTENAME does) and a string as N'...' with "'"
// doubled, so that no name can end its quotes. The names must have no roleNameProblem.
QString roleScript(const RoleScriptNames& names);

}  // namespace session
