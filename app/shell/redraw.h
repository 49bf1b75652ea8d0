#pragma once

#include <QObject>

#include <functional>
#include <initializer_list>

namespace ferrily {

class Part;
class Settings;

// Runs a view's redraw once per event-loop turn, however many fields of the model parts it
// watches, or settings, changed before it: each part signals every field it stores.
class Redraw : public QObject {
    Q_OBJECT

public:
    Redraw(QObject* view, std::function<void()> redraw, std::initializer_list<const Part*> parts,
           const Settings* settings = nullptr);

    void schedule();

private:
    std::function<void()> redraw_;
    bool queued_ = false;
};

} // namespace ferrily
