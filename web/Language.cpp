#include "web/Language.h"

#include "translations/Translation.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace web {

Language preferredLanguage(const std::optional<std::string>& acceptLanguage) {
    if (!acceptLanguage) return Language::Chinese;
    struct Asked {
        QString tag;
        double weight;
        int order;
    };
    std::vector<Asked> asked;
    const QStringList items = QString::fromStdString(*acceptLanguage).split(u',', Qt::SkipEmptyParts);
    for (int i = 0; i < items.size() && i < 32; ++i) {
        const QStringList parts = items[i].split(u';');
        double weight = 1;
        for (int p = 1; p < parts.size(); ++p) {
            const QString parameter = parts[p].trimmed();
            if (parameter.startsWith(QLatin1String("q="))) {
                bool ok = false;
                const double q = parameter.mid(2).toDouble(&ok);
                weight = ok && q >= 0 && q <= 1 ? q : 0;
            }
        }
        if (weight > 0) asked.push_back({parts.front().trimmed().toLower(), weight, i});
    }
    std::stable_sort(asked.begin(), asked.end(), [](const Asked& a, const Asked& b) { return a.weight > b.weight; });
    for (const Asked& a : asked) {
        if (a.tag == QLatin1String("en") || a.tag.startsWith(QLatin1String("en-"))) return Language::English;
        if (a.tag == QLatin1String("zh") || a.tag.startsWith(QLatin1String("zh-"))) return Language::Chinese;
    }
    return Language::Chinese;
}

namespace {

QTranslator* english() {
    static const std::unique_ptr<QTranslator> translator =
        translations::load(QLocale(QLocale::English, QLocale::UnitedStates));
    return translator.get();
}

}  // namespace

LanguageScope::LanguageScope(Language language) {
    if (language == Language::English && english())
        installed_ = QCoreApplication::installTranslator(english());
}

LanguageScope::~LanguageScope() {
    if (installed_) QCoreApplication::removeTranslator(english());
}

const char* languageTag(Language language) {
    return language == Language::English ? "en" : "zh-Hant";
}

}  // namespace web
