#pragma once

#include "Halvex/Services/Focus/FocusTimer.h"

#include <memory>

namespace halvex {

class EventSound;
class Notifier;
class ShortcutLauncher;

// What the focus timer does on the desktop: starts the user's focus shortcuts,
// plays the sound theme's "complete" and posts the notification through the
// notifier.
class FocusDesktopEffects final : public FocusEffects {
public:
    FocusDesktopEffects(
        std::unique_ptr<ShortcutLauncher> shortcuts, std::unique_ptr<EventSound> sounds, Notifier& notifier);
    ~FocusDesktopEffects() override;

    void launchShortcut(const QString& name) override;
    void playCompletionSound() override;
    void postNotification(const QString& title, const QString& body) override;

    static inline const QString completionEvent = QStringLiteral("complete");

private:
    std::unique_ptr<ShortcutLauncher> m_shortcuts;
    std::unique_ptr<EventSound> m_sounds;
    Notifier& m_notifier;
};

} // namespace halvex
