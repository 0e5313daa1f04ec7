/*
 * Lays out and paints the shared frame of a Home card: a header button above a content area, on a
 * tinted rounded backing. A click on the header runs the callback handed to the card, while
 * subclasses put their widgets into the content layout. Fonts and colours are looked up from
 * ViewEnvironment when a size or a paint is asked for, so nothing here caches them; the header
 * answers a change of environment with new geometry and a repaint. A text-only link button works
 * from the same lookups.
 */
#include "Halvex/Views/Home/HomeCard.h"

#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/RoundedBacking.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ScaledText.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace halvex {

namespace {
constexpr qreal headerSpacing = 5;
constexpr qreal arrowSide = 9 * 1.25;
} // namespace

// ---- HomeCardHeader ----

HomeCardHeader::HomeCardHeader(const QString& title, const QString& icon, QWidget* parent)
    : Button(parent), m_title(title), m_icon(icon)
{
    setToolTip(QStringLiteral("Open ") + title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

QString HomeCardHeader::shownTitle() const
{
    // The C locale keeps the mapping fixed: under a Turkish locale "i" would otherwise become a
    // dotted capital. Both the measuring and the drawing go through here, so their widths agree.
    return QLocale::c().toUpper(m_title);
}

void HomeCardHeader::setDetail(const std::optional<QString>& detail)
{
    // An equal detail ends here, so a caller may pass the same value repeatedly without causing a
    // new layout or repaint.
    if (m_detail == detail)
        return;
    m_detail = detail;
    updateGeometry();
    update();
}

QColor HomeCardHeader::labelColor() const
{
    const Theme theme = ViewEnvironment::theme(this);
    return isHovering() ? theme.accent : secondaryColor(theme);
}

QSize HomeCardHeader::sizeHint() const
{
    const QFont font = scaledFont(this, 10, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const QFont detailFont = scaledFont(this, 10);
    // Adds up the same pieces, in the same order, as paintEvent() lays out. A change to the
    // spacing or fonts there has to be made here too.
    qreal width = Icons::sideForFontSize(fontSizeInPoints(font)) + headerSpacing
        + metrics.horizontalAdvance(shownTitle()) + headerSpacing + arrowSide;
    if (m_detail)
        width += headerSpacing + QFontMetricsF(detailFont).horizontalAdvance(*m_detail);
    return QSizeF(width, std::max(metrics.height(), arrowSide)).toSize();
}

QSize HomeCardHeader::minimumSizeHint() const
{
    // Width 0 lets a layout squeeze the line below its hint. The detail then gives way first:
    // paintEvent() elides it, while the title keeps its measured width.
    return QSize(0, sizeHint().height());
}

void HomeCardHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor color = labelColor();
    const QFont font = scaledFont(this, 10, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const qreal centerY = height() / 2.0;
    const qreal side = Icons::sideForFontSize(fontSizeInPoints(font));
    qreal x = 0;
    Icons::paint(p, m_icon, QRectF(x, centerY - side / 2, side, side), side, color);
    x += side + headerSpacing;
    p.setFont(font);
    p.setPen(color);
    const qreal titleWidth = metrics.horizontalAdvance(shownTitle());
    // The extra unit is slack for a fractional text width; x below moves on by the measured width
    // without it.
    p.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
    x += titleWidth + headerSpacing;
    if (m_detail) {
        const QFont detailFont = scaledFont(this, 10);
        QColor faint = color;
        // Scales the label's own alpha instead of setting a fixed one, so a label colour that is
        // already translucent still gets a fainter detail: 0.5 becomes 0.3.
        faint.setAlphaF(color.alphaF() * 0.6f);
        p.setFont(detailFont);
        p.setPen(faint);
        const qreal right = width() - arrowSide - headerSpacing;
        p.drawText(QRectF(x, 0, std::max<qreal>(0, right - x), height()), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(detailFont).elidedText(*m_detail, Qt::ElideRight, std::max<qreal>(0, right - x)));
    }
    QColor arrow = color;
    arrow.setAlphaF(color.alphaF() * static_cast<float>(arrowOpacity()));
    Icons::paint(p, QStringLiteral("arrow.right"),
        QRectF(width() - arrowSide, centerY - arrowSide / 2, arrowSide, arrowSide), arrowSide, arrow);
}

bool HomeCardHeader::event(QEvent* event)
{
    // The size hint depends on the scaled fonts, so a repaint alone would leave the header at its
    // old height. The event still goes on to Button.
    if (event->type() == ViewEnvironment::changedEvent()) {
        updateGeometry();
        update();
    }
    return Button::event(event);
}

// ---- HomeCard ----

HomeCard::HomeCard(const QString& title, const QString& icon, std::function<void()> open, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    m_header = new HomeCardHeader(title, icon, this);
    // The callback is moved into the connection, which owns it from then on. The check matters
    // because calling an empty std::function throws.
    connect(m_header, &QAbstractButton::clicked, this, [open = std::move(open)] {
        if (open)
            open();
    });
    layout->addWidget(m_header);
    m_content = new QWidget(this);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    // From the top, across the card's whole width: a text that wraps does so
    // at the card's edge, not at a width of its own guess.
    m_contentLayout->setAlignment(Qt::AlignTop);
    // The stretch gives the content whatever height the header leaves.
    layout->addWidget(m_content, 1);
}

QColor HomeCard::backingColor() const
{
    return foregroundColor(ViewEnvironment::theme(this), 0.06);
}

void HomeCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillRoundedRect(p, QRectF(rect()), 12, backingColor());
}

// ---- HomeLinkButton ----

HomeLinkButton::HomeLinkButton(const QString& text, double size, QWidget* parent) : Button(parent), m_size(size)
{
    setText(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize HomeLinkButton::sizeHint() const
{
    const QFontMetricsF metrics(scaledFont(this, m_size));
    // toSize() rounds to the nearest integer and so may take off up to half a unit; the added 1
    // covers that. An advance of 40.4 becomes 41.4, then 41, which still holds the text.
    return QSizeF(metrics.horizontalAdvance(text()) + 1, metrics.height()).toSize();
}

void HomeLinkButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(scaledFont(this, m_size));
    p.setPen(ViewEnvironment::theme(this).accent);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace halvex
