#pragma once

#include "Halvex/Views/Onboarding/OnboardingPages.h"

#include <QWidget>

#include <functional>

class QStackedLayout;

namespace halvex {

class GhostButton;
class PrimaryButton;

// The onboarding's pages, in order.
enum class OnboardingPage { welcome = 0, features = 1, permissions = 2, done = 3 };

// The onboarding pager, 760 x 520: one page at a time above a footer with
// Back, the page dots and the primary button ("Get started", "Next", or
// "Start using Orvane", which runs the finish action). Return presses the
// primary button. Every visit to a page builds it anew.
class OnboardingView : public QWidget {
    Q_OBJECT

public:
    static constexpr int pageCount = 4;

    OnboardingView(
        OnboardingPage page, std::function<void()> onFinish, OnboardingSources sources, QWidget* parent = nullptr);

    OnboardingPage page() const { return m_page; }
    QWidget* pageView() const { return m_pageView; }
    GhostButton* backButton() const { return m_back; }
    PrimaryButton* primaryButton() const { return m_primary; }
    // The dots' rectangles, in page order (the current one is the wide one).
    std::vector<QRectF> dotRects() const;

    QSize sizeHint() const override { return { 760, 520 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void go(OnboardingPage page);
    void primary();

    class Dots;
    OnboardingPage m_page;
    std::function<void()> m_onFinish;
    OnboardingSources m_sources;
    QWidget* m_pageArea = nullptr;
    QWidget* m_pageView = nullptr;
    GhostButton* m_back = nullptr;
    PrimaryButton* m_primary = nullptr;
    Dots* m_dots = nullptr;
};

} // namespace halvex
