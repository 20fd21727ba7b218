#include "settings/IniFile.h"

#include "base/Exception.h"

#include <QDir>
#include <QFile>

namespace settings {
namespace {

QByteArray trimBlanks(const QByteArray& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.mid(begin, end - begin);
}

}  // namespace

IniFile IniFile::parse(const QByteArray& content, const QByteArray& section) {
    IniFile file;
    const QByteArray wanted = section.toLower();
    const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray text = content.startsWith(bom) ? content.mid(bom.size()) : content;
    bool inWanted = false;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        line = trimBlanks(line);
        if (line.isEmpty() || line.startsWith(';')) continue;
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            inWanted = close > 0 && trimBlanks(line.mid(1, close - 1)).toLower() == wanted;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inWanted || equals <= 0) continue;
        const QByteArray key = trimBlanks(line.left(equals)).toLower();
        if (key.isEmpty()) continue;
        QByteArray value = trimBlanks(line.mid(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        file.entries_.push_back({key, value});
    }
    return file;
}

std::optional<IniFile> IniFile::load(const QString& path, const QByteArray& section) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    if (file.size() > kMaxBytes) {
        throw platform::Exception(
            QStringLiteral(
                "The settings file %1 is larger than 1 MB (%2 bytes), which no settings file of this "
                "system is; it is not read")
                .arg(QDir::toNativeSeparators(path))
                .arg(file.size()));
    }
    return parse(file.read(kMaxBytes), section);
}

std::optional<QByteArray> IniFile::value(const QByteArray& key) const {
    const QByteArray k = key.toLower();
    for (const Entry& e : entries_) {
        if (e.key == k) return e.value;
    }
    return std::nullopt;
}

}  // namespace settings
