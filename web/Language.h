#pragma once

// The browser face speaks the window's language, Traditional Chinese, and English to a browser
// that asks for English first: the same translation the added windows use (translations/).

#include <optional>
#include <string>

namespace web {

enum class Language { Chinese, English };

// The language of an Accept-Language header: of the languages it names, by their weight and
// then in their order, the first the site speaks (en, zh); Chinese when it names neither.
Language preferredLanguage(const std::optional<std::string>& acceptLanguage);

// While it lives, on the site's thread, texts are in `language`: English installs the program's
// English translation, Chinese the texts as written. Pages are written inside one.
class LanguageScope {
  public:
    explicit LanguageScope(Language language);
    ~LanguageScope();
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

  private:
    bool installed_ = false;
};

// "zh-Hant" or "en", for the page's lang attribute.
const char* languageTag(Language language);

}  // namespace web
