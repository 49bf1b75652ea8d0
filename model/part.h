#pragma once

#include <QObject>

namespace ferrily {

// One part of the model that views watch. Main thread only; every published field is stored
// first, then changed() is emitted.
class Part : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed();
};

} // namespace ferrily
