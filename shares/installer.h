#pragma once

#include <QString>

#include <optional>

namespace ferrily {

class Job;
class Phone;

// The companion app's installer that Ferrily carries and copies to the phone.
class Installer {
public:
    Installer() = delete;

    // The companion build this computer carries, and the version text that names it.
    static constexpr int build = 7;
    // The installer's file name, in the resources folder and on the phone.
    static QString name();

    // The installer in the bundle's resources folder; absent when none ships.
    static std::optional<QString> find();

    // Copies the installer into the phone's Download folder (created when missing) unless a file
    // of its name and size is already there, then reads the phone's copy back and compares it
    // byte for byte. Lane only. Throws TransferError or FileError.
    static void send(Phone& phone, Job& job, const QString& installer);
};

} // namespace ferrily
