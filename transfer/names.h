#pragma once

#include <QString>

#include <functional>

namespace ferrily {

// The last name in a local path, as a person reads it: "b" for "/a/b" and for "a/b/". The root
// has no name of its own and reads as "/"; an empty path stays empty.
QString lastComponent(const QString& path);

// The longest name, in UTF-8 bytes, that Ferrily creates on either side.
inline constexpr int maxNameBytes = 250;

// Refuses a name that could escape or damage its folder and repairs ":" and line feeds.
// Throws TransferError.
QString cleanName(const QString& name);

// The cleaned name, numbered like a file manager's copies ("photo (2).jpg") until taken answers no,
// and shortened to fit. Throws TransferError.
QString uniqueName(const QString& name, const std::function<bool(const QString&)>& taken);

// cleanName for a name created on the phone. Android's responder also refuses ? * " < > | and
// the backslash (since Android 11; the send fails or hangs), so they become "-" as ":" does.
// Throws TransferError.
QString phoneName(const QString& name);

// The characters phoneName maps, ":" first, spaced as a person reads them in a sentence.
QString phoneRefused();
// Whether name holds a character the phone refuses, ":" included.
bool hasPhoneRefused(const QString& name);

// uniqueName over phoneName: copies are numbered on the mapped name, and the failures name the
// name as passed in. Throws TransferError.
QString uniquePhoneName(const QString& name, const std::function<bool(const QString&)>& taken);
// What two names in one phone folder are compared by: people read names without regard to case
// or to how accents are coded, and so do the phone's file systems.
QString phoneKey(const QString& name);

} // namespace ferrily
