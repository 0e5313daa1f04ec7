#pragma once

#include <QUuid>

namespace halvex::Uuids {

// A new random (version 4) UUID, as the ids of the program's records. Each
// thread draws them from a generator of its own, seeded once from the
// system's secure source: asking that source for every id (a processor
// instruction that takes microseconds on some machines) showed in the time of
// every task an assistant adds. Ids need to be unique, not secret.
QUuid make();

} // namespace halvex::Uuids
