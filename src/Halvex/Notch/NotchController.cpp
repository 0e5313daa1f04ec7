#include "Halvex/Notch/NotchController.h"

#include "Halvex/Notch/NotchPanel.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace halvex {

NotchPlatform NotchPlatform::forDisplay()
{
    return { ScreenSource::system(), PointerSource::forDisplay(), PanelWindowSystem::forDisplay() };
}

NotchController::NotchController(QWidget* rootView, NotchViewModel& vm, std::function<bool()> liveActivity,
    Preferences& preferences, NotchPlatform platform, Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      m_vm(vm),
      m_liveActivity(std::move(liveActivity)),
      m_preferences(preferences),
      m_platform(std::move(platform)),
      m_scheduler(scheduler)
{
    m_panel = std::make_unique<NotchWindow>(*m_platform.windows);
    m_panel->setContent(rootView);

    if (auto screen = screenToUse())
        place(*screen);

    m_panel->orderFront();
    // Until the pointer is first looked at, every event passes through.
    setMouseTransparency(true, true);

    // The pointer anywhere on the desktop, and key presses in this program.
    PointerSource* pointer = m_platform.pointer.get();
    m_monitors.push_back(connect(pointer, &PointerSource::moved, this, &NotchController::mouseChanged));
    m_monitors.push_back(connect(pointer, &PointerSource::pressed, this, &NotchController::clickElsewhere));
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);

    m_screenObserver = connect(m_platform.screens.get(), &ScreenSource::changed, this, [this] {
        // With no display at all the panel stays where it was.
        if (auto screen = screenToUse())
            place(*screen);
        updateMouseTransparency();
    });
}

NotchController::~NotchController()
{
    tearDown();
}

void NotchController::bringToFront()
{
    m_panel->orderFront();
}

std::optional<ScreenInfo> NotchController::screenWithMouse() const
{
    return m_platform.screens->screenAt(m_platform.pointer->position());
}

std::optional<ScreenInfo> NotchController::screenToUse() const
{
    if (auto screen = screenWithMouse())
        return screen;
    if (auto primary = m_platform.screens->primary())
        return primary;
    if (auto all = m_platform.screens->screens(); !all.empty())
        return all.front();
    return std::nullopt;
}

void NotchController::place(const ScreenInfo& screen)
{
    m_screen = screen;
    const ScreenGeometry::Notch notch = ScreenGeometry::notch(screen.frame, screen.available);
    m_vm.setNotchSize(notch.size);
    m_vm.setHasPhysicalNotch(notch.physical);
    const int midX = screen.frame.x() + screen.frame.width() / 2;
    m_panel->setGeometry(
        midX - NotchWindow::panelWidth / 2, screen.frame.y(), NotchWindow::panelWidth, NotchWindow::panelHeight);
    m_panel->update();
    // The region is relative to the panel, which moved.
    m_writtenRegion.reset();
}

void NotchController::placeOnPointerScreen()
{
    const auto screen = screenWithMouse();
    if (screen && (!m_screen || !(*screen == *m_screen)))
        place(*screen);
}

QRectF NotchController::activeRect() const
{
    if (!m_screen)
        return {};
    const bool expanded = m_vm.expanded();
    const QSizeF size = expanded ? m_vm.expandedSize() : m_vm.collapsedSize(m_liveActivity && m_liveActivity());
    const qreal pad = expanded ? 0 : 4;
    const qreal midX = m_screen->frame.x() + m_screen->frame.width() / 2.0;
    const qreal top = m_screen->frame.y();
    // One point above the top edge too, and 4 points around a collapsed notch.
    return { midX - size.width() / 2 - pad, top - 1, size.width() + 2 * pad, size.height() + pad + 1 };
}

bool NotchController::activeRectContains(QPoint point) const
{
    const QRectF r = activeRect();
    if (r.isEmpty())
        return false;
    // The pixel's centre; the left and bottom edges belong to the rectangle,
    // the right and top edges do not.
    const QPointF c(point.x() + 0.5, point.y() + 0.5);
    return c.x() >= r.left() && c.x() < r.right() && c.y() > r.top() && c.y() <= r.bottom();
}

void NotchController::setMouseTransparency(bool ignore, bool force)
{
    QRegion region;
    if (!ignore && m_screen) {
        const QRectF r = activeRect().translated(-m_panel->geometry().topLeft());
        region = QRegion(r.toAlignedRect()).intersected(m_panel->rect());
    }
    if (!force && ignore == m_ignoresMouse && m_writtenRegion && *m_writtenRegion == region)
        return;
    m_ignoresMouse = ignore;
    m_writtenRegion = region;
    m_platform.windows->setInputRegion(*m_panel, region);
}

void NotchController::updateMouseTransparency()
{
    setMouseTransparency(!activeRectContains(m_platform.pointer->position()), true);
}

void NotchController::mouseChanged()
{
    if (!m_vm.expanded())
        placeOnPointerScreen();
    const QPoint location = m_platform.pointer->position();
    const bool inside = activeRectContains(location);
    setMouseTransparency(!inside, false);

    if (inside) {
        if (m_collapseWork) {
            m_collapseWork->cancel();
            m_collapseWork.reset();
        }
        if (m_vm.expanded() || !NotchPanel::hoverToExpand(m_preferences) || m_vm.peek() || m_expandWork)
            return;
        m_expandWork = m_scheduler.schedule(expandDelay, [this] {
            m_expandWork.reset();
            if (activeRectContains(m_platform.pointer->position()))
                expand(false);
        });
        return;
    }

    if (m_expandWork) {
        m_expandWork->cancel();
        m_expandWork.reset();
    }
    if (!m_vm.expanded() || m_sticky)
        return;
    if (m_vm.keepOpen() || isEditingText())
        return;
    if (m_platform.pointer->anyButtonPressed() || m_collapseWork)
        return;
    m_collapseWork = m_scheduler.schedule(collapseDelay, [this] {
        m_collapseWork.reset();
        if (!activeRectContains(m_platform.pointer->position()))
            collapse();
    });
}

void NotchController::clickElsewhere()
{
    if (m_vm.expanded() && !m_vm.keepOpen() && !activeRectContains(m_platform.pointer->position()))
        collapse();
}

void NotchController::expand(bool sticky)
{
    m_sticky = m_sticky || sticky;
    if (m_vm.expanded())
        return;
    m_vm.setExpanded(true);
    setMouseTransparency(false, true);
    if (onExpand)
        onExpand();
}

void NotchController::collapse()
{
    if (m_expandWork) {
        m_expandWork->cancel();
        m_expandWork.reset();
    }
    if (m_collapseWork) {
        m_collapseWork->cancel();
        m_collapseWork.reset();
    }
    m_sticky = false;
    if (!m_vm.expanded())
        return;
    m_vm.setExpanded(false);
    if (m_panel->isKey())
        m_platform.windows->releaseKeyFocus(*m_panel);
    updateMouseTransparency();
}

void NotchController::toggleFromHotkey()
{
    if (m_vm.expanded()) {
        collapse();
        return;
    }
    placeOnPointerScreen();
    expand(true);
    m_panel->orderFront();
    m_platform.windows->takeKeyFocus(*m_panel);
    if (m_vm.tab() == NotchTab::home || m_vm.tab() == NotchTab::tasks)
        m_vm.increaseFocusInputTick();
}

bool NotchController::isEditingText() const
{
    if (!m_panel->isKey())
        return false;
    const QWidget* focus = m_panel->focusWidget();
    if (!focus)
        return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(focus))
        return !line->text().isEmpty();
    if (const auto* text = qobject_cast<const QTextEdit*>(focus))
        return !text->document()->isEmpty();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus))
        return !plain->document()->isEmpty();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(focus))
        return !spin->text().isEmpty();
    if (const auto* combo = qobject_cast<const QComboBox*>(focus); combo && combo->isEditable())
        return !combo->currentText().isEmpty();
    return false;
}

bool NotchController::eventFilter(QObject* watched, QEvent* event)
{
    // Escape anywhere in this program collapses an expanded panel.
    if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && m_vm.expanded()) {
            collapse();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void NotchController::tearDown()
{
    if (m_tornDown)
        return;
    m_tornDown = true;
    if (m_expandWork)
        m_expandWork->cancel();
    if (m_collapseWork)
        m_collapseWork->cancel();
    m_expandWork.reset();
    m_collapseWork.reset();
    for (const auto& connection : m_monitors)
        disconnect(connection);
    m_monitors.clear();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    disconnect(m_screenObserver);
    m_panel->hide();
    m_panel->close();
}

} // namespace halvex
