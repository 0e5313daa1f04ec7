#pragma once

#include "Halvex/Platform/Window/PanelWindowSystem.h"

#include <QRegion>

namespace halvex {

// Records what it is asked; focus goes through Qt. For tests.
class FakePanelWindowSystem final : public PanelWindowSystem {
public:
    void prepare(QWidget&) override { ++prepared; }
    void setInputRegion(QWidget&, const QRegion& region) override
    {
        inputRegion = region;
        ++regionWrites;
    }
    void setVisibleRegion(QWidget&, const std::optional<QRegion>& region) override
    {
        visibleRegion = region;
        ++visibleRegionWrites;
    }
    void takeKeyFocus(QWidget& window, const Activation& activation) override;
    void releaseKeyFocus(QWidget& window) override;
    bool ignoresInputRegion() const override { return ignoresInput; }
    bool clickLeavesKeyboard() const override { return ignoresInput; }

    int prepared = 0;
    QRegion inputRegion;
    int regionWrites = 0;
    std::optional<QRegion> visibleRegion; // none: the whole window shows
    int visibleRegionWrites = 0;
    int focusTaken = 0;
    Activation lastActivation; // of the latest takeKeyFocus
    int focusReleased = 0;
    bool ignoresInput = false; // as under XWayland
    bool activates = true; // takeKeyFocus makes the window active in Qt's eyes
};

} // namespace halvex
