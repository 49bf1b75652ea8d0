#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace ferrily {

class Runs;

// Shows files and folders in the desktop's file manager: org.freedesktop.FileManager1 on the
// session bus first (a folder opened, a file selected in its folder), else the folder's default
// application. Main thread only.
class FileManager {
public:
    // Opens a location with its default application; false when nothing could.
    using Opener = std::function<bool(const QUrl& location)>;

    FileManager() = delete;

    // Shows the location: a folder opened, a file selected in its folder. With items (inside the
    // folder location), the folder is shown with those selected. done (called once, later, if
    // context still lives) answers whether anything showed it.
    static void show(const QString& location, const QStringList& items, QObject* context,
                     std::function<void(bool)> done);

    // Opens a file with its default application, else shows it in its folder; done as above.
    static void open(const QString& file, QObject* context, std::function<void(bool)> done);

    // The notice of a location that nothing could show.
    static QString unshown(const QString& location);

    // Shows the location (with items selected); when nothing can, the runs' notice says so.
    static void reveal(Runs& runs, const QString& location, const QStringList& items = {});
    // Opens the file; when nothing can, the runs' notice says so.
    static void launch(Runs& runs, const QString& file);

    // Tests choose the bus (by its Qt connection name; empty is the session bus) and the opener
    // (absent is the desktop's own).
    static void useBus(const QString& connectionName);
    static void useOpener(Opener opener);
};

} // namespace ferrily
