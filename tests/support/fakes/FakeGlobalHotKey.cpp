#include "support/fakes/FakeGlobalHotKey.h"

namespace halvex {

void FakeHotKey::press()
{
    QMetaObject::invokeMethod(&m_context, m_action, Qt::QueuedConnection);
}

} // namespace halvex
