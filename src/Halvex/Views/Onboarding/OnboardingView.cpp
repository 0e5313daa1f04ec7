/*
 * Runs a fixed-size pager that shows one onboarding page at a time above a footer with dots and
 * two buttons. Both buttons and the constructor move through go(), which replaces the page widget
 * and then sets Back and the primary button to suit the new page. The current page is kept in
 * m_page alone; the dots hold a pointer to the pager and read it from there whenever they paint.
 * The window's own painting lays down the background and, on the welcome page, the glow that
 * spills over that page's edges.
 */
#include "Halvex/Views/Onboarding/OnboardingView.h"

#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/FocusRing.h"
#include "Halvex/Views/Controls/Look.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace halvex {

// One capsule per page, 7 apart: the current one 20 x 7 in the accent, the
// others 7 x 7 in white at 20 %.
class OnboardingView::Dots : public QWidget {
public:
    explicit Dots(OnboardingView* pager) : QWidget(pager), m_pager(pager)
    {
        // One wide dot, three small ones and three gaps: 20 + 21 + 21 = 62.
        setFixedSize(20 + (pageCount - 1) * 7 + (pageCount - 1) * 7, 7);
    }

    // Worked out afresh from the pager's page on each call, so painting and dotRects() agree. On
    // the second page the dots start at 0, 14, 41 and 55, and the last one ends at 62, the
    // widget's full width.
    std::vector<QRectF> rects() const
    {
        std::vector<QRectF> out;
        qreal x = 0;
        for (int i = 0; i < pageCount; ++i) {
            const qreal w = i == static_cast<int>(m_pager->page()) ? 20 : 7;
            out.emplace_back(x, 0, w, 7);
            x += w + 7;
        }
        return out;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const auto all = rects();
        for (int i = 0; i < pageCount; ++i) {
            p.setBrush(i == static_cast<int>(m_pager->page()) ? Brand::accent() : Brand::text(0.2));
            p.drawRoundedRect(all[static_cast<size_t>(i)], 3.5, 3.5);
        }
    }

private:
    OnboardingView* m_pager;
};

OnboardingView::OnboardingView(
    OnboardingPage page, std::function<void()> onFinish, OnboardingSources sources, QWidget* parent)
    : QWidget(parent), m_page(page), m_onFinish(std::move(onFinish)), m_sources(std::move(sources))
{
    setFixedSize(760, 520);
    setFocusPolicy(Qt::StrongFocus);
    QPalette pal = palette();
    // Child widgets without a palette of their own inherit this text colour.
    pal.setColor(QPalette::WindowText, Brand::text());
    setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pageArea = new QWidget(this);
    auto* pageLayout = new QVBoxLayout(m_pageArea);
    pageLayout->setContentsMargins(48, 36, 48, 0);
    layout->addWidget(m_pageArea, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(28, 20, 28, 20);
    // Both ends are 170 wide, so the dots stay centred whether Back shows or not.
    auto* leading = new QWidget(this);
    leading->setFixedWidth(170);
    auto* leadingLayout = new QHBoxLayout(leading);
    leadingLayout->setContentsMargins(0, 0, 0, 0);
    m_back = new GhostButton(QStringLiteral("Back"), leading);
    // Back is hidden on the first page, so the number taken down by one stays at 0 or above.
    connect(m_back, &QAbstractButton::clicked, this,
        [this] { go(static_cast<OnboardingPage>(static_cast<int>(m_page) - 1)); });
    leadingLayout->addWidget(m_back);
    leadingLayout->addStretch(1);
    footer->addWidget(leading);
    footer->addStretch(1);
    m_dots = new Dots(this);
    footer->addWidget(m_dots, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    auto* trailing = new QWidget(this);
    trailing->setFixedWidth(170);
    auto* trailingLayout = new QHBoxLayout(trailing);
    trailingLayout->setContentsMargins(0, 0, 0, 0);
    trailingLayout->addStretch(1);
    // The caption stays empty here because go() sets it for each page.
    m_primary = new PrimaryButton(QString(), false, trailing);
    connect(m_primary, &QAbstractButton::clicked, this, [this] { primary(); });
    trailingLayout->addWidget(m_primary);
    footer->addWidget(trailing);
    layout->addLayout(footer);

    new FocusRing(this);
    // Has to come last: go() uses the page area's layout, both buttons and the sources, which must
    // exist by then.
    go(page);
}

std::vector<QRectF> OnboardingView::dotRects() const
{
    return m_dots->rects();
}

// Pages are not kept, so whatever a page widget held is gone once the user leaves it. The number
// must be one of the four enumerators, since the switch has no other branch to build a page.
void OnboardingView::go(OnboardingPage page)
{
    m_page = page;
    if (m_pageView) {
        // Hidden at once so that it takes no room in the layout beside its successor; the deletion
        // itself waits for the event loop.
        m_pageView->hide();
        m_pageView->deleteLater();
    }
    switch (page) {
    case OnboardingPage::welcome:
        m_pageView = new WelcomePage(m_sources.scheduler, m_pageArea);
        break;
    case OnboardingPage::features:
        m_pageView = new FeaturesPage(m_pageArea);
        break;
    case OnboardingPage::permissions:
        m_pageView = new PermissionsPage(m_sources, m_pageArea);
        break;
    case OnboardingPage::done:
        // An empty function counts as no tray. The question is asked when this page is built, so
        // the tips match the tray at that moment.
        m_pageView = new DonePage(m_sources.trayAvailable && m_sources.trayAvailable(), m_pageArea);
        break;
    }
    m_pageArea->layout()->addWidget(m_pageView);
    m_pageView->show();

    m_back->setVisible(page != OnboardingPage::welcome && page != OnboardingPage::done);
    m_primary->setText(page == OnboardingPage::done ? QStringLiteral("Start using Orvane")
            : page == OnboardingPage::welcome       ? QStringLiteral("Get started")
                                                    : QStringLiteral("Next"));
    m_primary->updateGeometry();
    // The welcome page's glow reaches past the page into the pager's margins:
    // the whole window is painted again, so nothing of the last page stays.
    update();
}

// The last page returns before the step forward, so the number never passes 3. Nothing of this
// object is touched after the finish action has run.
void OnboardingView::primary()
{
    if (m_page == OnboardingPage::done) {
        if (m_onFinish)
            m_onFinish();
        return;
    }
    go(static_cast<OnboardingPage>(static_cast<int>(m_page) + 1));
}

// The parent paints before its children, so the glow lies behind the page and the footer. The cast
// gives null for the other pages, which leaves just the background.
void OnboardingView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Brand::background(height()));
    if (const auto* welcome = qobject_cast<const WelcomePage*>(m_pageView))
        welcome->paintGlow(p, welcome->mapTo(this, QPointF(0, 0)));
}

void OnboardingView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Goes through the button's clicked signal, so the keyboard and the mouse end in the same
        // primary().
        m_primary->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace halvex
