// The entry of the application module liborvane-app.so, which the `orvane`
// executable loads to run the app.
#include "Halvex/App/Application.h"

extern "C" __attribute__((visibility("default"))) int orvane_run_application(int argc, char** argv)
{
    return halvex::runApplication(argc, argv);
}
