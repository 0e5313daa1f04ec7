/*
 * Carries display settings down the widget tree as dynamic properties and sizes fonts by them. A
 * setter stores its value on one widget; readers walk up the parents, so the nearest setting wins.
 * Theme and text scale also announce themselves with an event, while the other two settings are
 * simply read when next needed.
 */
#include "Halvex/Views/ViewEnvironment.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>

namespace halvex {

namespace {

constexpr const char* themeProperty = "_halvex_theme";
constexpr const char* scaleProperty = "_halvex_textScale";
constexpr const char* stillProperty = "_halvex_rendersStill";
constexpr const char* compositedProperty = "_halvex_composited";

// The nearest value of the property on the widget or one of its ancestors.
QVariant inherited(const QWidget* widget, const char* property)
{
    // A null widget skips the loop and gives an invalid value, which the callers turn into their
    // defaults.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(property);
        if (value.isValid())
            return value;
    }
    return {};
}

double logicalDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

void announce(QWidget* widget)
{
    // Sent, not posted, so the whole subtree has reacted before the setter returns. findChildren
    // is recursive and leaves out the widget itself, hence the separate call.
    QEvent event(ViewEnvironment::changedEvent());
    QApplication::sendEvent(widget, &event);
    widget->update();
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        QApplication::sendEvent(child, &event);
        child->update();
    }
}

} // namespace

namespace ViewEnvironment {

Theme theme(const QWidget* widget)
{
    const QVariant value = inherited(widget, themeProperty);
    return value.isValid() ? value.value<Theme>() : Theme::all().front();
}

double textScale(const QWidget* widget)
{
    const QVariant value = inherited(widget, scaleProperty);
    return value.isValid() ? value.toDouble() : 1.0;
}

void setTheme(QWidget* widget, const Theme& theme)
{
    widget->setProperty(themeProperty, QVariant::fromValue(theme));
    announce(widget);
}

void setTextScale(QWidget* widget, double scale)
{
    widget->setProperty(scaleProperty, scale);
    announce(widget);
}

bool rendersStill(const QWidget* widget)
{
    return inherited(widget, stillProperty).toBool();
}

void setRendersStill(QWidget* widget, bool still)
{
    widget->setProperty(stillProperty, still);
}

bool composited(const QWidget* widget)
{
    const QVariant value = inherited(widget, compositedProperty);
    // Unset counts as true here, whereas rendersStill() treats unset as false.
    return !value.isValid() || value.toBool();
}

void setComposited(QWidget* widget, bool composited)
{
    widget->setProperty(compositedProperty, composited);
}

QEvent::Type changedEvent()
{
    // Each registration yields a new number, so it is done once; otherwise senders and receivers
    // would compare different types.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace ViewEnvironment

QFont scaledFont(double size, double scale, QFont::Weight weight, FontDesign design)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    switch (design) {
    case FontDesign::standard:
    case FontDesign::rounded: // no rounded system face here: the standard one stands in
        break;
    case FontDesign::serif:
        font.setFamilies({ QStringLiteral("serif") });
        font.setStyleHint(QFont::Serif);
        break;
    case FontDesign::monospaced:
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        break;
    }
    // Our points are logical pixels, the unit of every other length in the
    // interface; Qt's font points depend on the screen's dots per inch.
    font.setPointSizeF(size * scale * 72.0 / logicalDpi());
    font.setWeight(weight);
    return font;
}

double fontSizeInPoints(const QFont& font)
{
    // A font set in points has pixel size -1 and is converted back: 8.25 points at 96 dpi give 11.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() * logicalDpi() / 72.0;
}

QFont scaledFont(const QWidget* widget, double size, QFont::Weight weight, FontDesign design)
{
    return scaledFont(size, ViewEnvironment::textScale(widget), weight, design);
}

} // namespace halvex
