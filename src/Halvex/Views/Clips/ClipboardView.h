#pragma once

#include "HalvexCore/Clips/ClipboardRules.h"
#include "HalvexCore/Foundation/Clock.h"

#include "Halvex/Views/Clips/ClipsWidgets.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"

#include <QFont>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

namespace halvex {

class ClipboardHistory;
class NotchViewModel;

// One entry of the history: its text (two lines at most) above its source and
// age; a click copies it back, the remove button drops it.
class ClipboardRow : public QWidget {
    Q_OBJECT

public:
    ClipboardRow(const ClipboardItem& item, Date now, std::function<void()> onCopy, std::function<void()> onDelete,
        QWidget* parent = nullptr);

    const ClipboardItem& item() const { return m_item; }
    // The entry's text without the white space around it, all of it.
    QString shownText() const;
    // The lines the row shows at its width: the first two, the last elided
    // when more follows.
    QStringList shownLines() const;
    // How many characters the row has laid out since it was made.
    qsizetype laidOutCharacters() const { return m_laidOut; }
    QString detailText() const;
    bool isHovering() const { return m_hovering; }
    void click() { m_onCopy(); }
    void remove() { m_onDelete(); }

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    static constexpr int rowLines = 2;
    static double textWidth(int width);
    const QStringList& linesFor(int width) const;
    QRectF removeRect() const;

    ClipboardItem m_item;
    Date m_now;
    std::function<void()> m_onCopy;
    std::function<void()> m_onDelete;
    bool m_hovering = false;
    // Lines laid out per row width, for the font they were laid out in.
    mutable std::map<int, QStringList> m_lines;
    mutable QFont m_linesFont;
    mutable qsizetype m_laidOut = 0;
};

// The clipboard section of the Clips tab: while the history is off, what it
// does and a button to turn it on; while on, a search field and the entries.
class ClipboardView : public QWidget {
    Q_OBJECT

public:
    ClipboardView(
        ClipboardHistory& history, NotchViewModel& vm, const Clock& clock = Clock::system(), QWidget* parent = nullptr);

    // The notch toast after an entry was copied back (here and on Home).
    static QString copiedToast();

    bool showsTurnOn() const { return m_turnOn != nullptr; }
    PillButton* turnOnButton() const { return m_turnOn; }
    QLineEdit* searchField() const { return m_search; }
    PillButton* clearButton() const { return m_clear; }
    std::vector<ClipboardRow*> rows() const;
    // The text shown where there are no rows; empty while rows show.
    QString emptyText() const;
    QString query() const { return m_query; }

private:
    void rebuild();
    void rebuildList();

    ClipboardHistory& m_history;
    NotchViewModel& m_vm;
    const Clock& m_clock;
    QString m_query;
    QPointer<QWidget> m_content;
    QPointer<PillButton> m_turnOn;
    QPointer<QLineEdit> m_search;
    QPointer<PillButton> m_clear;
    QPointer<QWidget> m_listArea;
    QPointer<SymbolMessage> m_empty;
    std::vector<QPointer<ClipboardRow>> m_rows;
};

} // namespace halvex
