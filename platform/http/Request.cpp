#include "http/PercentDecoding.h"
#include "http/Server.h"

#include <algorithm>

namespace platform::http {
namespace {

bool sameWithoutCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The first value of `name` among the '&'-separated pairs of a query or a form body.
std::optional<std::string> urlEncodedValue(std::string_view pairs, std::string_view name) {
    while (!pairs.empty()) {
        const std::size_t end = std::min(pairs.find('&'), pairs.size());
        const std::string_view pair = pairs.substr(0, end);
        pairs.remove_prefix(std::min(end + 1, pairs.size()));
        const std::size_t equals = std::min(pair.find('='), pair.size());
        const std::optional<std::string> key = percentDecoded(pair.substr(0, equals), true);
        if (!key || *key != name) continue;
        const std::optional<std::string> value =
            percentDecoded(equals < pair.size() ? pair.substr(equals + 1) : std::string_view(), true);
        if (value) return value;
    }
    return std::nullopt;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> percentDecoded(std::string_view text, bool plusAsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (c == '+' && plusAsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> Request::header(std::string_view name) const {
    std::optional<std::string> value;
    for (const auto& [fieldName, fieldValue] : headers) {
        if (!sameWithoutCase(fieldName, name)) continue;
        if (value)
            *value += ", " + fieldValue;
        else
            value = fieldValue;
    }
    return value;
}

std::optional<std::string> Request::cookie(std::string_view name) const {
    // Each Cookie field is "name=value; name=value"; the value may be in double quotes.
    for (const auto& [fieldName, fieldValue] : headers) {
        if (fieldName != "cookie") continue;
        std::string_view rest = fieldValue;
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find(';'), rest.size());
            const std::string_view pair = trimmed(rest.substr(0, end));
            rest.remove_prefix(std::min(end + 1, rest.size()));
            const std::size_t equals = pair.find('=');
            if (equals == std::string_view::npos || trimmed(pair.substr(0, equals)) != name) continue;
            std::string_view value = trimmed(pair.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return std::string(value);
        }
    }
    return std::nullopt;
}

std::optional<std::string> Request::queryValue(std::string_view name) const {
    return urlEncodedValue(query, name);
}

std::optional<std::string> Request::formValue(std::string_view name) const {
    // The media type without its parameters ("; charset=UTF-8").
    const std::optional<std::string> type = header("content-type");
    if (!type) return std::nullopt;
    const std::string_view mediaType = trimmed(std::string_view(*type).substr(0, type->find(';')));
    if (!sameWithoutCase(mediaType, "application/x-www-form-urlencoded")) return std::nullopt;
    return urlEncodedValue(body, name);
}

}  // namespace platform::http
