/*
 * Holds the notch's shared state and turns writes into signals. A setter stores the value first,
 * then emits its own signal, then changed() through announce(), so a slot on either signal already
 * reads the new value. The toast also changes without a caller, when its delayed work item clears
 * it. The chosen panel size is read from the preferences at construction and written back when
 * set; together with the notch's size and the peek it decides the sizes computed here.
 */
#include "Halvex/Notch/NotchViewModel.h"

#include "HalvexCore/Foundation/Preferences.h"

#include <QScreen>

#include <algorithm>

namespace halvex {

namespace {
const QString panelSizeKey = QStringLiteral("panelSize");
constexpr std::chrono::milliseconds toastDuration{ 2500 };
} // namespace

namespace PanelSizes {

const std::vector<PanelSize>& all()
{
    static const std::vector<PanelSize> sizes = { PanelSize::compact, PanelSize::regular, PanelSize::large };
    return sizes;
}

QString rawValue(PanelSize size)
{
    switch (size) {
    case PanelSize::compact:
        return QStringLiteral("Compact");
    case PanelSize::regular:
        return QStringLiteral("Regular");
    case PanelSize::large:
        return QStringLiteral("Large");
    }
    return {};
}

std::optional<PanelSize> fromRaw(const QString& raw)
{
    // The match is exact, including case: "Large" is found, "large" gives no value.
    for (PanelSize size : all()) {
        if (rawValue(size) == raw)
            return size;
    }
    return std::nullopt;
}

} // namespace PanelSizes

namespace ScreenGeometry {

Notch notch(const QRect& frame, const QRect& available)
{
    // The gap between the two top edges is the height of a panel at the top of the display: 32
    // gives a 32-high notch, while 0 (no panel there) gives 24.
    const int topPanel = available.top() - frame.top();
    return { QSizeF(180, std::max(24, topPanel)), false };
}

Notch notch(const QScreen* screen)
{
    if (!screen)
        return { QSizeF(180, 24), false };
    return notch(screen->geometry(), screen->availableGeometry());
}

} // namespace ScreenGeometry

NotchViewModel::NotchViewModel(Preferences& preferences, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_scheduler(scheduler)
{
    const QString stored = preferences.stringValue(panelSizeKey).value_or(QString());
    // A missing or unknown stored value falls back to regular and is not written back.
    m_panelSize = stored == QLatin1String("Compact") ? PanelSize::compact
        : stored == QLatin1String("Large")           ? PanelSize::large
                                                     : PanelSize::regular;
}

NotchViewModel::~NotchViewModel()
{
    if (m_toastWork)
        m_toastWork->cancel();
}

void NotchViewModel::announce()
{
    Q_EMIT changed();
}

void NotchViewModel::setExpanded(bool expanded)
{
    m_expanded = expanded;
    Q_EMIT expandedChanged(expanded);
    announce();
}

void NotchViewModel::setTab(NotchTab tab)
{
    m_tab = tab;
    Q_EMIT tabChanged(tab);
    announce();
}

void NotchViewModel::setNotchSize(QSizeF size)
{
    m_notchSize = size;
    Q_EMIT notchSizeChanged(size);
    announce();
}

void NotchViewModel::setHasPhysicalNotch(bool physical)
{
    m_hasPhysicalNotch = physical;
    Q_EMIT hasPhysicalNotchChanged(physical);
    announce();
}

void NotchViewModel::increaseFocusInputTick()
{
    ++m_focusInputTick;
    Q_EMIT focusInputTickChanged(m_focusInputTick);
    announce();
}

void NotchViewModel::showToast(const QString& text)
{
    // Without this the earlier toast's item would clear the new text too soon: with toasts at 0
    // and 2000 ms, the second would vanish at 2500 instead of 4500.
    if (m_toastWork)
        m_toastWork->cancel();
    m_toast = text;
    Q_EMIT toastChanged();
    announce();
    // The view model cancels this item when it goes, so `this` is alive when it runs.
    m_toastWork = m_scheduler.schedule(toastDuration, [this] {
        // The handle goes before the signals, so a slot that shows another toast stores a new
        // handle that nothing below clears.
        m_toastWork.reset();
        m_toast.reset();
        Q_EMIT toastChanged();
        announce();
    });
}

void NotchViewModel::setKeepOpen(bool keepOpen)
{
    m_keepOpen = keepOpen;
    Q_EMIT keepOpenChanged(keepOpen);
    announce();
}

void NotchViewModel::setPeek(std::optional<Clip> peek)
{
    m_peek = std::move(peek);
    Q_EMIT peekChanged();
    announce();
}

void NotchViewModel::setPanelSize(PanelSize size)
{
    m_panelSize = size;
    m_preferences.setString(panelSizeKey, PanelSizes::rawValue(size));
    Q_EMIT panelSizeChanged(size);
    announce();
}

QSizeF NotchViewModel::expandedSize() const
{
    const qreal w = m_notchSize.width();
    switch (m_panelSize) {
    case PanelSize::compact:
        // The fixed width is a lower limit that wide notches exceed: a notch of 190 gives max(650,
        // 660) = 660, one of 300 gives 760.
        return { std::max(w + 460, 660.0), 370 };
    case PanelSize::regular:
        return { std::max(w + 480, 700.0), 420 };
    case PanelSize::large:
        return { std::max(w + 560, 800.0), 500 };
    }
    return { std::max(w + 480, 700.0), 420 };
}

QSizeF NotchViewModel::collapsedSize(bool liveActivity) const
{
    const qreal w = m_notchSize.width();
    const qreal h = m_notchSize.height();
    // A peek takes precedence over the live activity: a 180 x 24 notch becomes 400 x 90 either
    // way.
    if (m_peek)
        return { std::max(400.0, w + 140), h + 66 };
    // Without a peek a 180-wide notch takes 192, or 320 with a live activity.
    return { w + 12 + (liveActivity ? 128 : 0), h };
}

bool NotchViewModel::openToHome(const Preferences& preferences)
{
    return preferences.boolValue(QStringLiteral("openToHome")).value_or(true);
}

void NotchViewModel::setShortcutHint(const QString& hint)
{
    // Unlike the other setters, this one stays silent when the value is unchanged.
    if (hint == m_shortcutHint)
        return;
    m_shortcutHint = hint;
    Q_EMIT shortcutHintChanged();
    announce();
}

} // namespace halvex
