#include "settings/LoginSettings.h"

#include "base/CodePage.h"
#include "settings/IniFile.h"

#include <QDir>

namespace settings {
namespace {

// The longest value the reader passes on, as a 2048-byte buffer with its terminator holds.
constexpr qsizetype kMaxValueBytes = 2047;

QString readValue(const std::optional<IniFile>& file, const char* key, const QString& fallback) {
    if (!file) return fallback;
    auto value = file->value(key);
    if (!value) return fallback;
    return platform::Big5::decode(value->left(kMaxValueBytes));
}

}  // namespace

LoginSettings readLoginSettings(const QString& windowsDirectory) {
    std::optional<IniFile> file;
    if (!windowsDirectory.isEmpty())
        file = IniFile::load(QDir(windowsDirectory).filePath(QLatin1String(kLoginFileName)), "LOGIN_DS");
    LoginSettings s;
    s.user = readValue(file, "USER", QStringLiteral("請輸入個人代碼"));
    s.companyCode = readValue(file, "MB001", QString());
    s.otherValue = readValue(file, "MB002", QString());
    return s;
}

}  // namespace settings
