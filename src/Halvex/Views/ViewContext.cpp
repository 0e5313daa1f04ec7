/*
 * Binds the view model and services, and takes clock, scheduler, calendar and opener from the
 * services' environment, so they agree.
 */
#include "Halvex/Views/ViewContext.h"

#include "Halvex/Services/Services.h"

namespace halvex {

ViewContext::ViewContext(NotchViewModel& vm, Services& services)
    : vm(vm),
      services(services),
      clock(services.environment().clock),
      scheduler(services.environment().scheduler),
      calendar(services.environment().calendar),
      urls(services.environment().urls)
{
}

} // namespace halvex
