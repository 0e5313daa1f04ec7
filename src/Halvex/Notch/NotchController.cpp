#include "Halvex/Notch/NotchController.h"

#include "Halvex/Notch/NotchPanel.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>
#include <QWindow>

namespace halvex {

NotchPlatform NotchPlatform::forDisplay()
{
    return { ScreenSource::system(), PointerSource::forDisplay(), PanelWindowSystem::forDisplay(),
        CompositorWatch::forDisplay() };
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
    if (QWindow* window = m_panel->windowHandle())
        window->installEventFilter(this);
    // Until the pointer is first looked at, every event passes through.
    setMouseTransparency(true, true);
    updateVisibleRegion();
    if (m_platform.compositor) {
        m_monitors.push_back(
            connect(m_platform.compositor.get(), &CompositorWatch::changed, this, [this] { updateVisibleRegion(); }));
    }

    // The pointer anywhere on the desktop. Keys and right-clicks that nothing
    // inside the panel took come up to the panel itself: Escape collapses it
    // only when no menu is open and no field wanted the key.
    PointerSource* pointer = m_platform.pointer.get();
    m_monitors.push_back(connect(pointer, &PointerSource::moved, this, &NotchController::mouseChanged));
    m_monitors.push_back(connect(pointer, &PointerSource::pressed, this, &NotchController::clickElsewhere));
    m_panel->installEventFilter(this);
    // Where the panel cannot see a click into another program's window, the
    // window system tells when that window took the keyboard the panel had;
    // where the pointer then is, the panel does not know.
    m_platform.windows->onKeyboardTaken = [this] {
        if (m_vm.expanded() && !m_vm.keepOpen())
            collapse();
    };
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), m_panel.get());
    quit->setContext(Qt::WindowShortcut);
    connect(quit, &QShortcut::activated, this, [this] {
        if (onQuit)
            onQuit();
    });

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

int NotchController::topOf(const ScreenInfo& screen)
{
    // A top panel or dock reserves a strip of the display; the notch hangs below it.
    const QRect& area = screen.available;
    if (area.isValid() && area.top() >= screen.frame.top() && area.top() < screen.frame.bottom())
        return area.top();
    return screen.frame.top();
}

void NotchController::place(const ScreenInfo& screen)
{
    m_screen = screen;
    const ScreenGeometry::Notch notch = ScreenGeometry::notch(screen.frame, screen.available);
    m_vm.setNotchSize(notch.size);
    m_vm.setHasPhysicalNotch(notch.physical);
    const int midX = screen.frame.x() + screen.frame.width() / 2;
    m_panel->setPanelGeometry(
        QRect(midX - NotchWindow::panelWidth / 2, topOf(screen), NotchWindow::panelWidth, NotchWindow::panelHeight));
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
    const int top = topOf(*m_screen);
    // One point above the top edge of the display too (where the pointer
    // rests pushed against it), but not into a panel above the notch; and 4
    // points around a collapsed notch.
    const qreal above = top == m_screen->frame.top() ? 1 : 0;
    return { midX - size.width() / 2 - pad, top - above, size.width() + 2 * pad, size.height() + pad + above };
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
    const bool cut = updateCut();
    QRegion region;
    if (m_platform.windows->ignoresInputRegion()) {
        // Every event on the window reaches it whatever the region says; the
        // window covers only what takes input or is drawn, and all of it does.
        region = QRegion(m_panel->rect());
    } else if (m_screen) {
        // The active rectangle takes input wherever the pointer is believed to
        // be: a pointer moved without raw motion (a warp) is never reported by
        // the desktop-wide watch, and a region that waited for that report
        // would let clicks on the notch or a peek fall through to the window
        // below. Outside the rectangle clicks pass through all the same.
        const QRectF r = activeRect().translated(-m_panel->panelGeometry().topLeft());
        region = QRegion(r.toAlignedRect()).intersected(m_panel->rect());
    }
    if (cut)
        updateVisibleRegion();
    if (!force && ignore == m_ignoresMouse && m_writtenRegion && *m_writtenRegion == region)
        return;
    m_ignoresMouse = ignore;
    m_writtenRegion = region;
    m_platform.windows->setInputRegion(*m_panel, region);
}

bool NotchController::updateCut()
{
    if (!m_platform.windows->ignoresInputRegion())
        return false;
    const QRect panel(QPoint(), m_panel->panelGeometry().size());
    QRect part;
    if (m_screen)
        part = activeRect().translated(-m_panel->panelGeometry().topLeft()).toAlignedRect();
    if (m_drawnRegion)
        part |= m_drawnRegion->boundingRect();
    const QPoint before = m_panel->panelOrigin();
    const QSize size = m_panel->size();
    m_panel->setCut(part.intersected(panel));
    return m_panel->panelOrigin() != before || m_panel->size() != size;
}

void NotchController::setDrawnRegion(const QRegion& region)
{
    m_drawnRegion = region;
    if (m_platform.windows->ignoresInputRegion())
        setMouseTransparency(m_ignoresMouse, false);
    updateVisibleRegion();
}

void NotchController::updateVisibleRegion()
{
    // With a compositing manager the clear parts of the window are clear; without one they show black.
    std::optional<QRegion> wanted;
    if (m_platform.compositor && !m_platform.compositor->isActive() && m_drawnRegion)
        wanted = m_drawnRegion->translated(m_panel->panelOrigin());
    if (m_visibleWritten && wanted == m_writtenVisible)
        return;
    m_visibleWritten = true;
    m_writtenVisible = wanted;
    m_platform.windows->setVisibleRegion(*m_panel, wanted);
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
    // A window system may hold the keyboard for the panel without Qt calling
    // it active (a grab under XWayland): what was asked for is given back.
    if (m_panel->isKey() || m_askedForKeyboard)
        m_platform.windows->releaseKeyFocus(*m_panel);
    m_askedForKeyboard = false;
    updateMouseTransparency();
}

void NotchController::toggleFromHotkey(const Activation& activation)
{
    if (m_vm.expanded()) {
        collapse();
        return;
    }
    placeOnPointerScreen();
    expand(true);
    m_panel->orderFront();
    takeKeyFocus(activation);
    if (m_vm.tab() == NotchTab::home || m_vm.tab() == NotchTab::tasks)
        m_vm.increaseFocusInputTick();
}

void NotchController::showWithKeyboard(const Activation& activation)
{
    if (!m_vm.expanded()) {
        toggleFromHotkey(activation);
        return;
    }
    // Open with the keyboard already: asked again (a desktop's shortcut that
    // starts the program, where it takes the keys before the panel sees them), it closes.
    if (m_panel->isKey() || m_askedForKeyboard) {
        collapse();
        return;
    }
    m_panel->orderFront();
    takeKeyFocus(activation);
}

void NotchController::takeKeyFocus(const Activation& activation)
{
    m_askedForKeyboard = true;
    m_platform.windows->takeKeyFocus(*m_panel, activation);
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
    if (watched == m_panel->windowHandle()) {
        // A click into the open panel makes it key; where the click itself
        // does not, the panel asks for the keyboard (once the button is up,
        // and the click has done what it does: it may open the panel).
        if (event->type() == QEvent::MouseButtonRelease && m_platform.windows->clickLeavesKeyboard()) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!m_tornDown && m_vm.expanded())
                        takeKeyFocus({});
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
    if (watched != m_panel.get())
        return QObject::eventFilter(watched, event);
    // What reaches the panel here went past everything inside it: a field that
    // takes Escape (a rename it cancels) has had it, and an open menu keeps
    // its keys to itself.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && m_vm.expanded() && !QApplication::activePopupWidget()) {
            collapse();
            return true;
        }
    }
    if (event->type() == QEvent::ContextMenu && onContextMenu) {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        onContextMenu(menu->globalPos());
        menu->accept();
        return true;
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
    m_platform.windows->onKeyboardTaken = nullptr;
    m_panel->removeEventFilter(this);
    if (QWindow* window = m_panel->windowHandle())
        window->removeEventFilter(this);
    disconnect(m_screenObserver);
    m_panel->hide();
    m_panel->close();
}

} // namespace halvex
