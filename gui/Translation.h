#pragma once

// The windows beside the specified one speak Traditional Chinese, the window's language; a user
// whose locale asks for English gets them in English (translations/salesstats_en.ts, built into
// the program). The specified window keeps its specified texts in every locale.

#include <QLocale>

class QCoreApplication;
class QTranslator;

namespace gui {

// Installs the translation for `locale` into `application` when there is one, and gives it;
// nothing for a locale the program has no translation for (Chinese among them).
QTranslator* installTranslation(QCoreApplication& application, const QLocale& locale);

}  // namespace gui
