#pragma once

#include "tests/rig/virtual_phone.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ferrily::test {

// A file on the virtual phone, read from the rig's storage folder.
inline std::string readPhoneFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Puts a share of bytes, named name, in the phone's inbox beside the request that waits for it,
// as the companion app leaves them. Answers the request's path, which reads "DONE key" once the
// share was delivered.
inline std::string addWaitingShare(rig::PhoneOptions& options, const std::string& key,
                                   const QByteArray& bytes, const std::string& name) {
    const std::string inbox = "Download/Ferrily/";
    const QByteArray stamp =
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).left(12).toHex();
    options.files[inbox + "DS1_" + key + "_" + stamp.toStdString() + "_" + name] =
        bytes.toStdString();
    const std::string request = inbox + "DR4_" + key + ".txt";
    options.files[request] = "WAIT " + key;
    return request;
}

} // namespace ferrily::test
