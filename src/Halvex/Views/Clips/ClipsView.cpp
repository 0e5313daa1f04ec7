/*
 * Shows the Clips tab: a switch that stores the chosen section and, below it, a newly made view
 * for that section. The screenshots view wears one of three faces, picked from the service's
 * state, and keeps its tiles in the order of the service's list. Control runs in a loop through
 * the service: a tile's menu asks it to copy or trash a clip, and a trashed tile leaves only when
 * the service signals the removal. Whatever changes the list or the width ends in layoutTiles,
 * which alone places the tiles.
 */
#include "Halvex/Views/Clips/ClipsView.h"

#include "Halvex/Platform/Desktop/FileManager.h"
#include "Halvex/Platform/Desktop/UrlOpener.h"
#include "Halvex/Platform/Files/Thumbnails.h"
#include "Halvex/Services/Clips/ClipsService.h"
#include "Halvex/Views/Clips/ClipboardView.h"
#include "Halvex/Views/Clips/ClipsWidgets.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/ScrollIndicator.h"
#include "Halvex/Views/Controls/SegmentedControl.h"
#include "Halvex/Views/Controls/StyledMenu.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ViewEnvironment.h"

#include "HalvexCore/Foundation/Preferences.h"

#include <QApplication>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace halvex {

namespace {

const QString sectionKey = QStringLiteral("clipsSection");
const QString screenshotsValue = QStringLiteral("screenshots");
const QString clipboardValue = QStringLiteral("clipboard");
constexpr int gridSpacing = 10;

// A drag offers the file itself; the receiver gets the screenshot or recording.
QMimeData* fileDragData(const Clip& clip)
{
    auto* mime = new QMimeData;
    mime->setUrls({ clip.url });
    return mime;
}

} // namespace

ClipThumb::ClipThumb(const Clip& clip, const ClipsViewContext& context, QWidget* parent)
    : QWidget(parent), m_clip(clip), m_context(context)
{
    setFixedSize(tileSize);
    setAttribute(Qt::WA_Hover);
    setToolTip(clip.url.fileName() + QStringLiteral("\nDrag to use \u00b7 double-click to open"));
    // Asks for 224 by 144, twice the tile's 112 by 72, which leaves pixels to spare on dense
    // screens. A null result keeps m_image null, and the tile goes on painting its plain fill.
    m_context.thumbnails.load(m_clip.url, QSize(224, 144), this, [this](const QImage& image) {
        if (!image.isNull()) {
            m_image = image;
            update();
        }
    });
}

void ClipThumb::open()
{
    m_context.urls.open(m_clip.url);
}

void ClipThumb::reveal()
{
    m_context.files.reveal(m_clip.url.toLocalFile().toStdString());
}

void ClipThumb::copy()
{
    m_context.clips.copyReference(m_clip);
}

void ClipThumb::moveToTrash()
{
    m_context.clips.trash(m_clip); // the rescan that follows takes this tile away
}

QMenu* ClipThumb::makeMenu(QWidget* parent)
{
    auto* menu = new StyledMenu(this, parent);
    // The menu's parent is up to the caller, so the menu can outlive the tile; its actions then do
    // nothing.
    QPointer<ClipThumb> self(this);
    menu->addAction(QStringLiteral("Open"), [self] {
        if (self)
            self->open();
    });
    menu->addAction(QStringLiteral("Show in Files"), [self] {
        if (self)
            self->reveal();
    });
    menu->addAction(QStringLiteral("Copy"), [self] {
        if (self)
            self->copy();
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Move to Trash"), [self] {
        if (self)
            self->moveToTrash();
    });
    return menu;
}

void ClipThumb::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = ViewEnvironment::theme(this);
    // The 1 wide outline is centred on its path, so half a unit of inset keeps all of it inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    painter.save();
    painter.setClipPath(shape);
    if (m_image.isNull())
        painter.fillRect(box, foregroundColor(theme, 0.08));
    else
        paintFilled(painter, m_image, box);
    if (ClipsService::isRecording(m_clip))
        Icons::paint(painter, QStringLiteral("play.circle.fill"), box,
            Icons::sideForFontSize(17 * ViewEnvironment::textScale(this)), OverPicture::mark(0.9));
    // Ends the clip before the outline is drawn, as the clip would cut off the outer half of the
    // stroke.
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(foregroundColor(theme, m_hovering ? 0.5 : 0.12), 1));
    painter.drawPath(shape);
}

void ClipThumb::enterEvent(QEnterEvent*)
{
    m_hovering = true;
    update();
}

void ClipThumb::leaveEvent(QEvent*)
{
    m_hovering = false;
    update();
}

void ClipThumb::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->position().toPoint();
}

void ClipThumb::mouseMoveEvent(QMouseEvent* event)
{
    // Manhattan length adds both directions: with a start distance of 10, a move of 6 across and 3
    // down is still part of a click, while 6 and 4 starts the drag.
    if (!(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Qt disposes of the drag object when it is finished, and the drag owns its mime data, so
    // neither is deleted here.
    auto* drag = new QDrag(this);
    drag->setMimeData(fileDragData(m_clip));
    if (!m_image.isNull())
        drag->setPixmap(QPixmap::fromImage(m_image.scaled(tileSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    drag->exec(Qt::CopyAction);
}

void ClipThumb::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        open();
}

void ClipThumb::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeMenu(this);
    // popup() returns while the menu is still open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

ScreenshotsView::ScreenshotsView(const ClipsViewContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_context.clips, &ClipsService::enabledChanged, this, &ScreenshotsView::rebuild);
    // These two slots only edit m_tiles and place nothing, so clipsChanged has to come after them
    // for the grid to be laid out.
    connect(&m_context.clips, &ClipsService::clipInserted, this, &ScreenshotsView::insertTile);
    connect(&m_context.clips, &ClipsService::clipRemoved, this, &ScreenshotsView::removeTile);
    connect(&m_context.clips, &ClipsService::clipsChanged, this, &ScreenshotsView::listChanged);
    rebuild();
}

std::vector<ClipThumb*> ScreenshotsView::tiles() const
{
    std::vector<ClipThumb*> out;
    for (const auto& tile : m_tiles)
        if (tile)
            out.push_back(tile);
    return out;
}

QString ScreenshotsView::watchesText() const
{
    const QString folder = m_context.clips.directory();
    if (!m_context.clips.folderExists())
        return QStringLiteral("Watches %1, which does not exist yet").arg(folder);
    return QStringLiteral("Watches ") + folder;
}

// Counts how many tiles fit with a gap between neighbours. The gap added to the width makes up for
// the last tile, which needs none after it: 356 gives 366 / 122 = 3 columns, 355 gives 2. A view
// narrower than one tile still gets one column, so callers can divide by the result.
int ScreenshotsView::columns() const
{
    // The grid scrolls without bars or a frame, so it is as wide as this view.
    return std::max(1, (width() + gridSpacing) / (ClipThumb::tileSize.width() + gridSpacing));
}

// Being switched off comes before being empty, so clips still listed by a disabled service do not
// bring up the grid.
ScreenshotsView::Face ScreenshotsView::wantedFace() const
{
    const ClipsService& clips = m_context.clips;
    return !clips.enabled() ? Face::turnOn : clips.clips().empty() ? Face::empty : Face::grid;
}

// The index counts in the service's list as it stands during the signal. The clip is read there
// and its tile goes in at the same place, which keeps m_tiles parallel to the list.
void ScreenshotsView::insertTile(int index)
{
    // Only the grid has tiles; another face changes at listChanged().
    if (m_face != Face::grid || !m_grid)
        return;
    auto* tile = new ClipThumb(m_context.clips.clips()[std::size_t(index)], m_context, m_grid);
    m_tiles.insert(m_tiles.begin() + index, tile);
    // A child added to a parent that is already visible stays hidden until it is shown.
    tile->show();
}

void ScreenshotsView::removeTile(int index)
{
    // The cast turns a negative index into a huge one, so this single test rejects both ends of
    // the range.
    if (m_face != Face::grid || std::size_t(index) >= m_tiles.size())
        return;
    // Later: the tile may be the one whose menu asked for the rescan.
    if (ClipThumb* tile = m_tiles[std::size_t(index)]) {
        tile->hide();
        tile->deleteLater();
    }
    m_tiles.erase(m_tiles.begin() + index);
}

void ScreenshotsView::listChanged()
{
    if (wantedFace() != m_face)
        rebuild();
    else
        layoutTiles();
}

// Replaces the whole content with the wanted face. Pointers that belong to other faces stay null,
// which is how layoutTiles and insertTile know there is no grid.
void ScreenshotsView::rebuild()
{
    ClipsService& clips = m_context.clips;
    const Face face = wantedFace();
    if (m_content) {
        m_content->hide();
        // Deleted later because a click on the turn-on button, itself inside this content, can
        // lead here through enabledChanged. Hidden until then, it takes no room in the layout.
        m_content->deleteLater();
    }
    // The old widgets still live at this point, so the QPointers would not be null yet; clearing
    // them keeps layoutTiles away from tiles about to be deleted.
    m_tiles.clear();
    m_turnOn = nullptr;
    m_scroll = nullptr;
    m_grid = nullptr;
    m_face = face;

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    switch (face) {
    case Face::turnOn: {
        column->addStretch();
        auto* message = new SymbolMessage(QStringLiteral("camera.viewfinder"), 26,
            { { QStringLiteral("Screenshots and screen recordings show up here,\nready to drag into any app."),
                12.5 } },
            10, content);
        column->addWidget(message, 0, Qt::AlignHCenter);
        column->addSpacing(10);
        m_turnOn = new PillButton(QStringLiteral("Show my screenshots"), content);
        m_turnOn->setFont(scaledFont(this, 12));
        connect(m_turnOn, &QAbstractButton::clicked, this, [this] {
            // setEnabled may rebuild the view and give up the button, so the handler works only
            // with the service and the preferences.
            ClipsService& service = m_context.clips;
            service.setEnabled(true);
            m_context.preferences.setBool(QStringLiteral("clipsEnabled"), true);
            service.startWatching();
        });
        column->addWidget(m_turnOn, 0, Qt::AlignHCenter);
        column->addSpacing(10);
        auto* watches = new SymbolMessage(QString(), 0, { { watchesText(), 10, true } }, 0, content);
        column->addWidget(watches, 0, Qt::AlignHCenter);
        column->addStretch();
        break;
    }
    case Face::empty: {
        auto* message = new SymbolMessage(QStringLiteral("camera.viewfinder"), 17,
            { { QStringLiteral("No recent screenshots. Press Print Screen to take one."), 13 } }, 6, content);
        column->addWidget(message);
        break;
    }
    case Face::grid: {
        m_scroll = new QScrollArea(content);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        new ScrollIndicator(m_scroll);
        // The scroll area must not size the grid, since layoutTiles sets its width and height.
        m_scroll->setWidgetResizable(false);
        m_scroll->viewport()->setAutoFillBackground(false);
        // Made without a parent because setWidget below takes ownership of it.
        m_grid = new QWidget;
        m_grid->setAutoFillBackground(false);
        for (const Clip& clip : clips.clips())
            m_tiles.emplace_back(new ClipThumb(clip, m_context, m_grid));
        m_scroll->setWidget(m_grid);
        column->addWidget(m_scroll);
        break;
    }
    }
    layout()->addWidget(content);
    m_content = content;
    content->show();
    layoutTiles();
}

void ScreenshotsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutTiles();
}

// Spreads the columns over the full width and centres each tile in its cell. At width 400 there
// are 3 columns with cells of 380 / 3 = 126.67, so the tiles start at 7, 144 and 280. Seven tiles
// round up to 3 rows, and the grid is 3 * 82 - 10 = 236 high, as no gap follows the last row.
void ScreenshotsView::layoutTiles()
{
    if (!m_grid || !m_scroll)
        return;
    // At least one tile wide, so that a cell is never narrower than its tile and no tile starts
    // left of the grid.
    const int width = std::max(this->width(), ClipThumb::tileSize.width());
    const int cols = columns();
    const double cell = double(width - (cols - 1) * gridSpacing) / cols;
    const int rows = int((m_tiles.size() + std::size_t(cols) - 1) / std::size_t(cols));
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        if (!m_tiles[i])
            continue;
        const int col = int(i % std::size_t(cols));
        const int row = int(i / std::size_t(cols));
        const double left = col * (cell + gridSpacing) + (cell - ClipThumb::tileSize.width()) / 2;
        m_tiles[i]->move(int(left), row * (ClipThumb::tileSize.height() + gridSpacing));
    }
    // Without tiles the sum would be -10, hence the lower bound of 0.
    m_grid->resize(width, std::max(0, rows * (ClipThumb::tileSize.height() + gridSpacing) - gridSpacing));
}

ClipsView::ClipsView(const ClipsViewContext& context, NotchViewModel& vm, QWidget* parent)
    : QWidget(parent), m_context(context), m_vm(vm)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The segments in the order of their stored values.
    m_switch = new SegmentedControl({ { QStringLiteral("Screenshots"), QStringLiteral("camera.viewfinder") },
                                        { QStringLiteral("Clipboard"), QStringLiteral("doc.on.clipboard") } },
        260, SegmentedControl::Size::regular, this);
    // Selected before chosen is connected, so restoring the stored section cannot run the handler
    // below.
    m_switch->setSelected(section() == clipboardValue ? 1 : 0);
    layout->addWidget(m_switch, 0, Qt::AlignHCenter);
    connect(m_switch, &SegmentedControl::chosen, this, [this](int index) {
        m_context.preferences.setString(sectionKey, index == 1 ? clipboardValue : screenshotsValue);
        showSection();
    });
    showSection();
}

QString ClipsView::section() const
{
    return m_context.preferences.stringValue(sectionKey, screenshotsValue) == clipboardValue ? clipboardValue
                                                                                             : screenshotsValue;
}

void ClipsView::showSection()
{
    // Deletes at once, which works because the calls come from the constructor and the switch, not
    // from inside either view. The QPointers turn null with it, so the test for the shown view
    // below sees only the new one; on the first call both are null and delete does nothing.
    delete m_screenshots;
    delete m_clipboard;
    if (section() == clipboardValue)
        m_clipboard = new ClipboardView(m_context.clipboard, m_vm, m_context.clock, this);
    else
        m_screenshots = new ScreenshotsView(m_context, this);
    QWidget* shown = m_clipboard ? static_cast<QWidget*>(m_clipboard) : m_screenshots;
    layout()->addWidget(shown);
    shown->show();
}

} // namespace halvex
