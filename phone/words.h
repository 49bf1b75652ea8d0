#pragma once

#include "phone/holder_scan.h"

#include <QString>

#include <optional>

// The platform's words: what the computer, its file manager, its tray and the program that holds
// the phone are called. Every layer's texts take them from here, already translated; a macOS
// build swaps this vocabulary (words.cpp) and keeps the sentences that use it.
//
// Phrases come whole, preposition included, because other languages inflect the noun after it.
namespace ferrily::words {

// "this computer", standing alone or after "than".
QString thisComputer();
// "on this computer"
QString onThisComputer();
// "to this computer"
QString toThisComputer();

// "your file manager", standing alone.
QString fileManager();
// "from your file manager"
QString fromFileManager();
// "to your file manager"
QString toFileManager();

// The button that opens a saved file's folder: "Show in Folder".
QString showInFolder();
// The button that saves the selection in the receiving folder: "Save to computer".
QString saveToComputer();
// The receiving panel's title: "Receive on this computer".
QString receiveOnComputer();

// The empty folder's hint: "Drag files or folders from your file manager."
QString dragHint();
// The guide's step: "Drag files between your file manager and any folder on your phone."
QString dragBetween();

// A key with the platform's command modifier, as help texts show it: "Ctrl+R".
QString shortcut(const QString& key);

// Why the phone cannot be opened while a program holds it. service: one of the desktop's own
// phone services holds it (the kind a reset takes back); holder: who, when that could be seen.
QString phoneHeld(bool service, const std::optional<Holder>& holder);
// The desktop's service took the phone again as it came back from Ferrily's reset.
QString phoneTakenBack(const std::optional<Holder>& holder);
// The option that lets a reset take the phone back from the desktop's phone service.
QString recoveryOption();
// The note under that option; tray says whether the desktop shows a tray icon, without which
// closing the window quits.
QString recoveryNote(bool tray);

} // namespace ferrily::words
