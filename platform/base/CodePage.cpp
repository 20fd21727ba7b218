#include "base/CodePage.h"

#include "base/Exception.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace platform {
namespace {

// One iconv conversion descriptor, closed however the conversion ends.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw Exception(QStringLiteral("This system cannot convert text from %1 to %2 (iconv)")
                                .arg(QLatin1String(from), QLatin1String(to)));
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as it can; returns -1 with errno set where it stops early.
    size_t convert(char** in, size_t* inLeft, char** out, size_t* outLeft) {
        return iconv(cd_, in, inLeft, out, outLeft);
    }

  private:
    iconv_t cd_;
};

}  // namespace

QString Big5::decode(const QByteArray& bytes) {
    Converter converter("UTF-8", "CP950");
    QByteArray out(bytes.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        if (converter.convert(&in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno != EILSEQ || outLeft < 3) break;              // EINVAL: a character cut off at the end
        static constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
        std::memcpy(outPtr, kReplacement, 3);
        outPtr += 3;
        outLeft -= 3;
        ++in;
        --inLeft;
    }
    out.truncate(outPtr - out.constData());
    return QString::fromUtf8(out);
}

std::optional<QByteArray> Big5::encode(const QString& text) {
    Converter converter("CP950", "UTF-8");
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 2 + 4, '\0');
    char* inPtr = in.data();
    size_t inLeft = static_cast<size_t>(in.size());
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    if (converter.convert(&inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return std::nullopt;
    out.truncate(outPtr - out.constData());
    return out;
}

bool codePageHolds(int codePage, const QString& text) {
    bool ascii = true;
    for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (ascii || codePage <= 0 || codePage == 65001 || codePage == 1200) return true;
    std::optional<Converter> converter;
    try {
        converter.emplace(QStringLiteral("CP%1").arg(codePage).toLatin1().constData(), "UTF-8");
    } catch (const Exception&) {
        return true;
    }
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 4 + 4, '\0');
    char* inPtr = in.data();
    size_t inLeft = static_cast<size_t>(in.size());
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    return converter->convert(&inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1);
}

}  // namespace platform
