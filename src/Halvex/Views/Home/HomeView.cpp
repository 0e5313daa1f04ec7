/*
 * Places the cards once, in the constructor, and leaves all updating to the cards, which are each
 * given the same context. The right column has a fixed width and the left one takes the rest.
 */
#include "Halvex/Views/Home/HomeView.h"

#include "Halvex/Views/Home/HomeClipboardCard.h"
#include "Halvex/Views/Home/HomeEventsCard.h"
#include "Halvex/Views/Home/HomeFocusCard.h"
#include "Halvex/Views/Home/HomeMusicCard.h"
#include "Halvex/Views/Home/HomeTasksCard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace halvex {

HomeView::HomeView(const ViewContext& context, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* left = new QVBoxLayout;
    left->setSpacing(10);
    m_tasks = new HomeTasksCard(context, this);
    left->addWidget(m_tasks, 1);
    m_clipboard = new HomeClipboardCard(context, this);
    // The same stretch as the card above, so the two share the column's height.
    left->addWidget(m_clipboard, 1);
    layout->addLayout(left, 1);

    m_right = new QWidget(this);
    m_right->setFixedWidth(rightColumnWidth);
    auto* right = new QVBoxLayout(m_right);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(10);
    m_events = new HomeEventsCard(context, m_right);
    right->addWidget(m_events, 1);
    m_bottomRow = new QWidget(m_right);
    m_bottomRow->setFixedHeight(bottomRowHeight);
    auto* bottom = new QHBoxLayout(m_bottomRow);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(10);
    m_focus = new HomeFocusCard(context, m_bottomRow);
    bottom->addWidget(m_focus, 1);
    m_music = new HomeMusicCard(context, m_bottomRow);
    // Of the 340 across, the gap takes 10 and each card gets 165, unless a minimum width asks for
    // more.
    bottom->addWidget(m_music, 1);
    // Added without stretch at its fixed height; the events card above takes what remains.
    right->addWidget(m_bottomRow);
    layout->addWidget(m_right);
}

} // namespace halvex
