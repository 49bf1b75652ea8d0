#include "app/services/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ferrily {

namespace {

// Lives as long as the application; a translator removes itself when destroyed.
void install(const QLocale& locale, const QString& name, const QString& folder) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, name, QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

void installTranslations(const QLocale& locale) {
    const QString own = QStringLiteral(":/i18n");
    // Installed first, so searched last: "1 item" where the user's language has no catalogue.
    const QLocale english(QLocale::English);
    install(english, QStringLiteral("ferrily_core"), own);
    install(english, QStringLiteral("ferrily"), own);

    install(locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // A folder of catalogues tried before the built-in ones, for checking a translation in work.
    const QString trial = qEnvironmentVariable("FERRILY_TRANSLATIONS");
    for (const QString& folder : trial.isEmpty() ? QStringList{own} : QStringList{own, trial}) {
        install(locale, QStringLiteral("ferrily_core"), folder);
        install(locale, QStringLiteral("ferrily"), folder);
    }
}

} // namespace ferrily
