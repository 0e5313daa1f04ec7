#include "Halvex/Notch/NotchWindow.h"

#include "Halvex/Platform/PanelWindowSystem.h"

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
        view->setGeometry(rect());
        view->show();
    }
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
        m_content->setGeometry(rect());
}

} // namespace halvex
