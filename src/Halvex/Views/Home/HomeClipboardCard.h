#pragma once

#include "Halvex/Views/Home/HomeCard.h"
#include "Halvex/Views/ViewContext.h"
#include "HalvexCore/Clips/ClipboardRules.h"

#include <functional>
#include <vector>

namespace halvex {

class PillButton;
class ScaledText;

// One entry of the clipboard history on Home, on one line: its text (line
// breaks as spaces, cut at the end), its age in short numeric form, and a copy
// symbol that shows, with a faint tint of the row, only under the pointer. A
// click anywhere on the row runs `onCopy`.
class HomeClipRow : public QWidget {
    Q_OBJECT

public:
    HomeClipRow(const ClipboardItem& item, const Clock& clock, std::function<void()> onCopy, QWidget* parent = nullptr);

    const ClipboardItem& item() const { return m_item; }
    QString shownText() const;
    // The entry's age now, as "5m ago".
    QString ageText() const;
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    ClipboardItem m_item;
    const Clock& m_clock;
    std::function<void()> m_onCopy;
    bool m_hovering = false;
};

// The Home dashboard's Clipboard card: the three newest entries of the
// clipboard history, a click copying one back (with the clipboard view's
// toast); "Copy some text…" while the history is on and empty; while it is
// off, what it does and "Turn on". Its header opens the Clips tab on its
// clipboard section. Follows the history's every change.
class HomeClipboardCard : public HomeCard {
    Q_OBJECT

public:
    static constexpr std::size_t shownCount = 3;

    HomeClipboardCard(const ViewContext& context, QWidget* parent = nullptr);

    const std::vector<HomeClipRow*>& rows() const { return m_rows; }
    // "Copy some text…", shown while the history is on and empty.
    ScaledText* emptyText() const { return m_empty; }
    // The explanation and "Turn on", shown while the history is off.
    ScaledText* offText() const { return m_offText; }
    PillButton* turnOnButton() const { return m_turnOn; }

protected:
    bool event(QEvent* event) override;

private:
    void refresh();

    ViewContext m_context;
    QWidget* m_list = nullptr;
    std::vector<HomeClipRow*> m_rows;
    ScaledText* m_empty = nullptr;
    QWidget* m_off = nullptr;
    ScaledText* m_offText = nullptr;
    PillButton* m_turnOn = nullptr;
};

} // namespace halvex
