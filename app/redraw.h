#pragma once

#include <QObject>

#include <functional>

namespace ferrily {

class Model;

// Runs a view's redraw once per event-loop turn, however many model fields or settings changed
// before it: the model signals every field it stores.
class Redraw : public QObject {
    Q_OBJECT

public:
    Redraw(Model& model, QObject* view, std::function<void()> redraw);

    void schedule();

private:
    std::function<void()> redraw_;
    bool queued_ = false;
};

} // namespace ferrily
