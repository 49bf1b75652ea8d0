#include "app/shell/redraw.h"

#include "model/part.h"
#include "model/settings.h"

namespace ferrily {

Redraw::Redraw(QObject* view, std::function<void()> redraw,
               std::initializer_list<const Part*> parts, const Settings* settings)
    : QObject(view)
    , redraw_(std::move(redraw)) {
    for (const Part* part : parts)
        connect(part, &Part::changed, this, &Redraw::schedule);
    // Settings may be written on the lane; the connection then queues to this thread.
    if (settings)
        connect(settings, &Settings::changed, this, &Redraw::schedule);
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
