#pragma once

#include "Halvex/Views/Onboarding/OnboardingView.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace halvex {

// Opens, reuses, raises and closes the onboarding window: a 760 x 520 window
// of its own, centred, above normal windows, not resizable, that closes
// without finishing when its close button is used.
class OnboardingWindowController : public QObject {
    Q_OBJECT

public:
    // The window's object name, by which it is found again.
    static inline const QString windowID = QStringLiteral("HalvexOnboarding");

    explicit OnboardingWindowController(OnboardingSources sources, QObject* parent = nullptr);
    ~OnboardingWindowController() override;

    // Opens the window on `start`, or raises the one already open (which keeps
    // its page and its own finish action). Finishing closes the window, then
    // runs `onFinish`, also when this controller is gone by then.
    void show(OnboardingPage start, std::function<void()> onFinish);

    // The open window, or none.
    QWidget* window() const { return m_window; }
    // Its pager, or none.
    OnboardingView* view() const;

    // Run after the window has closed, by any means.
    std::function<void()> onClose;

    // Raises the onboarding window, if one is open, and gives it the focus;
    // callable from any thread, it does its work on the main thread.
    static void bringForward();

private:
    void windowWillClose();

    OnboardingSources m_sources;
    QPointer<QWidget> m_window;
};

} // namespace halvex
