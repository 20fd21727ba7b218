#include "LoginSettings.h"

#include "IniFile.h"

#include <iconv.h>
#include <QDir>
#include <cerrno>
#include <cstring>

QString CompanyCode;

namespace settings {
namespace {

// The longest value the reader passes on, as a 2048-byte buffer with its terminator holds.
constexpr qsizetype kMaxValueBytes = 2047;

// Big5 (code page 950) to Unicode. A byte that starts no valid character becomes U+FFFD; a
// character cut off at the end is dropped.
QString decodeBig5(const QByteArray& bytes) {
    iconv_t cd = iconv_open("UTF-8", "CP950");
    if (cd == reinterpret_cast<iconv_t>(-1)) return QString::fromLatin1(bytes);
    QByteArray out;
    out.resize(bytes.size() * 3 + 4);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno == EILSEQ) {
            // U+FFFD in UTF-8
            static constexpr char kReplacement[] = "\xEF\xBF\xBD";
            if (outLeft < 3) break;
            std::memcpy(outPtr, kReplacement, 3);
            outPtr += 3;
            outLeft -= 3;
            ++in;
            --inLeft;
        } else {
            break;  // EINVAL: an incomplete character at the end
        }
    }
    iconv_close(cd);
    out.truncate(outPtr - out.constData());
    return QString::fromUtf8(out);
}

QString readValue(const std::optional<IniFile>& file, const char* key, const QString& fallback) {
    if (!file) return fallback;
    auto value = file->value("LOGIN_DS", key);
    if (!value) return fallback;
    return decodeBig5(value->left(kMaxValueBytes));
}

}  // namespace

LoginSettings readLoginSettings(const QString& windowsDirectory) {
    std::optional<IniFile> file;
    if (!windowsDirectory.isEmpty())
        file = IniFile::load(QDir(windowsDirectory).filePath(QLatin1String(kLoginFileName)));
    LoginSettings s;
    s.user = readValue(file, "USER", QStringLiteral("請輸入個人代碼"));
    s.mb001 = readValue(file, "MB001", QString());
    s.mb002 = readValue(file, "MB002", QString());
    return s;
}

}  // namespace settings
