/*
 * Queues the action on m_context, so press() returns before it runs.
 */
#include "support/fakes/FakeGlobalHotKey.h"

namespace halvex {

void FakeGlobalHotKey::press()
{
    QMetaObject::invokeMethod(&m_context, m_action, Qt::QueuedConnection);
}

} // namespace halvex
