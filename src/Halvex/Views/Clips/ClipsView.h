#pragma once

#include "Halvex/Services/Clip.h"
#include "Halvex/Views/Clips/ClipsViewContext.h"

#include "Halvex/Views/Clips/ClipboardView.h"
#include "Halvex/Views/Clips/ClipsWidgets.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"

#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <vector>

class QMenu;

namespace halvex {

class SegmentedControl;

class NotchViewModel;

// One screenshot or recording in the grid: its thumbnail, dragged out as the
// file, opened by a double-click, and a context menu to open, show in the file
// manager, copy or trash it.
class ClipThumb : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize tileSize{ 112, 72 };

    ClipThumb(const Clip& clip, const ClipsViewContext& context, QWidget* parent = nullptr);

    const Clip& clip() const { return m_clip; }
    const QImage& image() const { return m_image; }
    bool isHovering() const { return m_hovering; }

    void open();
    void reveal();
    // The file reference alone (no picture), for pasting the file.
    void copy();
    void moveToTrash();
    // The context menu as it shows (Open, Show in Files, Copy, Move to Trash).
    QMenu* makeMenu(QWidget* parent);

    QSize sizeHint() const override { return tileSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    Clip m_clip;
    ClipsViewContext m_context;
    QImage m_image;
    bool m_hovering = false;
    QPoint m_pressAt;
};

// The recent screenshots: a turn-on prompt until the user enables the watch,
// then a message while there are none, else a grid of tiles, newest first.
// The grid follows the service's list change by change: a clip that joins it
// gets a new tile, one that leaves takes its tile along, and the other tiles
// stay as they are (with their thumbnails); only a change of face builds the
// view anew.
class ScreenshotsView : public QWidget {
    Q_OBJECT

public:
    enum class Face { turnOn, empty, grid };

    ScreenshotsView(const ClipsViewContext& context, QWidget* parent = nullptr);

    Face face() const { return m_face; }
    std::vector<ClipThumb*> tiles() const;
    PillButton* turnOnButton() const { return m_turnOn; }
    QString watchesText() const;
    // Columns of the grid at the current width (at least 112 points each).
    int columns() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Face wantedFace() const;
    void rebuild();
    void insertTile(int index);
    void removeTile(int index);
    void listChanged();
    void layoutTiles();

    ClipsViewContext m_context;
    Face m_face = Face::turnOn;
    QPointer<QWidget> m_content;
    QPointer<PillButton> m_turnOn;
    QPointer<QScrollArea> m_scroll;
    QPointer<QWidget> m_grid;
    std::vector<QPointer<ClipThumb>> m_tiles;
};

// The Clips tab: a switch between the screenshots and the clipboard history,
// remembered under "clipsSection" ("screenshots" unless it reads "clipboard").
class ClipsView : public QWidget {
    Q_OBJECT

public:
    ClipsView(const ClipsViewContext& context, NotchViewModel& vm, QWidget* parent = nullptr);

    QString section() const;
    SegmentedControl* sectionSwitch() const { return m_switch; }
    ScreenshotsView* screenshots() const { return m_screenshots; }
    ClipboardView* clipboard() const { return m_clipboard; }

private:
    void showSection();

    ClipsViewContext m_context;
    NotchViewModel& m_vm;
    SegmentedControl* m_switch = nullptr;
    QPointer<ScreenshotsView> m_screenshots;
    QPointer<ClipboardView> m_clipboard;
};

} // namespace halvex
