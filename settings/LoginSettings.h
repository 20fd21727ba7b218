#pragma once

#include <QString>

namespace settings {

// The values the login program left in section LOGIN_DS of "Lonin.Ini".
struct LoginSettings {
    QString user;         // USER, the user's personal code; default "請輸入個人代碼"
    QString companyCode;  // MB001, also the company database's catalog; default empty
    QString otherValue;   // MB002, a further value of the login program's; default empty
};

inline constexpr const char* kLoginFileName = "Lonin.Ini";

// Reads "Lonin.Ini" from `windowsDirectory` in one pass. A missing file, section or key gives the
// default; only a file larger than a settings file can be is refused, with a message naming it.
LoginSettings readLoginSettings(const QString& windowsDirectory);

}  // namespace settings
