#include "phone/words.h"

#include "phone/sentences.h"

#include <QCoreApplication>

namespace ferrily::words {

QString thisComputer() {
    //: The user's computer, as the subject or after "than" ("newer than this computer").
    return QCoreApplication::translate("Words", "this computer");
}

QString onThisComputer() {
    //: Where a file is: "Can’t open photo.jpg on this computer."
    return QCoreApplication::translate("Words", "on this computer");
}

QString toThisComputer() {
    //: Where files go: "Copying to this computer", "send a file to this computer".
    return QCoreApplication::translate("Words", "to this computer");
}

QString fileManager() {
    //: The desktop's file manager (Files, Dolphin, Thunar…), standing alone.
    return QCoreApplication::translate("Words", "your file manager");
}

QString fromFileManager() {
    //: Where dragged files come from: "Choose local files from your file manager."
    return QCoreApplication::translate("Words", "from your file manager");
}

QString toFileManager() {
    //: Where files dragged out of the window go: "Copying to your file manager".
    return QCoreApplication::translate("Words", "to your file manager");
}

QString showInFolder() {
    //: Button: opens the folder of the last saved files in the file manager.
    return QCoreApplication::translate("Words", "Show in Folder");
}

QString saveToComputer() {
    //: Button: saves the selected phone files in the receiving folder. Keep it short.
    return QCoreApplication::translate("Words", "Save to computer");
}

QString receiveOnComputer() {
    //: Title of the panel and preferences section about receiving shared files.
    return QCoreApplication::translate("Words", "Receive on this computer");
}

QString dragHint() {
    //: Shown in an empty phone folder, under "Drop files here".
    return QCoreApplication::translate("Words", "Drag files or folders from your file manager.");
}

QString dragBetween() {
    //: A step of the getting-started guide.
    return QCoreApplication::translate(
        "Words", "Drag files between your file manager and any folder on your phone.");
}

QString shortcut(const QString& key) {
    //: A keyboard shortcut in a help text; %1 is the key, e.g. R or ↑.
    return QCoreApplication::translate("Words", "Ctrl+%1").arg(key);
}

QString phoneHeld(bool service, const std::optional<Holder>& holder) {
    const bool named = holder && !holder->name.isEmpty();
    if (service && named)
        //: %1 is a program name such as gvfsd-mtp, %2 its process id.
        return QCoreApplication::translate("Words",
                                           "Your file manager’s phone service, %1 (process %2), is "
                                           "using your phone. Eject the phone in the file "
                                           "manager. Ferrily will retry.")
            .arg(holder->name, QString::number(holder->pid));
    if (service)
        //: Some program of the desktop holds the phone, but which one could not be seen.
        return QCoreApplication::translate("Words",
                                           "Your file manager or a photo importer is using your "
                                           "phone. Eject the phone in the file manager, or quit "
                                           "the importer. Ferrily will retry.");
    if (named)
        //: %1 is a program name, %2 its process id.
        return QCoreApplication::translate("Words",
                                           "Another program, %1 (process %2), is using your "
                                           "phone. Quit it, and Ferrily will retry when it lets "
                                           "go.")
            .arg(holder->name, QString::number(holder->pid));
    return sentences::unlockOrQuit();
}

QString phoneTakenBack(const std::optional<Holder>& holder) {
    if (holder && !holder->name.isEmpty())
        //: %1 is a program name such as gvfsd-mtp, %2 its process id.
        return QCoreApplication::translate("Words",
                                           "Your file manager’s phone service, %1 (process %2), "
                                           "took your phone back after Ferrily reset its USB "
                                           "connection. Eject the phone in the file manager. "
                                           "Ferrily will retry.")
            .arg(holder->name, QString::number(holder->pid));
    return QCoreApplication::translate("Words",
                                       "Your file manager took your phone back after Ferrily "
                                       "reset its USB connection. Eject the phone in the file "
                                       "manager. Ferrily will retry.");
}

QString recoveryOption() {
    //: Preferences switch: may Ferrily reset the USB connection to take the phone back?
    return QCoreApplication::translate("Words",
                                       "Reconnect USB if your file manager’s phone service "
                                       "blocks access");
}

QString recoveryNote(bool tray) {
    if (tray)
        //: Note under the reconnect switch, on a desktop with a tray icon.
        return QCoreApplication::translate("Words",
                                           "Reconnecting can interrupt an import in your file "
                                           "manager or photo app. Closing this window keeps "
                                           "Ferrily in the tray. Quitting stops transfers.");
    //: Note under the reconnect switch, on a desktop without a tray: closing the window quits.
    return QCoreApplication::translate("Words",
                                       "Reconnecting can interrupt an import in your file manager "
                                       "or photo app. Closing this window quits Ferrily. Quitting "
                                       "stops transfers.");
}

} // namespace ferrily::words
