#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace ferrily {

class Job;
class Runs;
class Settings;
class Notifier;

// Tells the desktop, while the window is out of sight, that shares arrived or that a long copy
// ended. Watches the runs; main thread only.
class Announcer : public QObject {
    Q_OBJECT
public:
    // attending answers whether the user is looking at the window; forward brings it forward;
    // reveal shows a folder in the file manager with the given items selected.
    using Reveal = std::function<void(const QString& folder, const QStringList& items)>;
    Announcer(const Runs& runs, const Settings& settings, Notifier& notifier,
              std::function<bool()> attending, std::function<void()> forward, Reveal reveal,
              QObject* parent = nullptr);

    // Copies that end sooner than this are not announced: the user is likely still there.
    static constexpr double longCopy = 5.0;

private:
    void changed();
    // Announces a batch that ended after took seconds, once its last run has set the notice.
    void ended(double took, bool received, const QList<std::shared_ptr<Job>>& seen);
    const Runs& runs_;
    const Settings& settings_;
    Notifier& notifier_;
    std::function<bool()> attending_;
    std::function<void()> forward_;
    Reveal reveal_;

    bool busy_ = false;
    double began_ = 0;
    bool received_ = false;
    // Every job of the batch, so that a stop can be told from a failure once they are gone.
    QList<std::shared_ptr<Job>> seen_;
};

} // namespace ferrily
