/*
 * Mirrors the focus timer and passes button clicks on to it. The buttons call the timer and leave
 * the card untouched; the timer's changed signal then runs refresh(), which rewrites the readout
 * and picks the buttons for the new state. The card therefore keeps no timer state that could
 * drift from the service.
 */
#include "Halvex/Views/Home/HomeFocusCard.h"

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/Focus/FocusTimer.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/ScaledText.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace halvex {

HomeFocusCard::HomeFocusCard(const ViewContext& context, QWidget* parent)
    : HomeCard(
        QStringLiteral("Focus"), QStringLiteral("timer"), [&vm = context.vm] { vm.setTab(NotchTab::focus); }, parent),
      m_context(context)
{
    FocusTimer& focus = context.services.focus();
    QVBoxLayout* layout = contentLayout();
    layout->setSpacing(6);
    m_readout = new ScaledText(QString(), 26, QFont::Light, TextTone::primary, content());
    m_readout->setDesign(FontDesign::rounded);
    layout->addWidget(m_readout);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    // Creates a button and appends it to the row, so the order of the calls below is the order
    // from left to right.
    const auto button = [&](const QString& text, const QString& symbol, const QString& help) {
        auto* made = new PillButton(text, symbol, content());
        made->setToolTip(help);
        buttons->addWidget(made);
        return made;
    };
    m_start = button(QStringLiteral("Start"), QStringLiteral("play.fill"), QString());
    m_pause = button(QString(), QStringLiteral("pause.fill"), QStringLiteral("Pause"));
    m_resume = button(QString(), QStringLiteral("play.fill"), QStringLiteral("Resume"));
    m_stop = button(QString(), QStringLiteral("stop.fill"), QStringLiteral("Stop"));
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    // The handlers hold a reference to the timer, which has to stay alive as long as the card can
    // be clicked. With the card as context object, the connections end when it is destroyed.
    connect(m_start, &QAbstractButton::clicked, this, [&focus] { focus.start(); });
    connect(m_pause, &QAbstractButton::clicked, this, [&focus] { focus.pause(); });
    connect(m_resume, &QAbstractButton::clicked, this, [&focus] { focus.resume(); });
    connect(m_stop, &QAbstractButton::clicked, this, [&focus] { focus.stop(); });

    connect(&focus, &FocusTimer::changed, this, [this] { refresh(); });
    // Must follow the creation of the four buttons, as applyFonts() dereferences them without a
    // check. The same goes for refresh().
    applyFonts();
    refresh();
}

void HomeFocusCard::applyFonts()
{
    for (PillButton* button : { m_start, m_pause, m_resume, m_stop })
        button->setFont(scaledFont(this, 11));
}

bool HomeFocusCard::event(QEvent* event)
{
    // A font set on a button does not follow the text scale by itself, so it is computed again
    // here.
    if (event->type() == ViewEnvironment::changedEvent())
        applyFonts();
    return HomeCard::event(event);
}

void HomeFocusCard::refresh()
{
    const FocusTimer& focus = m_context.services.focus();
    // Read once, so that the tone and the four visibilities below agree on one state.
    const FocusTimer::State state = focus.state();
    m_readout->setText(FocusTimer::format(focus.displaySeconds()));
    // Idle: plain black or white; during a session: the accent.
    m_readout->setTone(state == FocusTimer::State::idle ? TextTone::primary : TextTone::accent);
    // Start, Pause and Resume exclude one another, and hidden widgets take no room in the layout.
    // The one that fits the state thus stands first, with Stop directly after it during a session.
    m_start->setVisible(state == FocusTimer::State::idle);
    m_pause->setVisible(state == FocusTimer::State::running);
    m_resume->setVisible(state == FocusTimer::State::paused);
    m_stop->setVisible(state != FocusTimer::State::idle);
}

} // namespace halvex
