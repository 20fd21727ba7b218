#include "IniFile.h"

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

IniFile IniFile::parse(const QByteArray& content) {
    IniFile file;
    QByteArray section;
    bool inSection = false;
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        line = trimBlanks(line);
        if (line.isEmpty() || line.startsWith(';')) continue;
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            inSection = close > 0;
            if (inSection) section = trimBlanks(line.mid(1, close - 1)).toLower();
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inSection || equals <= 0) continue;
        const QByteArray key = trimBlanks(line.left(equals)).toLower();
        if (key.isEmpty()) continue;
        QByteArray value = trimBlanks(line.mid(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        file.entries_.push_back({section, key, value});
    }
    return file;
}

std::optional<IniFile> IniFile::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return parse(file.readAll());
}

std::optional<QByteArray> IniFile::value(const QByteArray& section, const QByteArray& key) const {
    const QByteArray s = section.toLower();
    const QByteArray k = key.toLower();
    for (const Entry& e : entries_) {
        if (e.section == s && e.key == k) return e.value;
    }
    return std::nullopt;
}

}  // namespace settings
