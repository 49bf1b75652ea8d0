#pragma once

#include <QString>

namespace ferrily::sentences {

// What several layers tell the user about the same situation, worded once. Functions, not
// constants, so that each is translated by the catalogue installed when it is said.

// Any copy, listing or check that its job's stop flag ended.
QString stopped();
// Lane work whose phone went away before it could start.
QString disconnected();
// A failure that carries no sentence of its own.
QString unexpected();
// A listed entry vanished or the phone went away while a folder was being read or changed.
QString changedOnPhone();
// A name longer than the phone's limit.
QString tooLong();
// A delete that its job's stop flag ended before anything went.
QString deleteStopped();
// The phone is not there to be opened, or some other program may have it.
QString unlockOrQuit();

} // namespace ferrily::sentences
