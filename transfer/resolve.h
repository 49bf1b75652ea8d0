#pragma once

#include "phone/item.h"

#include <QList>
#include <QStringList>

namespace ferrily {

class Job;
class Phone;

// The chain of phone folders from the storage root down to names (each found by name, ignoring
// case), creating the missing ones when create is on. Lane only. Throws TransferError.
QList<Item> resolve(Phone& phone, const QStringList& names, bool create, Job& job);

} // namespace ferrily
