#pragma once

#include <QString>

namespace ferrily {

// The program's bundled resources folder and its information file.
class Bundle {
public:
    // The resources folder: FERRILY_RESOURCES, else "resources" beside the executable, else the
    // installed data folder. Empty when none exists.
    static QString resources();
    // Tests point the bundle at a folder of their own; an empty text returns to the search.
    static void setResources(const QString& folder);

    // One entry of the information file (info.ini in the resources folder); empty when absent.
    static QString info(const QString& key);

    // The phone inbox folder's name: "InboxFolder", "Ferrily" when absent.
    static QString inboxFolder();
    // The maker's website address.
    static QString website();
};

} // namespace ferrily
