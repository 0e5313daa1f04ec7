#pragma once

#include "Halvex/Views/Home/HomeCard.h"
#include "Halvex/Views/ViewContext.h"

namespace halvex {

class PillButton;
class ScaledText;

// The Home dashboard's Focus card: the focus timer's readout (in the accent
// during a session) and its buttons: Start while idle; pause and stop while
// running; resume and stop while paused. It never changes the timer's mode,
// length or label. Follows the timer's every change and tick.
class HomeFocusCard : public HomeCard {
    Q_OBJECT

public:
    HomeFocusCard(const ViewContext& context, QWidget* parent = nullptr);

    ScaledText* readout() const { return m_readout; }
    PillButton* startButton() const { return m_start; }
    PillButton* pauseButton() const { return m_pause; }
    PillButton* resumeButton() const { return m_resume; }
    PillButton* stopButton() const { return m_stop; }

protected:
    bool event(QEvent* event) override;

private:
    void refresh();
    void applyFonts();

    ViewContext m_context;
    ScaledText* m_readout = nullptr;
    PillButton* m_start = nullptr;
    PillButton* m_pause = nullptr;
    PillButton* m_resume = nullptr;
    PillButton* m_stop = nullptr;
};

} // namespace halvex
