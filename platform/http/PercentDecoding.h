#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::http {

// `text` with each %XX replaced by its byte and, when `plusAsSpace` (a query or a form body),
// each '+' by a space. Empty when a '%' is not followed by two hexadecimal digits. The bytes are
// not checked as UTF-8.
std::optional<std::string> percentDecoded(std::string_view text, bool plusAsSpace);

}  // namespace platform::http
