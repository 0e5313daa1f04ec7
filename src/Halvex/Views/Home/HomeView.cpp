#include "Halvex/Views/Home/HomeView.h"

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
    layout->addLayout(left, 1);
}

} // namespace halvex
