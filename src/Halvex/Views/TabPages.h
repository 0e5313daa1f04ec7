#pragma once

#include "Halvex/Notch/NotchViewModel.h"

#include <QWidget>

#include <functional>
#include <map>

namespace halvex {

// What each tab of the expanded panel shows. A page's view is built anew every
// time its tab is chosen, so its view state starts afresh on each visit; what
// must survive lives in the services. A tab without a page shows an empty one.
struct TabPage {
    // Builds the tab's view as a child of `parent`.
    std::function<QWidget*(NotchViewModel& vm, QWidget* parent)> build;
    // Runs after the tab was chosen in the header (a click or its shortcut), to
    // refresh the tab's service; also when it was already selected.
    std::function<void()> chosen;
};

class TabPages {
public:
    void set(NotchTab tab, TabPage page) { m_pages[tab] = std::move(page); }
    const TabPage* page(NotchTab tab) const
    {
        const auto it = m_pages.find(tab);
        return it == m_pages.end() ? nullptr : &it->second;
    }

private:
    std::map<NotchTab, TabPage> m_pages;
};

} // namespace halvex
