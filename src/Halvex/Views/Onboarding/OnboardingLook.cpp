/*
 * Supplies the onboarding window's fixed colours and its two buttons, which draw themselves
 * completely. Each button measures its text in sizeHint() with the same font function that
 * paintEvent() uses, so the label fits the size it asked for.
 */
#include "Halvex/Views/Onboarding/OnboardingLook.h"

#include "Halvex/Views/ViewEnvironment.h"

#include <QFontMetricsF>
#include <QPainter>

namespace halvex {

namespace Brand {

QColor accent()
{
    return QColor::fromRgbF(0.94f, 0.76f, 0.50f);
}

QColor accent2()
{
    return QColor::fromRgbF(0.86f, 0.55f, 0.32f);
}

QColor ink()
{
    return QColor::fromRgbF(0.09f, 0.08f, 0.07f);
}

QLinearGradient background(qreal height)
{
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, QColor::fromRgbF(0.08f, 0.09f, 0.13f));
    gradient.setColorAt(1, QColor::fromRgbF(0.04f, 0.05f, 0.08f));
    return gradient;
}

} // namespace Brand

// ---- PrimaryButton ----

namespace {

QFont primaryFont(bool small)
{
    return scaledFont(small ? 12 : 13.5, 1.0, QFont::DemiBold);
}

QFont ghostFont()
{
    return scaledFont(13.5, 1.0, QFont::Medium);
}

} // namespace

PrimaryButton::PrimaryButton(const QString& text, bool small, QWidget* parent) : QAbstractButton(parent), m_small(small)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

qreal PrimaryButton::opacity() const
{
    // Disabled is tested first and so wins over pressed.
    if (!isEnabled())
        return 0.45;
    return isDown() ? 0.8 : 1.0;
}

QSize PrimaryButton::sizeHint() const
{
    const QFontMetricsF metrics(primaryFont(m_small));
    const qreal padX = m_small ? 12 : 18;
    const qreal padY = m_small ? 6 : 9;
    // For a label 50 wide and 16 high, the small button asks for 50 + 24 + 1 by 16 + 12, that is
    // 75 x 28. The extra point makes up for toSize() rounding a fractional width down, which could
    // clip the text.
    return QSizeF(metrics.horizontalAdvance(text()) + 2 * padX + 1, metrics.height() + 2 * padY).toSize();
}

void PrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(opacity());
    const QRectF r = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(Brand::accent());
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setFont(primaryFont(m_small));
    p.setPen(Brand::ink());
    p.drawText(r, Qt::AlignCenter, text());
}

// ---- GhostButton ----

GhostButton::GhostButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize GhostButton::sizeHint() const
{
    const QFontMetricsF metrics(ghostFont());
    // The padding is 14 on each side and 9 above and below, with the same extra point against
    // rounding.
    return QSizeF(metrics.horizontalAdvance(text()) + 28 + 1, metrics.height() + 18).toSize();
}

void GhostButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(ghostFont());
    // The alpha comes to 191 normally and 128 while pressed.
    p.setPen(QColor(255, 255, 255, qRound(255 * (isDown() ? 0.5 : 0.75))));
    p.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace halvex
