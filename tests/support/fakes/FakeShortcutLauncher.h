#pragma once

#include "Halvex/Platform/Desktop/ShortcutLauncher.h"

#include <QStringList>

namespace halvex {

// Records the shortcuts it was asked to start.
class FakeShortcutLauncher final : public ShortcutLauncher {
public:
    bool launch(const QString& name) override
    {
        launched << name;
        return true;
    }
    QStringList launched;
};

} // namespace halvex
