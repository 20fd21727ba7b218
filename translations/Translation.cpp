#include "translations/Translation.h"

#include <QCoreApplication>
#include <QTranslator>

namespace translations {

QTranslator* install(QCoreApplication& application, const QLocale& locale) {
    auto* translator = new QTranslator(&application);
    // Tries the locale's languages in turn, "salesstats_en_US" then "salesstats_en".
    if (!translator->load(locale, QStringLiteral("salesstats"), QStringLiteral("_"), QStringLiteral(":/i18n")) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace translations
