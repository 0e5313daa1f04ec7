/*
 * Builds the onboarding window around a pager and keeps at most one open per controller, tracked
 * by a guarded pointer. Closing passes through the window's close event, which clears that pointer
 * and runs onClose; finishing closes the window first and then runs the caller's action. Raising
 * it from elsewhere finds the window by object name, not through a controller.
 */
#include "Halvex/App/OnboardingWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace halvex {

namespace {

// The window: tells its controller when it closes.
class OnboardingWindow : public QWidget {
public:
    explicit OnboardingWindow(std::function<void()> closing)
        : QWidget(nullptr,
            Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint
                | Qt::CustomizeWindowHint),
          m_closing(std::move(closing))
    {
        setAttribute(Qt::WA_DeleteOnClose);
    }

    void disconnectController() { m_closing = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Runs before the base class handles the close, so the controller has already forgotten
        // this window when Qt deletes it.
        if (m_closing)
            m_closing();
        QWidget::closeEvent(event);
    }

private:
    std::function<void()> m_closing;
};

} // namespace

OnboardingWindowController::OnboardingWindowController(OnboardingSources sources, QObject* parent)
    : QObject(parent), m_sources(std::move(sources))
{
    if (!m_sources.bringForward)
        m_sources.bringForward = [] { bringForward(); };
}

OnboardingWindowController::~OnboardingWindowController()
{
    // The window is cut off first, so closing it here calls neither windowWillClose nor onClose on
    // a controller being destroyed. The cast holds because show() stores nothing but an
    // OnboardingWindow.
    if (m_window) {
        static_cast<OnboardingWindow*>(m_window.data())->disconnectController();
        m_window->close();
    }
}

OnboardingView* OnboardingWindowController::view() const
{
    return m_window ? m_window->findChild<OnboardingView*>() : nullptr;
}

void OnboardingWindowController::show(OnboardingPage start, std::function<void()> onFinish)
{
    if (m_window) {
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    QPointer<OnboardingWindowController> self(this);
    auto finish = [self, onFinish = std::move(onFinish)] {
        if (self && self->m_window)
            self->m_window->close();
        if (onFinish)
            onFinish();
    };
    auto* window = new OnboardingWindow([this] { windowWillClose(); });
    window->setObjectName(windowID);
    window->setWindowTitle(QStringLiteral("Welcome to Orvane"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Finishing is queued on the application object, so the pager's callback returns before the
    // window that contains it is closed.
    auto* pager = new OnboardingView(
        start, [finish] { QMetaObject::invokeMethod(qApp, finish, Qt::QueuedConnection); }, m_sources, window);
    layout->addWidget(pager);
    window->setFixedSize(760, 520);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Half of 760 x 520: an available area of 1920 x 1040 at the origin has its centre at
        // (959, 519), which puts the window at (579, 259).
        window->move(area.center() - QPoint(380, 260));
    }
    m_window = window;
    window->show();
    window->raise();
    window->activateWindow();
    pager->setFocus();
}

void OnboardingWindowController::windowWillClose()
{
    m_window = nullptr;
    if (onClose)
        onClose();
}

void OnboardingWindowController::bringForward()
{
    QMetaObject::invokeMethod(
        qApp,
        [] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == windowID && widget->isVisible()) {
                    widget->raise();
                    widget->activateWindow();
                    return;
                }
            }
        },
        Qt::QueuedConnection);
}

} // namespace halvex
