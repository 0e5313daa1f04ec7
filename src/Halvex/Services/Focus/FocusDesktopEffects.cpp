/*
 * Passes each effect the focus timer asks for to the desktop part that carries it out. The
 * notifier is only referenced and must outlive this object.
 */
#include "Halvex/Services/Focus/FocusDesktopEffects.h"

#include "Halvex/Platform/Audio/EventSound.h"
#include "Halvex/Platform/Desktop/ShortcutLauncher.h"
#include "Halvex/Services/Notifier.h"

namespace halvex {

FocusDesktopEffects::FocusDesktopEffects(
    std::unique_ptr<ShortcutLauncher> shortcuts, std::unique_ptr<EventSound> sounds, Notifier& notifier)
    : m_shortcuts(std::move(shortcuts)), m_sounds(std::move(sounds)), m_notifier(notifier)
{
}

// Defined here because deleting through the unique_ptr members needs the complete types, which the
// header only declares.
FocusDesktopEffects::~FocusDesktopEffects() = default;

void FocusDesktopEffects::launchShortcut(const QString& name)
{
    // A missing or failing shortcut changes nothing for the session.
    m_shortcuts->launch(name);
}

void FocusDesktopEffects::playCompletionSound()
{
    m_sounds->play(completionEvent);
}

void FocusDesktopEffects::postNotification(const QString& title, const QString& body)
{
    m_notifier.post(title, body);
}

} // namespace halvex
