#include "Halvex/Services/DueAlerts.h"

namespace halvex {

namespace {
class NoDueAlerts final : public DueAlerts {
public:
    void sync(const TaskItem&) override { }
    void cancel(const QUuid&) override { }
};
} // namespace

DueAlerts& DueAlerts::none()
{
    static NoDueAlerts alerts;
    return alerts;
}

} // namespace halvex
