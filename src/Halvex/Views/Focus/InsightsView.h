#pragma once

#include "Halvex/Views/ViewContext.h"
#include "HalvexCore/Tasks/Insights.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

namespace halvex {

class AppStore;
class SegmentedControl;

// One figure on a card: a small symbol and title over a large value.
class StatCard : public QWidget {
    Q_OBJECT

public:
    StatCard(const QString& title, const QString& icon, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString value() const { return m_value; }
    void setValue(const QString& value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_icon;
    QString m_value;
};

// A bar chart of one value per day, on its own panel, drawn by hand: four
// value steps with grid lines, the days' numbers below, today's bar in the full
// accent and the others paler.
class DayChart : public QWidget {
    Q_OBJECT

public:
    DayChart(const QString& title, std::function<double(const DayStat&)> value, QWidget* parent = nullptr);

    // The days to show, oldest first; `today` is the start of today.
    void set(const std::vector<DayStat>& stats, Date today, const Calendar& calendar);

    QString title() const { return m_title; }
    const std::vector<double>& values() const { return m_values; }
    // The value axis's marks, bottom to top, and the labelled days' numbers.
    std::vector<double> marks() const;
    QStringList dayLabels() const;
    // Which bar is today's, if any.
    int todayIndex() const { return m_today; }

    QSize sizeHint() const override { return { 300, 200 }; }
    QSize minimumSizeHint() const override { return { 120, 120 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    std::function<double(const DayStat&)> m_value;
    std::vector<double> m_values;
    std::vector<int> m_dayNumbers;
    int m_today = -1;
};

// The Insights tab: four cards (done and focus time this week, the current
// and the best streak), the range with its best day, and two charts of the
// last 7, 14 or 30 days: tasks completed and focus minutes per day. It only
// reads the store, and is redrawn whenever the document changes.
class InsightsView : public QWidget {
    Q_OBJECT

public:
    // The document of the context's store, over the last `range` days.
    explicit InsightsView(const ViewContext& context, int range = 14, QWidget* parent = nullptr);

    int range() const { return m_range; }
    void setRange(int days);

    // ---- What is shown, for tests ----
    std::vector<StatCard*> cards() const { return m_cards; }
    QString rangeTitle() const;
    // The best day's line; empty when it is not shown.
    QString bestDayText() const;
    SegmentedControl* rangePicker() const { return m_picker; }
    DayChart* tasksChart() const { return m_tasks; }
    DayChart* focusChart() const { return m_focus; }

    static constexpr int ranges[] = { 7, 14, 30 };

protected:
    bool event(QEvent* event) override;

private:
    void refresh();
    void applyFonts();

    AppStore& m_store;
    int m_range;
    ViewContext m_context;
    std::vector<StatCard*> m_cards;
    QLabel* m_rangeTitle = nullptr;
    QLabel* m_bestDay = nullptr;
    SegmentedControl* m_picker = nullptr;
    DayChart* m_tasks = nullptr;
    DayChart* m_focus = nullptr;
};

} // namespace halvex
