#include "translations/Translation.h"

#include <QCoreApplication>
#include <QTranslator>

namespace translations {

std::unique_ptr<QTranslator> load(const QLocale& locale) {
    auto translator = std::make_unique<QTranslator>();
    // Tries the locale's languages in turn, "salesstats_en_US" then "salesstats_en".
    if (!translator->load(locale, QStringLiteral("salesstats"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        return nullptr;
    return translator;
}

QTranslator* install(QCoreApplication& application, const QLocale& locale) {
    std::unique_ptr<QTranslator> translator = load(locale);
    if (!translator || !QCoreApplication::installTranslator(translator.get())) return nullptr;
    translator->setParent(&application);
    return translator.release();
}

}  // namespace translations
