#include "Halvex/Views/Home/HomeClipboardCard.h"

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/Clips/ClipboardHistory.h"
#include "Halvex/Services/Clips/ClipsService.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Clips/ClipboardView.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ScaledText.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <unicode/locid.h>

namespace halvex {

namespace {

constexpr qreal rowPaddingX = 6;
constexpr qreal rowPaddingY = 4;
constexpr qreal rowSpacing = 6;
constexpr qreal minimumGap = 4;
constexpr double textSize = 12;
constexpr double ageSize = 9.5;
constexpr double iconSize = 10;

const QString copyHelp = QStringLiteral("Click to copy");

} // namespace

// onCopy is called without a check on a click, so it must not be empty. The clock is kept by
// reference and has to outlive the row, while the item is the row's own copy.
HomeClipRow::HomeClipRow(const ClipboardItem& item, const Clock& clock, std::function<void()> onCopy, QWidget* parent)
    : QWidget(parent), m_item(item), m_clock(clock), m_onCopy(std::move(onCopy))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setToolTip(copyHelp);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString HomeClipRow::shownText() const
{
    return ClipboardRules::lineText(m_item.text);
}

QString HomeClipRow::ageText() const
{
    // Worked out from the clock on each call and not stored, so any repaint brings the drawn age
    // up to date.
    return ClipboardRules::relativeTime(
        m_item.date, m_clock.now(), Calendar::interfaceLocale(), ClipboardRules::RelativeStyle::numericNarrow);
}

QSize HomeClipRow::sizeHint() const
{
    const qreal line = QFontMetricsF(scaledFont(this, textSize)).height();
    // Rounded up so that a fractional line height does not cost the text its last pixel: 14.5 + 2
    // * 4 = 22.5 gives 23. The 200 is just a preferred width, as the Expanding policy lets the row
    // take more.
    return QSize(200, int(std::ceil(line + 2 * rowPaddingY)));
}

QSize HomeClipRow::minimumSizeHint() const
{
    return QSize(60, sizeHint().height());
}

void HomeClipRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = ViewEnvironment::theme(this);
    const QRectF bounds(rect());
    if (m_hovering) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(foregroundColor(theme, 0.07));
        painter.drawRoundedRect(bounds, 6, 6);
    }
    const QRectF inner = bounds.adjusted(rowPaddingX, rowPaddingY, -rowPaddingX, -rowPaddingY);

    // From the right: the copy symbol (its place kept while hidden), the age,
    // then the text in what is left beside the gap.
    const qreal iconSide = Icons::sideForFontSize(iconSize * ViewEnvironment::textScale(this));
    // Computed whether or not the pointer is over the row, because the age is placed from its left
    // edge. Were it skipped while hidden, age and text would jump on hover.
    const QRectF icon(inner.right() - iconSide, inner.top(), iconSide, inner.height());
    if (m_hovering)
        Icons::paint(painter, QStringLiteral("doc.on.doc"), icon, iconSide, theme.accent);

    const QFont ageFont = scaledFont(this, ageSize);
    const QString age = ageText();
    const qreal ageWidth = QFontMetricsF(ageFont).horizontalAdvance(age);
    const QRectF ageRect(icon.left() - rowSpacing - ageWidth, inner.top(), ageWidth, inner.height());
    painter.setFont(ageFont);
    painter.setPen(tertiaryColor(theme));
    painter.drawText(ageRect, Qt::AlignRight | Qt::AlignVCenter, age);

    const QFont textFont = scaledFont(this, textSize);
    // For a row 200 wide, inner runs from 6 to 194. With a symbol of 12 and an age of 40, the age
    // starts at 194 - 12 - 6 - 40 = 136, and the text gets 136 - 12 - 4 - 6 = 114, ending 16
    // before the age. On a very narrow row the result would turn negative, hence the clamp to 0.
    const qreal textWidth = std::max(0.0, ageRect.left() - 2 * rowSpacing - minimumGap - inner.left());
    painter.setFont(textFont);
    painter.setPen(foregroundColor(theme));
    painter.drawText(QRectF(inner.left(), inner.top(), textWidth, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(textFont).elidedText(shownText(), Qt::ElideRight, textWidth));
}

void HomeClipRow::enterEvent(QEnterEvent*)
{
    // Hovering changes just the tint and the symbol, not the row's size, so a repaint is enough.
    m_hovering = true;
    update();
}

void HomeClipRow::leaveEvent(QEvent*)
{
    m_hovering = false;
    update();
}

void HomeClipRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Acting on release, and only inside the row, lets the user cancel by dragging off before
    // letting go. If the copy changes the history, refresh() discards this very row while the
    // handler is still running; its deleteLater() keeps the row alive until then.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_onCopy();
}

bool HomeClipRow::event(QEvent* event)
{
    // The row's height comes from the scaled font, so a change of text scale needs a new layout as
    // well as a repaint.
    if (event->type() == ViewEnvironment::changedEvent()) {
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

HomeClipboardCard::HomeClipboardCard(const ViewContext& context, QWidget* parent)
    : HomeCard(
        QStringLiteral("Clipboard"), QStringLiteral("doc.on.clipboard"),
        [&services = context.services, &vm = context.vm] {
            // The Clips tab opens on the section it was left on: make it the clipboard.
            services.clips().preferences().setString(QStringLiteral("clipsSection"), QStringLiteral("clipboard"));
            // Comes after the preference, so the section is already stored when the tab changes.
            vm.setTab(NotchTab::clips);
        },
        parent),
      m_context(context)
{
    ClipboardHistory& clipboard = context.services.clipboard();

    // The list, the empty text and the off block are all created here, one below the other, and
    // live as long as the card. refresh() decides which of them shows.
    m_list = new QWidget(content());
    auto* list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(1);
    contentLayout()->addWidget(m_list);

    m_empty = new ScaledText(QStringLiteral("Copy some text (Ctrl+C) and it shows up here."), 11, QFont::Normal,
        TextTone::secondary, content());
    m_empty->setWordWrap(true);
    contentLayout()->addWidget(m_empty);

    m_off = new QWidget(content());
    auto* off = new QVBoxLayout(m_off);
    off->setContentsMargins(0, 0, 0, 0);
    off->setSpacing(6);
    m_offText = new ScaledText(QStringLiteral("Keep recent copies one click away (memory only)."), 11, QFont::Normal,
        TextTone::secondary, m_off);
    m_offText->setWordWrap(true);
    off->addWidget(m_offText);
    m_turnOn = new PillButton(QStringLiteral("Turn on"), m_off);
    m_turnOn->setFont(scaledFont(this, 11));
    // Only switches the history on. The card itself changes when enabledChanged comes back and
    // runs refresh().
    connect(m_turnOn, &QAbstractButton::clicked, this, [&clipboard] { clipboard.setEnabled(true); });
    off->addWidget(m_turnOn, 0, Qt::AlignLeft);
    contentLayout()->addWidget(m_off);
    contentLayout()->addStretch(1);

    connect(&clipboard, &ClipboardHistory::itemsChanged, this, [this] { refresh(); });
    connect(&clipboard, &ClipboardHistory::enabledChanged, this, [this] { refresh(); });
    // The signals report later changes only, so the first state has to be read here, once the
    // widgets that refresh() touches exist.
    refresh();
}

void HomeClipboardCard::refresh()
{
    ClipboardHistory& clipboard = m_context.services.clipboard();
    // deleteLater() leaves the old rows alive until the event loop runs again. They are taken out
    // of the layout and hidden first, so that they do not show beside the new ones.
    for (HomeClipRow* row : m_rows) {
        m_list->layout()->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    const bool on = clipboard.enabled();
    if (on) {
        const std::vector<ClipboardItem>& items = clipboard.items();
        for (std::size_t i = 0; i < std::min(items.size(), shownCount); ++i) {
            // A copy, which the click handler captures by value. The handler may run long after
            // items() has changed, when a reference into the vector could dangle.
            const ClipboardItem item = items[i];
            auto* row = new HomeClipRow(
                item, m_context.clock,
                [&clipboard, &vm = m_context.vm, item] {
                    clipboard.copy(item);
                    vm.showToast(ClipboardView::copiedToast());
                },
                m_list);
            m_list->layout()->addWidget(row);
            m_rows.push_back(row);
        }
    }
    // Exactly one of the three blocks shows. With the history off no rows are built, so the list
    // hides as well; with it on, the row count decides between the list and the empty text.
    m_list->setVisible(!m_rows.empty());
    m_empty->setVisible(on && m_rows.empty());
    m_off->setVisible(!on);
}

bool HomeClipboardCard::event(QEvent* event)
{
    // The button holds a font computed when it was set, so it has to be given a new one whenever
    // the text scale may have changed.
    if (event->type() == ViewEnvironment::changedEvent())
        m_turnOn->setFont(scaledFont(this, 11));
    return HomeCard::event(event);
}

} // namespace halvex
