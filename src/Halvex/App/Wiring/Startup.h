#pragma once

#include <QObject>

#include <functional>
#include <vector>

namespace halvex {

class LiveActivity;
class NotchPanel;
class NotchViewModel;
class Preferences;
class Scheduler;
class Services;

// What a subsystem's start-up wiring works with. AppDelegate::startApp()
// builds it once the services and the panel exist and hands it to every
// wiring function of subsystemWirings(), in order.
struct Startup {
    Services& services;
    NotchViewModel& vm;
    // What the collapsed notch and the panel's controller read; a subsystem
    // with something to show there plugs its reader in and announces changes.
    LiveActivity& activity;
    Preferences& preferences;
    Scheduler& scheduler;
    // The notch panel; none when the program runs without one.
    NotchPanel* panel;
    // Connections made by the wiring live as long as this object.
    QObject& owner;
    // Notification clicks are followed only by the installed program.
    bool installed = false;
    // Run after every expansion of the panel, in the order added.
    std::vector<std::function<void()>> onExpand;
};

// One subsystem's start-up wiring: its service's connections to the others
// and to the notch, and its live-activity reader.
using SubsystemWiring = void (*)(Startup& startup);

// Every subsystem's wiring, in the order start-up runs it; the one list a new
// subsystem joins (Wiring/Wirings.cpp).
const std::vector<SubsystemWiring>& subsystemWirings();

} // namespace halvex
