#pragma once

// The texts the program adds beside the specified window (its other windows, its files' titles)
// speak Traditional Chinese, the window's language; a user whose locale asks for English gets them
// in English (translations/salesstats_en.ts, built into the program). The specified window keeps
// its specified texts in every locale.

#include <QLocale>
#include <QTranslator>
#include <memory>

class QCoreApplication;

namespace translations {

// Installs the translation for `locale` into `application` when there is one, and gives it;
// nothing for a locale the program has no translation for (Chinese among them).
QTranslator* install(QCoreApplication& application, const QLocale& locale);

// The translation for `locale`, loaded and not installed (for a face that speaks each user's
// language in turn); nothing when the program has none.
std::unique_ptr<QTranslator> load(const QLocale& locale);

}  // namespace translations
