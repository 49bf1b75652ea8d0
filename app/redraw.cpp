#include "app/redraw.h"

#include "model/model.h"
#include "model/settings.h"

namespace ferrily {

Redraw::Redraw(Model& model, QObject* view, std::function<void()> redraw)
    : QObject(view)
    , redraw_(std::move(redraw)) {
    connect(&model, &Model::changed, this, &Redraw::schedule);
    // Settings may be written on the lane; the connection then queues to this thread.
    connect(&model.settings(), &Settings::changed, this, &Redraw::schedule);
}

void Redraw::schedule() {
    if (queued_)
        return;
    queued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            queued_ = false;
            redraw_();
        },
        Qt::QueuedConnection);
}

} // namespace ferrily
