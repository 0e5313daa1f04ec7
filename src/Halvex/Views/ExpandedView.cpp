#include "Halvex/Views/ExpandedView.h"

#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Controls/FocusRing.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/RoundedBacking.h"
#include "Halvex/Views/DayChange.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/NotchShape.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
#include <optional>

namespace halvex {

namespace {

constexpr qreal sidePadding = 14;
constexpr qreal bottomPadding = 14;
constexpr qreal pageTopPadding = 10;
constexpr qreal toastTopPadding = 4;
constexpr int hoverMs = 120;
// The corners of the header buttons' backings.
constexpr qreal headerCorner = 7;

// The header's groups: Home and the numbered tabs from the leading edge, the
// rest ending at the trailing edge.
bool leads(TabPlace place)
{
    return place == TabPlace::home || place == TabPlace::numbered;
}

// The backing of a header button: white at 0.14 when selected, 0.09 while
// hovered, else nothing; `hover` is the animated hover amount.
QColor backing(bool selected, qreal hover)
{
    const qreal opacity = selected ? 0.14 : 0.09 * hover;
    return Band::text(opacity);
}

void startHoverAnimation(QVariantAnimation& animation, qreal from, bool to)
{
    animation.stop();
    animation.setStartValue(from);
    animation.setEndValue(to ? 1.0 : 0.0);
    animation.start();
}

// A thin vertical rule between header groups: 1 x 14 in white at 0.16, with 4
// points on either side.
class HeaderDivider : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return { 9, 14 }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Band::text(0.16));
        p.drawRoundedRect(QRectF(4, (height() - 14) / 2.0, 1, 14), 0.5, 0.5);
    }
};

} // namespace

// ---- HoverName ----

namespace {
// The name as a window of its own, like a tool tip.
constexpr Qt::WindowFlags ownWindow
    = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus;
} // namespace

HoverName::HoverName(const QString& title, const QString& shortcut, QWidget* parent)
    : QWidget(parent, ownWindow), m_title(title), m_shortcut(shortcut)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    hide();
    m_animation.setDuration(hoverMs);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        place();
        update();
    });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        if (m_progress <= 0)
            hide();
    });
}

QSize HoverName::sizeHint() const
{
    const QFont font = scaledFont(10, 1.0, QFont::Medium);
    const QFontMetricsF metrics(font);
    qreal width = metrics.horizontalAdvance(m_title);
    if (!m_shortcut.isEmpty())
        width += 4 + metrics.horizontalAdvance(m_shortcut);
    return QSizeF(width + 14 + 1, metrics.height() + 6).toSize();
}

void HoverName::appear(bool visible, const QWidget* anchor)
{
    if (anchor && anchor != m_anchor) {
        if (m_anchor)
            const_cast<QWidget*>(m_anchor.data())->removeEventFilter(this);
        m_anchor = anchor;
        // A window of its own is not hidden with the panel: it goes with its button.
        const_cast<QWidget*>(anchor)->installEventFilter(this);
    }
    // Where nothing blends a window's clear parts with what lies below, its
    // corners would show black: the panel draws the name itself, inside its shape.
    const bool composited = ViewEnvironment::composited(parentWidget());
    if (composited != isWindow() && parentWidget())
        setWindowFlags(composited ? ownWindow : Qt::Widget);
    resize(sizeHint());
    if (visible) {
        show();
        raise();
    }
    place();
    startHoverAnimation(m_animation, m_progress, visible);
}

bool HoverName::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_anchor && event->type() == QEvent::Hide) {
        m_animation.stop();
        m_progress = 0;
        hide();
    }
    return QWidget::eventFilter(watched, event);
}

void HoverName::place()
{
    if (!m_anchor)
        return;
    // The band the name keeps clear of: the header that holds the button.
    const QWidget* band = m_anchor->parentWidget() ? m_anchor->parentWidget() : m_anchor.data();
    // A window of its own stays on the screen; drawn by the panel, it stays
    // inside the panel (the view that holds it lies within the notch's body).
    const auto at = [this](const QWidget* widget, QPoint point) {
        return isWindow() ? widget->mapToGlobal(point) : widget->mapTo(parentWidget(), point);
    };
    const QPoint bandTop = at(band, QPoint(0, 0));
    const int centre = at(m_anchor, QPoint(m_anchor->width() / 2, 0)).x();
    const QScreen* screen = m_anchor->screen();
    QRect room = screen ? screen->geometry() : QRect(bandTop, band->size()).adjusted(-width(), 0, width(), 0);
    if (!isWindow())
        room = parentWidget()->rect();
    constexpr int gap = 2;
    int y = bandTop.y() + band->height() + gap;
    if (y + height() > room.bottom() + 1)
        y = bandTop.y() - gap - height();
    const int x = std::clamp(centre - width() / 2, room.left(), std::max(room.left(), room.right() + 1 - width()));
    // It starts 3 points farther from the header and slides into place while appearing.
    const int away = y > bandTop.y() ? 1 : -1;
    move(x, qRound(y + away * 3 * (1 - m_progress)));
}

QColor HoverName::capsuleColor()
{
    return Band::shade(0.88);
}

QColor HoverName::shortcutColor()
{
    return Band::text(0.5);
}

void HoverName::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(m_progress);
    const QRectF r = QRectF(rect()).adjusted(0, 0, -1, 0);
    const qreal radius = r.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(capsuleColor());
    p.drawRoundedRect(r, radius, radius);
    p.setPen(QPen(Band::text(0.14), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25, radius - 0.25);
    const QFont font = scaledFont(10, 1.0, QFont::Medium);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    qreal x = r.left() + 7;
    p.setPen(Band::text());
    const qreal titleWidth = metrics.horizontalAdvance(m_title);
    p.drawText(QRectF(x, r.top(), titleWidth + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    if (!m_shortcut.isEmpty()) {
        x += titleWidth + 4;
        p.setPen(shortcutColor());
        p.drawText(QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, m_shortcut);
    }
}

// ---- TabIcon ----

TabIcon::TabIcon(const QString& icon, const QString& title, const QString& shortcut, HoverName* name, QWidget* parent)
    : Button(parent), m_icon(icon), m_title(title), m_shortcut(shortcut), m_name(name)
{
    setFixedSize(24, 24);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    m_hoverAnimation.setDuration(hoverMs);
    m_hoverAnimation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hover = value.toReal();
        update();
    });
}

void TabIcon::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void TabIcon::setAccent(const QColor& accent)
{
    m_accent = accent;
    update();
}

qreal TabIcon::cornerRadius() const
{
    return headerCorner;
}

void TabIcon::enterEvent(QEnterEvent* event)
{
    Button::enterEvent(event);
    startHoverAnimation(m_hoverAnimation, m_hover, true);
    if (m_name)
        m_name->appear(true, this);
}

void TabIcon::leaveEvent(QEvent* event)
{
    Button::leaveEvent(event);
    startHoverAnimation(m_hoverAnimation, m_hover, false);
    if (m_name)
        m_name->appear(false, this);
}

void TabIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillRoundedRect(p, QRectF(rect()), headerCorner, backing(m_selected, m_hover));
    QColor color = m_accent;
    if (!m_selected)
        color = Band::text(0.5 + 0.45 * m_hover);
    Icons::paint(p, m_icon, QRectF(rect()), Icons::sideForFontSize(13), color);
}

// ---- InsightsBar ----

namespace {
constexpr qreal barPadding = 6;
constexpr qreal barSpacing = 10;

QFont barFont()
{
    return scaledFont(11, 1.0, QFont::Medium);
}
} // namespace

InsightsBar::InsightsBar(std::function<TodayStats()> stats, HoverName* name, QWidget* parent)
    : Button(parent), m_stats(std::move(stats)), m_name(name)
{
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Insights"));
    setAccessibleDescription(QStringLiteral("Tasks completed today, focus time today and day streak"));
    m_hoverAnimation.setDuration(hoverMs);
    m_hoverAnimation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hover = value.toReal();
        update();
    });
}

std::vector<InsightsBar::Item> InsightsBar::items() const
{
    const TodayStats stats = m_stats ? m_stats() : TodayStats{};
    // Figures not known yet are not shown as noughts.
    const auto figure = [&](const QString& known) { return stats.loading ? QStringLiteral("–") : known; };
    return {
        { QStringLiteral("checkmark.circle"), figure(QString::number(stats.done)) },
        { QStringLiteral("hourglass"), figure(focusTimeText(stats.focusSeconds)) },
        { QStringLiteral("flame"), figure(QString::number(stats.streak)) },
    };
}

QStringList InsightsBar::texts() const
{
    QStringList result;
    for (const Item& item : items())
        result << item.text;
    return result;
}

QColor InsightsBar::streakColor() const
{
    const TodayStats stats = m_stats ? m_stats() : TodayStats{};
    return stats.streak >= 1 ? NamedColor::orange() : Band::secondaryText();
}

QSize InsightsBar::sizeHint() const
{
    qreal width = 2 * barPadding;
    const auto all = items();
    for (std::size_t i = 0; i < all.size(); ++i)
        width += CompactLabel::width(all[i].icon, all[i].text, barFont()) + (i ? barSpacing : 0);
    return { qCeil(width), 24 };
}

void InsightsBar::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

qreal InsightsBar::cornerRadius() const
{
    return headerCorner;
}

void InsightsBar::enterEvent(QEnterEvent* event)
{
    Button::enterEvent(event);
    startHoverAnimation(m_hoverAnimation, m_hover, true);
    if (m_name)
        m_name->appear(true, this);
}

void InsightsBar::leaveEvent(QEvent* event)
{
    Button::leaveEvent(event);
    startHoverAnimation(m_hoverAnimation, m_hover, false);
    if (m_name)
        m_name->appear(false, this);
}

bool InsightsBar::event(QEvent* event)
{
    // The hover name is the bar's one label: no tool tip comes up over it.
    if (event->type() == QEvent::ToolTip) {
        event->ignore();
        return true;
    }
    return Button::event(event);
}

void InsightsBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    fillRoundedRect(p, QRectF(rect()), headerCorner, backing(m_highlighted, m_hover));
    const QColor secondary = Band::secondaryText();
    const QFont font = barFont();
    qreal x = barPadding;
    const auto all = items();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const QColor color = i == 2 ? streakColor() : secondary;
        x += CompactLabel::paint(p, x, height() / 2.0, all[i].icon, all[i].text, font, color) + barSpacing;
    }
}

// ---- ExpandedView ----

ExpandedView::ExpandedView(const ViewContext& context, const std::vector<TabDescriptor>& tabs, QWidget* parent)
    : QWidget(parent), m_vm(context.vm), m_context(context), m_tabs(tabs)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_pageHost = new QWidget(this);
    m_pageHost->setAttribute(Qt::WA_TranslucentBackground);
    buildHeader();
    applyEnvironment();
    rebuildPage();
    updateSelection();
    new FocusRing(this);

    connect(&m_vm, &NotchViewModel::tabChanged, this, [this](NotchTab tab) {
        updateSelection();
        if (tab != m_pageTab || !m_page)
            rebuildPage();
    });
    connect(&m_vm, &NotchViewModel::notchSizeChanged, this, &ExpandedView::relayout);
    connect(&m_vm, &NotchViewModel::hasPhysicalNotchChanged, this, &ExpandedView::relayout);

    m_toast = new ToastView(this);
    m_toast->setToast(m_vm.toast());
    connect(&m_vm, &NotchViewModel::toastChanged, this, [this] {
        m_toast->setToast(m_vm.toast());
        relayout();
    });
    connect(m_toast, &ToastView::gone, this, &ExpandedView::relayout);
    // Today's figures change with the document and with the day; the bar is as
    // wide as they are ("–" while the document is read, then the figures).
    const auto refreshFigures = [this] {
        if (!m_insights)
            return;
        if (m_insights->sizeHint().width() != m_insights->width())
            layoutHeader();
        m_insights->update();
    };
    connect(&m_context.services.store(), &AppStore::dataChanged, this, refreshFigures);
    new DayChange(m_context, refreshFigures, this);
}

const TabDescriptor* ExpandedView::row(NotchTab tab) const
{
    const auto it = std::find_if(m_tabs.begin(), m_tabs.end(), [tab](const TabDescriptor& r) { return r.tab == tab; });
    return it == m_tabs.end() ? nullptr : &*it;
}

void ExpandedView::buildHeader()
{
    m_header = new QWidget(this);
    // Each button goes to its group; Mirror and the tabs after it sit 3 points
    // apart, everything else in the trailing group edge to edge, and the
    // leading group 2 points apart.
    auto add = [this](QWidget* widget, TabPlace place) {
        if (leads(place))
            m_leading.emplace_back(widget, 2);
        else
            m_trailing.emplace_back(widget, place == TabPlace::last ? 3 : 0);
    };
    auto divider = [this, &add](TabPlace place) {
        auto* d = new HeaderDivider(m_header);
        d->setAttribute(Qt::WA_TransparentForMouseEvents);
        add(d, place);
    };
    auto shortcut = [this](const TabDescriptor& row, auto action) {
        auto* s = new QShortcut(QKeySequence(Qt::CTRL | row.key), this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, action);
    };

    std::optional<TabPlace> previous;
    for (const TabDescriptor& row : m_tabs) {
        // Dividers after Home and on both sides of the statistics bar.
        if (previous && *previous != row.place
            && (*previous == TabPlace::home || *previous == TabPlace::statistics || row.place == TabPlace::statistics))
            divider(*previous == TabPlace::home ? TabPlace::home : TabPlace::agents);
        previous = row.place;

        const NotchTab tab = row.tab;
        const QString keyText = NotchTabs::shortcutText(row);
        if (row.place == TabPlace::statistics) {
            auto* barName = new HoverName(QStringLiteral("Today: done · focus · streak"), keyText, this);
            m_insights = new InsightsBar([context = m_context] { return todayStats(context); }, barName, m_header);
            // The statistics bar only selects its tab; it refreshes nothing.
            connect(m_insights, &QAbstractButton::clicked, this, [this, tab] { m_vm.setTab(tab); });
            shortcut(row, [this, tab] { m_vm.setTab(tab); });
            m_buttons.push_back(m_insights);
            add(m_insights, row.place);
            continue;
        }
        auto* name = new HoverName(row.title, keyText, this);
        auto* icon = new TabIcon(row.icon, row.title, keyText, name, m_header);
        connect(icon, &QAbstractButton::clicked, this, [this, tab] { choose(tab); });
        shortcut(row, [this, tab] { choose(tab); });
        m_icons.emplace_back(tab, icon);
        m_buttons.push_back(icon);
        add(icon, row.place);
    }
}

std::vector<QAbstractButton*> ExpandedView::headerButtons() const
{
    return m_buttons;
}

TabIcon* ExpandedView::tabIcon(NotchTab tab) const
{
    for (const auto& [t, icon] : m_icons) {
        if (t == tab)
            return icon;
    }
    return nullptr;
}

void ExpandedView::choose(NotchTab tab)
{
    m_vm.setTab(tab);
    if (const TabDescriptor* chosen = row(tab); chosen && chosen->chosen)
        chosen->chosen(m_context);
}

void ExpandedView::updateSelection()
{
    const Theme theme = ViewEnvironment::theme(this);
    for (const auto& [tab, icon] : m_icons) {
        icon->setSelected(m_vm.tab() == tab);
        icon->setAccent(theme.accent);
    }
    if (m_insights)
        m_insights->setHighlighted(m_vm.tab() == NotchTab::insights);
}

void ExpandedView::rebuildPage()
{
    if (m_page) {
        m_page->hide();
        m_page->deleteLater();
        m_page = nullptr;
    }
    m_pageTab = m_vm.tab();
    const TabDescriptor* shown = row(m_pageTab);
    if (shown && shown->build)
        m_page = shown->build(m_context, m_pageHost);
    if (!m_page)
        m_page = new QWidget(m_pageHost); // a tab without a view shows an empty page
    m_page->setObjectName(QStringLiteral("page-") + (shown ? shown->rawValue : QString()));
    m_page->setGeometry(m_pageHost->rect());
    m_page->show();
}

void ExpandedView::applyEnvironment()
{
    const Theme theme = ViewEnvironment::theme(this);
    // The tab views: 13-point text in the theme's foreground, tinted with its accent.
    m_pageHost->setFont(scaledFont(this, 13));
    m_pageHost->setPalette(panelPalette(theme));
    // The header stays white on dark, whatever the theme.
    m_header->setPalette(panelPalette(Theme::all().front()));
    updateSelection();
    update();
}

bool ExpandedView::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent()) {
        applyEnvironment();
        relayout(); // the toast's line follows the text size
    }
    return QWidget::event(event);
}

void ExpandedView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ExpandedView::relayout()
{
    const qreal band = headerBand(m_vm.notchSize().height());
    const QRectF inner = QRectF(rect()).adjusted(sidePadding, 0, -sidePadding, -bottomPadding);
    m_header->setGeometry(QRectF(inner.left(), 0, inner.width(), band).toRect());
    layoutHeader();

    // A toast stands under the page, in a line of its own, while it shows or fades.
    const qreal toastRoom = m_toast && !m_toast->isHidden() ? m_toast->lineHeight() + toastTopPadding : 0;
    const QRectF pageRect(
        inner.left(), band + pageTopPadding, inner.width(), inner.bottom() - toastRoom - band - pageTopPadding);
    m_pageHost->setGeometry(pageRect.toRect());
    if (m_page)
        m_page->setGeometry(m_pageHost->rect());
    m_toast->place(inner.left(), inner.width(), inner.bottom());
    m_toast->raise();
    m_header->raise();
}

void ExpandedView::layoutHeader()
{
    const qreal width = m_header->width();
    const qreal height = m_header->height();
    // The two groups share the width beside a gap as wide as the notch (plus 16),
    // or 12 points without one: the left group from the leading edge, the right
    // one ending at the trailing edge. A right group wider than its share grows
    // towards the middle rather than past the panel's edge.
    auto place = [height](QWidget* w, qreal x) {
        const QSize size = w->sizeHint();
        w->setGeometry(qRound(x), qRound((height - size.height()) / 2), size.width(), size.height());
        return x + size.width();
    };

    // The leading group from the leading edge; the trailing group ends at the
    // trailing edge, and one wider than its half grows towards the middle.
    qreal x = 0;
    for (const auto& [widget, gap] : m_leading)
        x = place(widget, x) + gap;
    qreal trailingWidth = 0;
    for (std::size_t n = 0; n < m_trailing.size(); ++n)
        trailingWidth
            += m_trailing[n].first->sizeHint().width() + (n + 1 < m_trailing.size() ? m_trailing[n].second : 0);
    x = width - trailingWidth;
    for (const auto& [widget, gap] : m_trailing)
        x = place(widget, x) + gap;
}

// ---- ToastView ----

ToastView::ToastView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    QWidget::hide();
    m_animation.setDuration(250);
    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toReal();
        update();
    });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        if (m_opacity > 0 || isHidden())
            return;
        QWidget::hide();
        Q_EMIT gone();
    });
}

QFont ToastView::font() const
{
    return scaledFont(this, 11);
}

void ToastView::setToast(const std::optional<QString>& text)
{
    if (text) {
        m_text = *text;
        QWidget::show();
        raise();
    }
    m_animation.stop();
    m_animation.setStartValue(m_opacity);
    m_animation.setEndValue(text ? 1.0 : 0.0);
    m_animation.start();
    update();
}

qreal ToastView::lineHeight() const
{
    return QFontMetricsF(font()).height();
}

void ToastView::place(qreal left, qreal width, qreal bottom)
{
    // The capsule reaches 4 points past the line above and below: above, just
    // to the page's bottom edge, and below into the panel's bottom padding.
    const qreal line = lineHeight();
    setGeometry(QRectF(left, bottom - line - toastTopPadding, width, line + 2 * toastTopPadding).toRect());
}

void ToastView::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0 || m_text.isEmpty())
        return;
    const Theme theme = ViewEnvironment::theme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(m_opacity);
    const QFont font = this->font();
    const QFontMetricsF metrics(font);
    const qreal textWidth = std::min<qreal>(metrics.horizontalAdvance(m_text), width() - 20);
    const QRectF capsule((width() - textWidth) / 2 - 10, 0, textWidth + 20, height());
    p.setPen(Qt::NoPen);
    QColor backing = theme.bottom;
    backing.setAlpha(255);
    p.setBrush(backing);
    p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    p.setFont(font);
    p.setPen(secondaryColor(theme));
    p.drawText(capsule.adjusted(10, 0, -10, 0), Qt::AlignCenter, metrics.elidedText(m_text, Qt::ElideRight, textWidth));
}

} // namespace halvex
