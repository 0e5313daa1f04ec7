/*
 * Maps the panel onto a top-level window that may cover only a cut of it. Changes of the panel's
 * place and of the cut both end in placeWindow(), which moves the window and shifts the content
 * the opposite way, so the content stays put on the desktop.
 */
#include "Halvex/Notch/NotchWindow.h"

#include "Halvex/Platform/Window/PanelWindowSystem.h"

#include <QGuiApplication>

namespace halvex {

NotchWindow::NotchWindow(PanelWindowSystem& windows)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint),
      m_windows(windows)
{
    setObjectName(QStringLiteral("NotchWindow"));
    setWindowTitle(QStringLiteral("Orvane"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(panelWidth, panelHeight);
}

void NotchWindow::setContent(QWidget* view)
{
    delete m_content;
    m_content = view;
    if (view) {
        view->setParent(this);
        view->setGeometry(QRect(panelOrigin(), m_panelGeometry.size()));
        view->show();
    }
}

void NotchWindow::setPanelGeometry(const QRect& geometry)
{
    m_panelGeometry = geometry;
    placeWindow();
}

void NotchWindow::setCut(const std::optional<QRect>& part)
{
    // A window has at least one pixel.
    std::optional<QRect> cut = part;
    if (cut && cut->isEmpty())
        cut = QRect(cut->topLeft(), QSize(1, 1));
    if (cut == m_cut)
        return;
    m_cut = cut;
    placeWindow();
}

void NotchWindow::placeWindow()
{
    // With the panel at (440, 0) and a cut of 240 x 40 at (400, 0), the window lies at (840, 0)
    // and the content at (-400, 0) inside it, still 1040 x 560.
    const QRect window = m_cut ? m_cut->translated(m_panelGeometry.topLeft()) : m_panelGeometry;
    // The fixed size must change first, since setGeometry() alone would be held to the old one.
    setFixedSize(window.size());
    setGeometry(window);
    if (m_content)
        m_content->setGeometry(QRect(panelOrigin(), m_panelGeometry.size()));
}

void NotchWindow::orderFront()
{
    if (!m_prepared) {
        // The window exists now; the window-system hints go on before it is mapped.
        winId();
        m_windows.prepare(*this);
        m_prepared = true;
    }
    if (!isVisible())
        show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) // which cannot stack windows
        raise();
}

void NotchWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(QRect(panelOrigin(), m_panelGeometry.size()));
}

} // namespace halvex
