#pragma once

#include <QLocale>

namespace ferrily {

// Installs the catalogues for the user's languages (QLocale::system(), which follows LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG): Qt's own, for the buttons of standard dialogs, the core's and the
// app's. English is the source language; its catalogue holds only the plural forms.
void installTranslations(const QLocale& locale = QLocale::system());

} // namespace ferrily
