#include "Halvex/Views/Clips/ScreenshotPeekView.h"

#include "Halvex/Platform/Desktop/FileManager.h"
#include "Halvex/Platform/Desktop/UrlOpener.h"
#include "Halvex/Platform/Files/Thumbnails.h"
#include "Halvex/Services/Clips/ClipsService.h"
#include "Halvex/Views/Clips/ClipsWidgets.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ScaledText.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <map>
#include <utility>

namespace halvex {

namespace {
constexpr QSizeF thumbSize{ 74, 46 };
constexpr double edge = 10;
constexpr int buttonSide = 28;

// A button's disc, drawn once per look: the strip is drawn on every frame of
// its coming, and a small picture is copied for less than an edge is smoothed.
const QPixmap& disc(bool hovering, qreal ratio)
{
    static std::map<std::pair<bool, qreal>, QPixmap> discs;
    QPixmap& pixmap = discs[{ hovering, ratio }];
    if (pixmap.isNull()) {
        pixmap = QPixmap(QSize(buttonSide, buttonSide) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Band::text(hovering ? 0.16 : 0.08));
        painter.drawEllipse(QRectF(0, 0, buttonSide, buttonSide));
    }
    return pixmap;
}
} // namespace

PeekButton::PeekButton(QString symbol, const QString& help, QWidget* parent)
    : Button(parent), m_symbol(std::move(symbol))
{
    setToolTip(help);
    setAttribute(Qt::WA_Hover);
    setFixedSize(buttonSide, buttonSide);
}

void PeekButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

bool PeekButton::hitButton(const QPoint& pos) const
{
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= 14.0 * 14.0;
}

void PeekButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hovering = underMouse();
    painter.drawPixmap(QPointF(0, 0), disc(hovering, devicePixelRatioF()));
    // A fixed 12-point symbol: the strip does not follow the text size.
    Icons::paint(painter, m_symbol, rect(), Icons::sideForFontSize(12), Band::text(hovering ? 1.0 : 0.7));
}

ScreenshotPeekView::ScreenshotPeekView(
    const Clip& clip, const ClipsViewContext& context, qreal notchHeight, QWidget* parent)
    : QWidget(parent), m_clip(clip), m_context(context), m_notchHeight(notchHeight)
{
    setAttribute(Qt::WA_Hover);
    m_open = new PeekButton(QStringLiteral("arrow.up.forward.app"), QStringLiteral("Open"), this);
    m_reveal = new PeekButton(QStringLiteral("folder"), QStringLiteral("Show in Files"), this);
    m_copy = new PeekButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy"), this);
    m_dismiss = new PeekButton(QStringLiteral("xmark"), QStringLiteral("Dismiss"), this);
    connect(m_open, &QAbstractButton::clicked, this, &ScreenshotPeekView::open);
    connect(m_reveal, &QAbstractButton::clicked, this, [this] {
        m_context.files.reveal(m_clip.url.toLocalFile().toStdString());
        m_context.clips.dismissPeek();
    });
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        m_context.clips.copy(m_clip);
        m_copied = true;
        m_copy->setSymbol(QStringLiteral("checkmark"));
        redrawFace();
        m_context.clips.holdPeek(false);
    });
    connect(m_dismiss, &QAbstractButton::clicked, this, [this] { m_context.clips.dismissPeek(); });
    loadThumbnail();
}

void ScreenshotPeekView::setClip(const Clip& clip)
{
    if (clip.url == m_clip.url) {
        m_clip = clip;
        return;
    }
    m_clip = clip;
    loadThumbnail(); // the previous thumbnail stays until the new one is there
}

void ScreenshotPeekView::loadThumbnail()
{
    m_copied = false;
    if (m_copy)
        m_copy->setSymbol(QStringLiteral("doc.on.doc"));
    const int number = ++m_loadNumber;
    m_context.thumbnails.load(m_clip.url, QSize(148, 92), this, [this, number](const QImage& image) {
        if (number != m_loadNumber || image.isNull())
            return;
        m_thumb = image;
        redrawFace();
    });
    redrawFace();
}

void ScreenshotPeekView::redrawFace()
{
    m_face = QPixmap();
    update();
}

QString ScreenshotPeekView::title() const
{
    if (m_copied)
        return QStringLiteral("Copied to clipboard");
    return ClipsService::isRecording(m_clip) ? QStringLiteral("Recording saved") : QStringLiteral("Screenshot saved");
}

void ScreenshotPeekView::open()
{
    m_context.urls.open(m_clip.url);
    m_context.clips.dismissPeek();
}

QRectF ScreenshotPeekView::thumbRect() const
{
    const double top = m_notchHeight;
    const double rowHeight = height() - top;
    return QRectF(edge, top + (rowHeight - thumbSize.height()) / 2, thumbSize.width(), thumbSize.height());
}

QRectF ScreenshotPeekView::mainRect() const
{
    const QRectF thumb = thumbRect();
    const double right = m_open ? m_open->geometry().left() - 4 : width();
    return QRectF(thumb.left(), m_notchHeight, std::max(0.0, right - thumb.left()), height() - m_notchHeight);
}

void ScreenshotPeekView::resizeEvent(QResizeEvent*)
{
    m_face = QPixmap();
    const double centerY = m_notchHeight + (height() - m_notchHeight) / 2;
    double right = width() - edge;
    for (PeekButton* button : { m_dismiss, m_copy, m_reveal, m_open }) {
        right -= 28;
        button->move(int(right), int(centerY - 14));
        right -= 10;
    }
}

void ScreenshotPeekView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        redrawFace();
    QWidget::changeEvent(event);
}

void ScreenshotPeekView::paintEvent(QPaintEvent*)
{
    // Drawn once and copied after: the strip is drawn on every frame of its
    // coming, and the face changes only with the clip, its thumbnail, the
    // title and the size.
    const qreal ratio = devicePixelRatioF();
    if (m_face.isNull() || m_face.devicePixelRatio() != ratio) {
        m_face = QPixmap(size() * ratio);
        m_face.setDevicePixelRatio(ratio);
        m_face.fill(Qt::transparent);
        QPainter painter(&m_face);
        paintFace(painter);
    }
    QPainter(this).drawPixmap(QPointF(0, 0), m_face);
}

void ScreenshotPeekView::paintFace(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF thumb = thumbRect();
    QPainterPath shape;
    shape.addRoundedRect(thumb, 6, 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Band::text(0.08));
    painter.drawPath(shape);
    painter.save();
    painter.setClipPath(shape);
    if (!m_thumb.isNull())
        paintFilled(painter, m_thumb, thumb);
    else
        Icons::paint(painter, ClipsService::isRecording(m_clip) ? QStringLiteral("video") : QStringLiteral("photo"),
            thumb, 18, Band::text(0.5));
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Band::text(0.15), 0.5));
    painter.drawRoundedRect(thumb.adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);

    QFont titleFont = scaledFont(12, 1.0, QFont::DemiBold);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF hintMetrics(hintFont());
    const QRectF text = textRect();
    const QStringList lines = hintLines();
    const double blockHeight = titleMetrics.height() + 2 + lines.size() * hintMetrics.height();
    double y = thumb.center().y() - blockHeight / 2;
    painter.setFont(titleFont);
    painter.setPen(Band::text());
    painter.drawText(QRectF(text.left(), y, text.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(title(), Qt::ElideRight, text.width()));
    y += titleMetrics.height() + 2;
    painter.setFont(hintFont());
    painter.setPen(Band::secondaryText());
    for (const QString& line : lines) {
        painter.drawText(
            QRectF(text.left(), y, text.width(), hintMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += hintMetrics.height();
    }
}

QFont ScreenshotPeekView::hintFont()
{
    // Fixed sizes: the strip keeps them at every text size.
    return scaledFont(10.5, 1.0);
}

QRectF ScreenshotPeekView::textRect() const
{
    // Beside the thumbnail, over the strip's height less a small margin: the title and a hint of two lines are
    // taller than the thumbnail in a face with generous line spacing (Noto Sans, Cantarell), and centred on it
    // they still stay inside the strip.
    const QRectF thumb = thumbRect();
    const QRectF row = mainRect();
    const double left = thumb.right() + 10;
    const double margin = 4;
    return QRectF(
        left, row.top() + margin, std::max(0.0, row.right() - left), std::max(0.0, row.height() - 2 * margin));
}

QStringList ScreenshotPeekView::hintLines() const
{
    // Laid out once per width and face: the strip is drawn on every frame of its coming.
    const double width = textRect().width();
    const QFont font = hintFont();
    if (!m_hintLines || m_hintLines->width != width || m_hintLines->font != font)
        m_hintLines = HintLines{ width, font, layOutHint(width, font) };
    return m_hintLines->lines;
}

QStringList ScreenshotPeekView::layOutHint(double width, const QFont& font) const
{
    // Beside the thumbnail and four buttons a wide face does not fit the hint
    // on one line: it goes on in a second, as long as the first, which the
    // thumbnail's height holds.
    const QString text = hint();
    const QStringList balanced = balancedLines(text, font, width);
    if (balanced.size() <= 2)
        return balanced;
    // Too narrow for two: the first line as full as it gets, the rest cut.
    const QStringList lines = wrappedLines(text, font, width);
    const QString rest = QStringList(lines.mid(1)).join(QLatin1Char(' '));
    return { lines.front(), QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width) };
}

void ScreenshotPeekView::enterEvent(QEnterEvent*)
{
    m_context.clips.holdPeek(true);
}

void ScreenshotPeekView::leaveEvent(QEvent*)
{
    m_context.clips.holdPeek(false);
}

void ScreenshotPeekView::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton && mainRect().contains(event->position());
    m_pressAt = event->position().toPoint();
}

void ScreenshotPeekView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !thumbRect().contains(m_pressAt)
        || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    m_pressed = false;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setUrls({ m_clip.url });
    drag->setMimeData(mime);
    if (!m_thumb.isNull())
        drag->setPixmap(QPixmap::fromImage(m_thumb.scaled(74, 46, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    drag->exec(Qt::CopyAction); // dragging out keeps the peek
}

void ScreenshotPeekView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool clicked = m_pressed && event->button() == Qt::LeftButton && mainRect().contains(event->position());
    m_pressed = false;
    if (clicked)
        open();
}

} // namespace halvex
