#pragma once

#include <QObject>

class QSocketNotifier;

namespace ferrily {

// Turns SIGTERM, SIGINT and SIGHUP into a request to quit on the main thread, so that a logout or
// Ctrl+C in a terminal ends the program cleanly once no copy runs. One per process.
class UnixSignals : public QObject {
    Q_OBJECT

public:
    explicit UnixSignals(QObject* parent = nullptr);
    ~UnixSignals() override;
    UnixSignals(const UnixSignals&) = delete;
    UnixSignals& operator=(const UnixSignals&) = delete;

signals:
    void quitRequested();

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace ferrily
