#pragma once

#include <functional>
#include <memory>

namespace ferrily {

// Calls changed, on the main thread, whenever a USB interface is added to or removed from the bus.
// Where no notifications can be had (no udev, as in CI) it does nothing; polling still runs. The
// platform's source stays in the .cpp, so another platform brings its own file and nothing here
// or in the model changes.
class PlugListener {
public:
    explicit PlugListener(std::function<void()> changed);
    ~PlugListener();
    PlugListener(const PlugListener&) = delete;
    PlugListener& operator=(const PlugListener&) = delete;

    bool listening() const;

private:
    struct Source;
    std::unique_ptr<Source> source_;
};

} // namespace ferrily
