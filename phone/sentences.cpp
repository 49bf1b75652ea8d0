#include "phone/sentences.h"

#include <QCoreApplication>
#include <QTranslator>

namespace ferrily::sentences {

namespace {

// Plural texts are written in the code in their plural form; English needs its singular from a
// catalogue too. Installed first, so that any catalogue the program installs later wins.
void installEnglishPlurals() {
    auto* plurals = new QTranslator(QCoreApplication::instance());
    if (plurals->load(QStringLiteral(":/i18n/ferrily_core_en.qm")))
        QCoreApplication::installTranslator(plurals);
    else
        delete plurals;
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installEnglishPlurals)

QString stopped() {
    return QCoreApplication::translate("Sentences", "Copy stopped. Completed files were kept.");
}

QString disconnected() {
    return QCoreApplication::translate("Sentences",
                                       "The phone disconnected. Select your files again.");
}

QString unexpected() {
    return QCoreApplication::translate("Sentences",
                                       "Something went wrong during the copy. Try again.");
}

QString changedOnPhone() {
    return QCoreApplication::translate(
        "Sentences",
        "The contents changed or the phone disconnected. Refresh the folder and try again.");
}

QString tooLong() {
    return QCoreApplication::translate("Sentences", "Shorten the filename and try again.");
}

QString deleteStopped() {
    return QCoreApplication::translate("Sentences", "Delete stopped. Nothing was deleted.");
}

QString unlockOrQuit() {
    return QCoreApplication::translate("Sentences",
                                       "Unlock your phone. If another app is using USB file "
                                       "transfer, quit it. Ferrily will retry.");
}

} // namespace ferrily::sentences
