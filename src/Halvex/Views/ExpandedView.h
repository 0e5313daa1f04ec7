#pragma once

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/TabTable.h"
#include "Halvex/Views/TodayStats.h"
#include "Halvex/Views/ViewContext.h"

#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace halvex {

class HoverName;
class InsightsBar;
class ToastView;

// One icon button of the tab header: a 24 x 24 symbol in the accent colour
// when selected, else white at 0.95 while hovered and 0.5 otherwise, over a
// rounded backing of 7-point corners; its name shows in a capsule below it
// while hovered.
class TabIcon : public Button {
    Q_OBJECT

public:
    TabIcon(const QString& icon, const QString& title, const QString& shortcut, HoverName* name, QWidget* parent);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setAccent(const QColor& accent);
    QString title() const { return m_title; }
    QString shortcutText() const { return m_shortcut; }

    QSize sizeHint() const override { return { 24, 24 }; }
    qreal cornerRadius() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_icon;
    QString m_title;
    QString m_shortcut;
    bool m_selected = false;
    qreal m_hover = 0; // animated 0..1
    QColor m_accent;
    QVariantAnimation m_hoverAnimation;
    HoverName* m_name;
};

// The expanded panel: the tab header, the selected tab's view and the toast.
// The header and the pages come from a tab table (the program's, or a test's
// copy), which must outlive the view.
class ExpandedView : public QWidget {
    Q_OBJECT

public:
    ExpandedView(const ViewContext& context, const std::vector<TabDescriptor>& tabs, QWidget* parent = nullptr);

    // The view of the selected tab (rebuilt whenever the tab changes).
    QWidget* page() const { return m_page; }
    // The header's buttons, left to right: Home, the six numbered tabs, Agents,
    // the statistics bar, Mirror, Settings.
    std::vector<QAbstractButton*> headerButtons() const;
    TabIcon* tabIcon(NotchTab tab) const;
    InsightsBar* insightsBar() const { return m_insights; }
    QWidget* header() const { return m_header; }
    // The toast, in a line of its own under the page; hidden while there is none.
    ToastView* toast() const { return m_toast; }

    // Selects the tab as a click on its header button does.
    void choose(NotchTab tab);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildHeader();
    void layoutHeader();
    void rebuildPage();
    void applyEnvironment();
    void updateSelection();
    void relayout();

    const TabDescriptor* row(NotchTab tab) const;

    NotchViewModel& m_vm;
    ViewContext m_context;
    const std::vector<TabDescriptor>& m_tabs;
    QWidget* m_header = nullptr;
    std::vector<std::pair<NotchTab, TabIcon*>> m_icons;
    std::vector<QAbstractButton*> m_buttons; // left to right
    InsightsBar* m_insights = nullptr;
    // The header's two groups, left to right, each item with the gap after it.
    std::vector<std::pair<QWidget*, qreal>> m_leading;
    std::vector<std::pair<QWidget*, qreal>> m_trailing;
    QWidget* m_pageHost = nullptr;
    QPointer<QWidget> m_page;
    NotchTab m_pageTab = NotchTab::home;
    ToastView* m_toast = nullptr;
};

// The toast: one line of secondary text on a capsule of the panel's lower
// colour, at the bottom of the panel under the page, which gives up the room
// for it while it shows. It fades in and out and takes no clicks.
class ToastView : public QWidget {
    Q_OBJECT

public:
    explicit ToastView(QWidget* parent);

    QString text() const { return m_text; }
    // Fades the text in, or out when there is none.
    void setToast(const std::optional<QString>& text);
    // The room it takes under the page: its line and the 4 points above it.
    qreal lineHeight() const;
    // Its place: the line's text centred across `width`, its baseline box ending at `bottom`.
    void place(qreal left, qreal width, qreal bottom);

Q_SIGNALS:
    // It has faded out and is hidden.
    void gone();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font() const;

    QString m_text;
    qreal m_opacity = 0;
    QVariantAnimation m_animation;
};

// The capsule name shown below the header while one of its buttons is
// hovered: the title in white, then the shortcut in dimmer white, 10 points,
// on black at 0.88. It is a window of its own, like a tool tip, so neither the
// panel's edges nor its shape cut it: centred under the button and kept on the
// screen, below the header, or above it where the screen ends below.
class HoverName : public QWidget {
    Q_OBJECT

public:
    HoverName(const QString& title, const QString& shortcut, QWidget* parent);

    // Shows or hides the name for `anchor` (a button of the header), fading
    // and sliding into place.
    void appear(bool visible, const QWidget* anchor);

    QSize sizeHint() const override;
    QString title() const { return m_title; }
    QString shortcut() const { return m_shortcut; }
    // The capsule's fill, and the shortcut's colour, which keeps 4.5:1 on the
    // capsule over whatever lies below it, a white page too.
    static QColor capsuleColor();
    static QColor shortcutColor();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QString m_title;
    QString m_shortcut;
    QPointer<const QWidget> m_anchor;
    qreal m_progress = 0;
    QVariantAnimation m_animation;
};

// The header's bar of today's figures (done, focus time, streak); it opens
// Insights. Its backing has corners of 7 points, like the icons'.
class InsightsBar : public Button {
    Q_OBJECT

public:
    InsightsBar(std::function<TodayStats()> stats, HoverName* name, QWidget* parent);

    void setHighlighted(bool highlighted);
    // The three texts as drawn now.
    QStringList texts() const;
    // The colour of the streak figure now.
    QColor streakColor() const;

    QSize sizeHint() const override;
    qreal cornerRadius() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Item {
        QString icon;
        QString text;
    };
    std::vector<Item> items() const;

    std::function<TodayStats()> m_stats;
    HoverName* m_name;
    bool m_highlighted = false;
    qreal m_hover = 0;
    QVariantAnimation m_hoverAnimation;
};

} // namespace halvex
