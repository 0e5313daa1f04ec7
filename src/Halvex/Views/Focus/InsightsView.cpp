/*
 * Turns the store's data into four figure cards, a best-day line and two bar charts.
 * InsightsView::refresh() is the one path for data: it runs at construction, on every dataChanged
 * and on a range change, computes the daily stats once and hands them to the cards and both
 * charts. The cards and charts keep only the values they were given and work out fonts, colours
 * and geometry anew at each paint. Fonts and colours of the two header labels are set apart from
 * the data, in applyFonts().
 */
#include "Halvex/Views/Focus/InsightsView.h"

#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/SegmentedControl.h"
#include "Halvex/Views/Focus/FocusControls.h"
#include "Halvex/Views/TodayStats.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Focus/InsightsFigures.h"
#include "HalvexCore/Foundation/DateFormats.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace halvex {

namespace {

// The backing of cards and chart panels: ink at 6 %, corners of 10 points.
void paintPanel(QPainter& p, const QRectF& rect, const Theme& theme)
{
    QPainterPath path;
    path.addRoundedRect(rect, 10, 10);
    p.fillPath(path, foregroundColor(theme, 0.06));
}

// Rounds to the nearest whole number, halves away from zero, so a mark of 7.5 reads "8".
QString wholeNumber(double value)
{
    return QString::number(static_cast<long long>(std::llround(value)));
}

} // namespace

// ---- StatCard ----

StatCard::StatCard(const QString& title, const QString& icon, QWidget* parent)
    : QWidget(parent), m_title(title), m_icon(icon)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StatCard::setValue(const QString& value)
{
    // refresh() sets every card on each store change, so an equal value returns early and costs no
    // repaint.
    if (value == m_value)
        return;
    m_value = value;
    update();
}

QSize StatCard::sizeHint() const
{
    const qreal title = QFontMetricsF(scaledFont(this, 10)).height();
    const qreal value = QFontMetricsF(scaledFont(this, 20, QFont::DemiBold, FontDesign::rounded)).height();
    // The sum repeats the layout in paintEvent(): margin, title, gap of 4, value, margin. The
    // vertical policy is Fixed, so this is the card's height, and a change to one of the two
    // places needs the same change in the other.
    return QSizeF(120, 10 + title + 4 + value + 10).toSize();
}

QSize StatCard::minimumSizeHint() const
{
    return { 40, sizeHint().height() };
}

void StatCard::paintEvent(QPaintEvent*)
{
    const Theme theme = ViewEnvironment::theme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintPanel(p, QRectF(rect()), theme);
    const QFont titleFont = scaledFont(this, 10);
    const QFont valueFont = scaledFont(this, 20, QFont::DemiBold, FontDesign::rounded);
    const qreal titleHeight = QFontMetricsF(titleFont).height();
    p.save();
    // The clip keeps a long title inside the side margins of a narrow card. The value below is
    // elided instead, so restore() comes before it.
    p.setClipRect(QRectF(rect()).adjusted(10, 0, -10, 0));
    CompactLabel::paint(p, 10, 10 + titleHeight / 2, m_icon, m_title, titleFont, secondaryColor(theme));
    p.restore();
    p.setFont(valueFont);
    p.setPen(foregroundColor(theme));
    const QFontMetricsF metrics(valueFont);
    p.drawText(QRectF(10, 10 + titleHeight + 4, width() - 20, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(m_value, Qt::ElideRight, width() - 20));
}

// ---- DayChart ----

DayChart::DayChart(const QString& title, std::function<double(const DayStat&)> value, QWidget* parent)
    : QWidget(parent), m_title(title), m_value(std::move(value))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DayChart::set(const std::vector<DayStat>& stats, Date today, const Calendar& calendar)
{
    m_values.clear();
    m_dayNumbers.clear();
    // Without this reset, a set of days that lacks today would keep the old index and draw the
    // wrong bar in full accent.
    m_today = -1;
    for (std::size_t i = 0; i < stats.size(); ++i) {
        m_values.push_back(m_value(stats[i]));
        m_dayNumbers.push_back(calendar.components(stats[i].day).day);
        if (calendar.isSameDay(stats[i].day, today))
            m_today = static_cast<int>(i);
    }
    update();
}

std::vector<double> DayChart::marks() const
{
    // Five marks in equal steps from zero: a step of 5 gives 0, 5, 10, 15 and 20. paintEvent()
    // takes the last one as the top of the plot, so the order must stay ascending.
    const InsightsFigures::Scale scale = InsightsFigures::scale(m_values);
    return { 0, scale.step, 2 * scale.step, 3 * scale.step, 4 * scale.step };
}

QStringList DayChart::dayLabels() const
{
    QStringList labels;
    const int stride = InsightsFigures::dayLabelStride(m_dayNumbers.size());
    // With 14 days and a stride of 3 this takes the indices 0, 3, 6, 9 and 12. paintEvent() picks
    // its labels by the same rule, so both must change together. The stride has to be at least 1
    // for the loop to end.
    for (std::size_t i = 0; i < m_dayNumbers.size(); i += static_cast<std::size_t>(stride))
        labels << QString::number(m_dayNumbers[i]);
    return labels;
}

void DayChart::paintEvent(QPaintEvent*)
{
    const Theme theme = ViewEnvironment::theme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintPanel(p, QRectF(rect()), theme);

    const QRectF inner = QRectF(rect()).adjusted(10, 10, -10, -10);
    const QFont titleFont = scaledFont(this, 11, QFont::Medium);
    const qreal titleHeight = QFontMetricsF(titleFont).height();
    p.setFont(titleFont);
    p.setPen(secondaryColor(theme));
    p.drawText(
        QRectF(inner.left(), inner.top(), inner.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter, m_title);

    // The plot: value labels on the leading side, day numbers below.
    const QFont axisFont = scaledFont(this, 9);
    const QFontMetricsF axis(axisFont);
    const std::vector<double> marks = this->marks();
    // The widest mark sets the column for the value labels, so the plot's left edge moves with the
    // size of the numbers.
    qreal labelWidth = 0;
    for (double mark : marks)
        labelWidth = std::max(labelWidth, axis.horizontalAdvance(wholeNumber(mark)));
    // Value labels are centred on their grid lines, so half a label's height is kept free above
    // the top line and clear of the title. Below the plot, a gap of 4 and one text line are left
    // for the day numbers.
    const QRectF plot(inner.left() + labelWidth + 6, inner.top() + titleHeight + 6 + axis.height() / 2,
        inner.width() - labelWidth - 6, inner.height() - titleHeight - 6 - axis.height() / 2 - axis.height() - 4);
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    const double top = marks.back();

    p.setFont(axisFont);
    for (double mark : marks) {
        // Widget y grows downwards, so heights are taken off the bottom edge. With a top of 20,
        // the mark 5 lies a quarter of the plot's height above the bottom. The division needs a
        // top above zero.
        const qreal y = plot.bottom() - plot.height() * mark / top;
        p.setPen(QPen(foregroundColor(theme, 0.12), 0.5));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(secondaryColor(theme));
        p.drawText(QRectF(inner.left(), y - axis.height() / 2, labelWidth, axis.height()),
            Qt::AlignRight | Qt::AlignVCenter, wholeNumber(mark));
    }

    const auto count = static_cast<qreal>(m_values.size());
    // Leaving only here means a chart without days still shows its title, grid and value labels.
    if (m_values.empty())
        return;
    const qreal slot = plot.width() / count;
    // The bar fills 60 % of its day's slot: a plot 280 wide with 14 days has slots of 20 and bars
    // of 12. The minimum of 1 keeps bars visible in a very narrow chart.
    const qreal bar = std::max<qreal>(1, slot * 0.6);
    const int stride = InsightsFigures::dayLabelStride(m_values.size());
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        const qreal centre = plot.left() + slot * (static_cast<qreal>(i) + 0.5);
        const qreal height = plot.height() * std::clamp(m_values[i] / top, 0.0, 1.0);
        if (height > 0) {
            QColor colour = theme.accent;
            if (static_cast<int>(i) != m_today)
                colour.setAlphaF(0.55f);
            QPainterPath path;
            // The radii are capped at half the bar's size, so a bar only 1 high gets a vertical
            // radius of 0.5 rather than 2.
            path.addRoundedRect(QRectF(centre - bar / 2, plot.bottom() - height, bar, height),
                std::min<qreal>(2, bar / 2), std::min<qreal>(2, height / 2));
            p.fillPath(path, colour);
        }
        if (i % static_cast<std::size_t>(stride) == 0) {
            p.setPen(secondaryColor(theme));
            // The label's box spans as many slots as the stride and is centred on its bar. With
            // slots of 20 and a stride of 2, the boxes are 40 wide and their centres 40 apart, so
            // they meet without overlapping.
            p.drawText(QRectF(centre - slot * stride / 2, plot.bottom() + 4, slot * stride, axis.height()),
                Qt::AlignHCenter | Qt::AlignTop, QString::number(m_dayNumbers[i]));
        }
    }
}

// ---- InsightsView ----

InsightsView::InsightsView(const ViewContext& context, int range, QWidget* parent)
    : QWidget(parent), m_store(context.services.store()), m_range(range), m_context(context)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(10);
    // refresh() fills the cards by index, so this order must match the one there.
    const std::pair<const char*, const char*> cardTitles[] = { { "Done this week", "checkmark.circle" },
        { "Focus this week", "hourglass" }, { "Current streak", "flame" }, { "Best streak", "trophy" } };
    for (const auto& [title, icon] : cardTitles) {
        auto* card = new StatCard(QString::fromUtf8(title), QString::fromUtf8(icon), this);
        cards->addWidget(card, 1);
        m_cards.push_back(card);
    }
    column->addLayout(cards);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_rangeTitle = new QLabel(this);
    m_rangeTitle->setTextFormat(Qt::PlainText);
    header->addWidget(m_rangeTitle);
    header->addStretch(1);
    m_bestDay = new QLabel(this);
    m_bestDay->setTextFormat(Qt::PlainText);
    header->addWidget(m_bestDay);
    // The segments stand in the order of `ranges`, because the chosen index is used directly to
    // look up the days.
    m_picker = new SegmentedControl({ QStringLiteral("7d"), QStringLiteral("14d"), QStringLiteral("30d") }, 130,
        SegmentedControl::Size::small, this);
    connect(m_picker, &SegmentedControl::chosen, this, [this](int index) { setRange(ranges[index]); });
    header->addWidget(m_picker);
    column->addLayout(header);

    auto* charts = new QHBoxLayout;
    charts->setSpacing(14);
    m_tasks = new DayChart(
        QStringLiteral("Tasks completed"), [](const DayStat& day) { return static_cast<double>(day.completed); }, this);
    // The division is done in double, so 90 seconds count as 1.5 minutes and are not cut to 1.
    m_focus = new DayChart(
        QStringLiteral("Focus minutes"), [](const DayStat& day) { return static_cast<double>(day.focusSeconds) / 60; },
        this);
    charts->addWidget(m_tasks, 1);
    charts->addWidget(m_focus, 1);
    column->addLayout(charts, 1);

    connect(&m_store, &AppStore::dataChanged, this, &InsightsView::refresh);
    applyFonts();
    refresh();
}

void InsightsView::setRange(int days)
{
    m_range = days;
    refresh();
}

QString InsightsView::rangeTitle() const
{
    return m_rangeTitle->text();
}

QString InsightsView::bestDayText() const
{
    // isHidden() tells whether the label itself was hidden, so the text can be read even while the
    // whole view is not on screen.
    return m_bestDay->isHidden() ? QString() : m_bestDay->text();
}

void InsightsView::refresh()
{
    const Calendar calendar = m_context.currentCalendar();
    const Date now = m_context.now();
    const AppData& data = m_store.data();
    const std::vector<DayStat> stats = Insights::dailyStats(data, m_range, now, calendar);
    // The week's figures are drawn from the days of the chosen range, which therefore must cover
    // at least 7 days. The streaks below are computed from the whole data and do not depend on the
    // range.
    const std::vector<DayStat> week = InsightsFigures::lastWeek(stats);

    m_cards[0]->setValue(QString::number(InsightsFigures::doneIn(week)));
    m_cards[1]->setValue(focusTimeText(InsightsFigures::focusSecondsIn(week)));
    m_cards[2]->setValue(QStringLiteral("%1 d").arg(Insights::streak(data, now, calendar)));
    m_cards[3]->setValue(QStringLiteral("%1 d").arg(Insights::longestStreak(data, calendar)));
    // Until the document is read the figures are not known, and not noughts.
    if (m_store.isLoading()) {
        for (auto* card : m_cards)
            card->setValue(QStringLiteral("–"));
    }

    m_rangeTitle->setText(QStringLiteral("LAST %1 DAYS").arg(m_range));
    const std::optional<DayStat> best = InsightsFigures::bestDay(stats);
    // A best day without activity counts as none, and the line is hidden.
    if (best && best->isActive()) {
        // All three values go into one arg() call, which fills the places in a single pass, so a
        // percent sign in an inserted text is not taken for a place.
        m_bestDay->setText(QStringLiteral("Best day: %1 \u00B7 %2 done \u00B7 %3")
                               .arg(DateFormats::withSkeleton("EEEMMMd", best->day, calendar, calendar.locale()),
                                   QString::number(best->completed), focusTimeText(best->focusSeconds)));
        m_bestDay->show();
    } else {
        m_bestDay->hide();
    }
    // A range that is not in the list matches no segment, and the picker's selection is left as it
    // was.
    for (std::size_t i = 0; i < std::size(ranges); ++i) {
        if (ranges[i] == m_range)
            m_picker->setSelected(static_cast<int>(i));
    }
    m_tasks->set(stats, now, calendar);
    m_focus->set(stats, now, calendar);
}

void InsightsView::applyFonts()
{
    // Only the two labels hold a font and colour of their own to refresh.
    const Theme theme = ViewEnvironment::theme(this);
    m_rangeTitle->setFont(scaledFont(this, 10, QFont::DemiBold));
    m_bestDay->setFont(scaledFont(this, 10));
    setTextColor(m_rangeTitle, secondaryColor(theme));
    setTextColor(m_bestDay, secondaryColor(theme));
}

bool InsightsView::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent())
        applyFonts();
    return QWidget::event(event);
}

} // namespace halvex
