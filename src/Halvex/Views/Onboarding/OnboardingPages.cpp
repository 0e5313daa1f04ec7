/*
 * Builds the onboarding pages: a welcome with an animated notch, a grid of features, a list of
 * permissions and a closing page with tips. The welcome page drives its picture from one number,
 * the openness, and the glow is painted by the pager from that same number. The permissions page
 * shows what the preferences, the notification server and the login item report, and reads it
 * again after a request and when the application becomes active. Answers from stores and servers
 * come through callbacks that may outlive the page, so these hold a guarded pointer to it and
 * their own copies of whatever else they need.
 */
#include "Halvex/Views/Onboarding/OnboardingPages.h"

#include "Halvex/Platform/Desktop/LoginItem.h"
#include "Halvex/Platform/Desktop/NotificationServer.h"
#include "Halvex/Services/Calendar/CalendarService.h"
#include "Halvex/Services/Calendar/RemindersSync.h"
#include "Halvex/Services/Theme.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/RoundedBacking.h"
#include "Halvex/Views/Controls/Switch.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/NotchShape.h"
#include "Halvex/Views/ScaledText.h"
#include "Halvex/Views/Settings/SettingsControls.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "HalvexCore/Foundation/Scheduler.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <chrono>

namespace halvex {

namespace {

// A label in a fixed font (the onboarding window has no text size of its
// own). It wraps, in balanced lines: the desktop's face can be much wider
// than the one the pages were laid out with.
QLabel* label(const QString& text, qreal size, QFont::Weight weight, const QColor& color, QWidget* parent,
    FontDesign design = FontDesign::standard)
{
    auto* l = new ScaledText(text, size, weight, TextTone::primary, parent);
    // The design, the fixed colour and the wrapping go together here so that all texts on these
    // pages ignore the panel's theme in the same way.
    l->setDesign(design);
    l->setFixedColor(color);
    l->setWordWrap(true);
    return l;
}

// A 34 x 34 tile of the accent at 15 % with the symbol in the accent.
class IconTile : public QWidget {
public:
    IconTile(const QString& icon, qreal size, QWidget* parent) : QWidget(parent), m_icon(icon), m_size(size)
    {
        setFixedSize(34, 34);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = Brand::accent();
        tint.setAlphaF(0.15f);
        fillRoundedRect(p, QRectF(rect()), 9, tint);
        // The font size is turned into the side of a square symbol, so `m_size` compares with text
        // sizes and not with the tile's 34 points.
        const qreal side = Icons::sideForFontSize(m_size);
        Icons::paint(p, m_icon, QRectF(rect()), side, Brand::accent());
    }

private:
    QString m_icon;
    qreal m_size;
};

QLabel* symbolLabel(const QString& icon, qreal side, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(parent);
    // The pixmap is made for the parent's pixel ratio to stay sharp on a scaled screen. Without a
    // parent a ratio of 1 is used.
    l->setPixmap(Icons::pixmap(icon, side, color, parent ? parent->devicePixelRatioF() : 1.0));
    return l;
}

} // namespace

// ---- WelcomePage ----

// The notch growing from 170 x 30 to 360 x 120 with an amber glow and the row
// of symbols inside it.
class WelcomePage::Picture : public QWidget {
public:
    // The height leaves room for the overshoot: at the largest openness of 1.1 the notch is 30 +
    // 90 * 1.1 = 129 high, which still fits into 130.
    explicit Picture(WelcomePage* page) : QWidget(page), m_page(page) { setFixedHeight(130); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qreal t = m_page->openness();
        // Width and height grow in step with the openness: 170 x 30 at 0, 265 x 75 at 0.5 and 360
        // x 120 at 1. WelcomePage::notchFrame() repeats this calculation for the glow, so a change
        // to the numbers has to be made in both.
        const QSizeF size(170 + (360 - 170) * t, 30 + (120 - 30) * t);
        const NotchShape shape{ 12, 10 + 12 * t };
        const QRectF frame((width() - size.width()) / 2, 0, size.width(), size.height());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The glow reaches past this picture: the pager draws it (paintGlow()).
        p.fillPath(shape.path(frame), Band::background());
        if (t > 0) {
            // QPainter limits the opacity to 1, so the overshoot does no harm here.
            p.setOpacity(t);
            const QStringList icons = { QStringLiteral("checklist"), QStringLiteral("timer"),
                QStringLiteral("music.note"), QStringLiteral("calendar"), QStringLiteral("photo.on.rectangle") };
            const qreal side = Icons::sideForFontSize(20);
            // The five symbols have four gaps of 18 between them, 72 in all.
            const qreal rowWidth = icons.size() * side + (icons.size() - 1) * 18;
            qreal x = (width() - rowWidth) / 2;
            for (const QString& icon : icons) {
                // The row stays 54 points below the top while the notch grows around it; only its
                // opacity follows the openness.
                Icons::paint(p, icon, QRectF(x, 54, side, side), side, Brand::text(0.85));
                x += side + 18;
            }
        }
    }

private:
    WelcomePage* m_page;
};

WelcomePage::WelcomePage(Scheduler& scheduler, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(22);
    m_picture = new Picture(this);
    layout->addWidget(m_picture);
    auto* title
        = label(QStringLiteral("Welcome to Orvane"), 34, QFont::Bold, Brand::text(1), this, FontDesign::rounded);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* intro = label(QStringLiteral("The notch at the top of your screen becomes a home for tasks, focus, calendar, "
                                       "music and more —\nalways one hover away, never in the way."),
        15, QFont::Normal, Brand::text(0.7), this);
    intro->setAlignment(Qt::AlignCenter);
    layout->addWidget(intro);
    layout->addStretch(1);

    m_animation.setDuration(700);
    // This curve runs past its end value and comes back, by about a tenth at its peak. The
    // openness therefore goes above 1 for a moment, and the code that uses it has to allow for
    // that.
    m_animation.setEasingCurve(QEasingCurve::OutBack);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setOpenness(value.toReal()); });
    // The scheduled work is not kept, so it cannot be cancelled. The page may be closed before the
    // delay is over, and the guarded pointer then turns the call into nothing.
    QPointer<WelcomePage> self(this);
    scheduler.schedule(std::chrono::milliseconds(openDelayMs), [self] {
        if (self)
            self->open();
    });
}

void WelcomePage::setOpenness(qreal openness)
{
    // The upper limit lets the curve's overshoot through while keeping the notch inside the
    // picture's fixed height.
    m_openness = std::clamp(openness, 0.0, 1.1);
    m_picture->update();
    // The glow, drawn behind the whole window's content.
    window()->update();
}

QRectF WelcomePage::notchFrame() const
{
    // The same growth as in Picture::paintEvent(), but in the page's coordinates: the picture's
    // own position is added. If the two drifted apart, the glow would no longer sit behind the
    // notch.
    const qreal t = m_openness;
    const QSizeF size(170 + (360 - 170) * t, 30 + (120 - 30) * t);
    return QRectF(
        m_picture->x() + (m_picture->width() - size.width()) / 2, m_picture->y(), size.width(), size.height());
}

void WelcomePage::paintGlow(QPainter& painter, const QPointF& origin) const
{
    // Two values are in use here. The opacity takes the openness capped at 1, so the glow gets no
    // stronger than one half, while the frame and the corner radius take it uncapped and follow
    // the notch through its overshoot. A closed notch has no glow, and the blur is not computed
    // for it.
    const qreal t = std::min<qreal>(m_openness, 1.0);
    if (t <= 0)
        return;
    // The accent at half strength, blurred by 30 and 10 below the notch: a
    // soft shadow, so nothing cuts it off and no steps show in it.
    const QRectF frame = notchFrame().translated(origin);
    const NotchShape shape{ 12, 10 + 12 * m_openness };
    QImage glow = softShadow(shape, frame.size(), glowBlur);
    {
        // Source-in keeps the alpha of the shadow and replaces its colour by the accent. The
        // braces end this painter before the image is drawn with the other one.
        QPainter tint(&glow);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(glow.rect(), Brand::accent());
    }
    // The image is laid over the notch's frame widened by two blurs on each side, so the margin
    // that softShadow() leaves has to be the same. The 10 is added to the top and the bottom
    // alike, which moves the glow down without stretching it.
    const qreal pad = 2 * glowBlur;
    // Saving and restoring keeps the opacity and the render hint from leaking into what the caller
    // paints next.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(0.5 * t);
    painter.drawImage(frame.adjusted(-pad, -pad + 10, pad, pad + 10), glow);
    painter.restore();
}

void WelcomePage::open()
{
    // The flag is set at once, while the openness still starts from 0 and follows with the
    // animation.
    m_open = true;
    m_animation.start();
}

// ---- FeaturesPage ----

const std::vector<FeaturesPage::Feature>& FeaturesPage::features()
{
    // The list is built on the first call and lives until the program ends, so the reference
    // handed out stays valid.
    static const std::vector<Feature> list = {
        { QStringLiteral("checklist"), QStringLiteral("Tasks & notes"),
            QStringLiteral("Type “call Sam friday 3pm” — dates are understood. Daily notes turn into tasks with "
                           "Ctrl+Return.") },
        { QStringLiteral("timer"), QStringLiteral("Focus timer"),
            QStringLiteral("Drag-to-set dial with rain, ocean, fireplace and forest soundscapes.") },
        { QStringLiteral("calendar"), QStringLiteral("Calendar"),
            QStringLiteral("Next meetings at a glance, with one-click Join for Teams, Zoom and Meet.") },
        { QStringLiteral("music.note"), QStringLiteral("Music"),
            QStringLiteral("Spotify and your music player’s controls with artwork right in the notch.") },
        { QStringLiteral("photo.on.rectangle"), QStringLiteral("Screenshots & clipboard"),
            QStringLiteral("New screenshots pop out of the notch; recent copies are one click away.") },
        { QStringLiteral("chart.bar.xaxis"), QStringLiteral("Insights & AI"),
            QStringLiteral("Streaks and focus charts — and Claude or Cursor can manage your tasks.") },
    };
    return list;
}

FeaturesPage::FeaturesPage(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(label(
        QStringLiteral("Everything, one hover away"), 28, QFont::Bold, Brand::text(1), this, FontDesign::rounded));
    layout->addWidget(label(QStringLiteral("Hover over the notch or press Alt+N from anywhere."), 13, QFont::Normal,
        Brand::text(0.65), this));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(14);
    int index = 0;
    for (const Feature& feature : features()) {
        auto* card = new RoundedBacking(12, 0, this);
        card->setFixedFill(Brand::text(0.05));
        card->setMinimumHeight(78);
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        row->addWidget(new IconTile(feature.icon, 16, card), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(label(feature.title, 13.5, QFont::DemiBold, Brand::text(1), card));
        QLabel* detail = label(feature.detail, 11.5, QFont::Normal, Brand::text(0.6), card);
        texts->addWidget(detail);
        // Cards in a grid row share one height. The stretch takes the spare room under a shorter
        // text, which keeps the title at the top.
        texts->addStretch(1);
        row->addLayout(texts, 1);
        // The cards fill two columns row by row: index 2 goes to row 1, column 0, and index 5 to
        // row 2, column 1.
        grid->addWidget(card, index / 2, index % 2);
        ++index;
    }
    // Equal stretch factors let the two columns share the spare width evenly.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
}

// ---- PermissionRow ----

PermissionRow::PermissionRow(const QString& icon, const QString& title, const QString& detail, QWidget* parent)
    : QWidget(parent), m_title(title)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(new IconTile(icon, 15, this), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(title, 13.5, QFont::DemiBold, Brand::text(1), this));
    texts->addWidget(label(detail, 11.5, QFont::Normal, Brand::text(0.6), this));
    layout->addLayout(texts, 1);

    // The right side holds everything a state can show: the "Allowed" picture, the button and the
    // small line under it. All are made once, and setState() picks which are visible.
    m_allowed = new QLabel(this);
    {
        // "Allowed" after a check mark, in green.
        const QFont font = scaledFont(12, 1.0, QFont::Medium);
        const qreal side = Icons::sideForFontSize(12);
        const QString text = QStringLiteral("Allowed");
        const QFontMetricsF metrics(font);
        const qreal dpr = devicePixelRatioF();
        // The pixmap is sized in device pixels: at a ratio of 2, a label of 60 x 15 takes 120 x
        // 30. Setting the ratio before painting lets the code below work in points.
        QPixmap pixmap(QSizeF((side + 4 + metrics.horizontalAdvance(text) + 1) * dpr, metrics.height() * dpr).toSize());
        pixmap.setDevicePixelRatio(dpr);
        // A new pixmap has undefined contents, so it must be cleared before something with
        // transparent parts is drawn on it.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const qreal h = metrics.height();
        const QColor green = Brand::stateText(StateRole::success);
        Icons::paint(p, QStringLiteral("checkmark.circle.fill"), QRectF(0, (h - side) / 2, side, side), side, green);
        p.setFont(font);
        p.setPen(green);
        p.drawText(QRectF(side + 4, 0, metrics.horizontalAdvance(text) + 1, h), Qt::AlignVCenter, text);
        // The painter is still in scope here, so it is ended by hand before the pixmap is passed
        // on.
        p.end();
        m_allowed->setPixmap(pixmap);
        // The word exists only as pixels, so assistive tools need it given separately.
        m_allowed->setAccessibleName(text);
    }
    layout->addWidget(m_allowed, 0, Qt::AlignVCenter);
    auto* ask = new QVBoxLayout;
    ask->setSpacing(3);
    m_allow = new PrimaryButton(QStringLiteral("Allow"), true, this);
    // A click only passes the request on. The row keeps its state until the page calls setState()
    // or setGranted().
    connect(m_allow, &QAbstractButton::clicked, this, &PermissionRow::allowClicked);
    ask->addWidget(m_allow, 0, Qt::AlignRight);
    m_turnedOff = label(
        QStringLiteral("Previously turned off"), 10, QFont::Normal, Brand::stateText(StateRole::attention, 0.8), this);
    ask->addWidget(m_turnedOff, 0, Qt::AlignRight);
    layout->addLayout(ask);
    setState(State::ask);
}

void PermissionRow::setState(State state)
{
    m_state = state;
    m_allowed->setVisible(state == State::granted);
    // The button also shows for a permission that was turned off, so the user can still change
    // that choice here.
    m_allow->setVisible(state != State::granted);
    m_turnedOff->setVisible(state == State::turnedOff);
}

void PermissionRow::setGranted(bool granted)
{
    // A plain yes or no cannot tell a refusal from a question not yet asked. A no becomes `ask`,
    // and the "Previously turned off" line does not appear on this path.
    setState(granted ? State::granted : State::ask);
}

void PermissionRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillRoundedRect(p, QRectF(rect()), 12, Brand::text(0.05));
}

// ---- PermissionsPage ----

PermissionsPage::PermissionsPage(const OnboardingSources& sources, QWidget* parent)
    : QWidget(parent), m_sources(sources)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(
        label(QStringLiteral("A few permissions"), 28, QFont::Bold, Brand::text(1), this, FontDesign::rounded));
    layout->addWidget(label(QStringLiteral("All optional — everything stays on your computer. You can change these "
                                           "later in Settings."),
        13, QFont::Normal, Brand::text(0.65), this));

    auto* rows = new QVBoxLayout;
    rows->setSpacing(10);
    // The row needs the store to open and the preferences to record the consent in. If either is
    // missing no row is made, and readConsents() skips it.
    if (m_sources.preferences && m_sources.calendarStore) {
        m_calendar = new PermissionRow(QStringLiteral("calendar"), QStringLiteral("Calendar"),
            QStringLiteral("Show upcoming meetings (Outlook/Exchange too, via Online Accounts)."), this);
        connect(m_calendar, &PermissionRow::allowClicked, this, [this] {
            // The opener holds its own copy of the store pointer and does not reach through the
            // page.
            askConsent(CalendarService::consentKey,
                [store = m_sources.calendarStore](EventStore::Done done) { store->open(std::move(done)); });
        });
        m_rows.push_back(m_calendar);
        rows->addWidget(m_calendar);
    }
    if (m_sources.preferences && m_sources.reminderStore) {
        m_reminders = new PermissionRow(QStringLiteral("checklist"), QStringLiteral("Reminders"),
            QStringLiteral("Sync tasks to your desktop’s task list and the devices it syncs with."), this);
        connect(m_reminders, &PermissionRow::allowClicked, this, [this] {
            // askConsent() is written for the event store's callback type and serves both stores,
            // so that type has to convert to the reminder store's `Done`.
            askConsent(RemindersSync::consentKey,
                [store = m_sources.reminderStore](ReminderStore::Done done) { store->open(std::move(done)); });
        });
        m_rows.push_back(m_reminders);
        rows->addWidget(m_reminders);
    }
    m_notifications = new PermissionRow(QStringLiteral("bell.badge"), QStringLiteral("Notifications"),
        QStringLiteral("Get reminded when a task is due and when focus ends."), this);
    // Nothing on this desktop asks the user; "Allow" looks again and brings the window back.
    connect(m_notifications, &PermissionRow::allowClicked, this, [this] { probeNotifications(true); });
    m_rows.push_back(m_notifications);
    rows->addWidget(m_notifications);
    rows->addWidget(loginRow());
    layout->addLayout(rows);
    layout->addStretch(1);

    // The recorded consents are read at once, while the notification row waits for showEvent().
    // Both are looked at again when the application becomes active, since the user may have
    // changed something elsewhere in between.
    readConsents();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            readConsents();
            refreshNotifications();
        }
    });
}

namespace {

// Only full access counts as granted and only a denial as turned off. Restricted or write-only
// access ends up with the question, the same as no answer yet.
PermissionRow::State rowState(CalendarAccess access)
{
    switch (access) {
    case CalendarAccess::fullAccess:
        return PermissionRow::State::granted;
    case CalendarAccess::denied:
        return PermissionRow::State::turnedOff;
    case CalendarAccess::notDetermined:
    case CalendarAccess::restricted:
    case CalendarAccess::writeOnly:
        break;
    }
    return PermissionRow::State::ask;
}

} // namespace

void PermissionsPage::readConsents()
{
    // Without preferences there is no recorded consent to show, and the rows keep their state.
    if (!m_sources.preferences)
        return;
    const Preferences& preferences = *m_sources.preferences;
    if (m_calendar)
        m_calendar->setState(rowState(accessFromConsent(preferences.boolValue(CalendarService::consentKey))));
    if (m_reminders)
        m_reminders->setState(rowState(accessFromConsent(preferences.boolValue(RemindersSync::consentKey))));
}

void PermissionsPage::askConsent(const QString& key, const std::function<void(EventStore::Done)>& open)
{
    // Access here is the user's consent: given once the store answers. A store
    // that does not answer changes nothing; the row shows what was recorded.
    QPointer<PermissionsPage> self(this);
    // The callback may run after the page is gone, so what it needs is copied out of the sources
    // first. The preferences are a bare pointer and have to outlive the request. They are not null
    // here, because the rows that lead to this call are made only when preferences exist.
    Preferences* preferences = m_sources.preferences;
    std::function<void()> bringForward = m_sources.bringForward;
    open([self, preferences, key, bringForward](std::optional<QString> error) {
        // The order matters: the consent is recorded before the rows are read again, or the row
        // would still show the old state. On an error nothing is written, so an earlier choice
        // stays as it was. The window is brought forward in both cases, even when the page no
        // longer exists.
        if (!error)
            preferences->setBool(key, true);
        if (self)
            self->readConsents();
        if (bringForward)
            bringForward();
    });
}

QWidget* PermissionsPage::loginRow()
{
    auto* row = new RoundedBacking(12, 0, this);
    row->setFixedFill(Brand::text(0.05));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(new IconTile(QStringLiteral("power"), 15, row), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(QStringLiteral("Open at login"), 13.5, QFont::DemiBold, Brand::text(1), row));
    texts->addWidget(
        label(QStringLiteral("Keep Orvane ready every time you log in."), 11.5, QFont::Normal, Brand::text(0.6), row));
    // The error line starts empty and hidden, and takes part in the layout only after a change has
    // failed.
    m_loginError = new ScaledText(QString(), 11, QFont::Normal, TextTone::primary, row);
    m_loginError->setFixedColor(Brand::stateText(StateRole::attention));
    m_loginError->setWordWrap(true);
    m_loginError->hide();
    texts->addWidget(m_loginError);
    layout->addLayout(texts, 1);
    m_login = new Switch(QString(), Switch::Size::regular, row);
    m_login->setToolTip(QStringLiteral("Open at login"));
    // Without a login item the switch shows off and cannot be used.
    m_login->setChecked(m_sources.loginItem && m_sources.loginItem->isEnabled());
    m_login->setEnabled(m_sources.loginItem != nullptr);
    // A user's flip only; the state read above is not a change.
    connect(m_login, &QAbstractButton::clicked, this, [this](bool on) { changeLogin(on); });
    layout->addWidget(m_login, 0, Qt::AlignVCenter);
    return row;
}

void PermissionsPage::changeLogin(bool on)
{
    if (!m_sources.loginItem)
        return;
    QString error;
    // A success also removes the message of an earlier failed try.
    if (m_sources.loginItem->setEnabled(on, &error)) {
        m_loginError->hide();
        return;
    }
    // Never a success that did not happen: say why, and show the state the login item really has.
    m_loginError->setText(QStringLiteral("Couldn’t change Open at login: ") + error);
    m_loginError->show();
    // setChecked() emits toggled(), and the blocker keeps this correction from reaching listeners
    // as if the user had made it. The state is asked for again instead of simply being flipped
    // back, because a failed change does not tell which state was left behind.
    const QSignalBlocker blocker(m_login);
    m_login->setChecked(m_sources.loginItem->isEnabled());
}

void PermissionsPage::refreshNotifications()
{
    probeNotifications(false);
}

void PermissionsPage::probeNotifications(bool thenBringForward)
{
    // With no server to ask, the row stays as it is and the window is not brought forward.
    if (!m_sources.notifications)
        return;
    QPointer<PermissionsPage> self(this);
    // Only the "Allow" button asks for the window. Bringing it forward can make the application
    // active, which probes again through refreshNotifications(); that probe passes false, so the
    // two do not keep setting each other off.
    std::function<void()> bringForward = thenBringForward ? m_sources.bringForward : nullptr;
    m_sources.notifications->probe([self, bringForward](bool answered, const QString&) {
        // An answer from the server counts as granted. No answer puts the row back to the
        // question, even if it showed "Allowed" before.
        if (self)
            self->m_notifications->setGranted(answered);
        if (bringForward)
            bringForward();
    });
}

void PermissionsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The constructor does not probe, so this gives the row its first real state, and a fresh one
    // each time the page is shown again.
    refreshNotifications();
}

// ---- DonePage ----

std::vector<DonePage::Tip> DonePage::tips(bool trayAvailable)
{
    return {
        { QStringLiteral("cursorarrow.motionlines"), QStringLiteral("Hover over the notch to open Orvane") },
        { QStringLiteral("keyboard"), QStringLiteral("Or press Alt+N from any app") },
        // Many desktops have no tray; there the notch itself carries the menu.
        trayAvailable
            ? Tip{ QStringLiteral("menubar.rectangle"), QStringLiteral("Settings and Quit live in the tray icon") }
            : Tip{ QStringLiteral("menubar.rectangle"),
                QStringLiteral("Right-click the notch for Settings and Quit, or press Ctrl+Q in the open panel") },
    };
}

DonePage::DonePage(bool trayAvailable, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 30, 0, 0);
    layout->setSpacing(18);
    {
        // The seal, filled with the accent's gradient from top leading to bottom trailing.
        const qreal side = Icons::sideForFontSize(64);
        auto* seal = new QLabel(this);
        const qreal dpr = devicePixelRatioF();
        // Drawn in black as a mask: only its alpha counts.
        QPixmap mask = Icons::pixmap(QStringLiteral("checkmark.seal.fill"), side, Qt::black, dpr);
        // The canvas takes the mask's size in device pixels and the same ratio, so the two cover
        // each other exactly when drawn at the origin.
        QPixmap filled(mask.size());
        filled.setDevicePixelRatio(dpr);
        filled.fill(Qt::transparent);
        QPainter p(&filled);
        QLinearGradient gradient(0, 0, side, side);
        gradient.setColorAt(0, Brand::accent());
        gradient.setColorAt(1, Brand::accent2());
        p.fillRect(QRectF(0, 0, side, side), gradient);
        // Destination-in keeps the gradient only as far as the mask is opaque: it stays inside the
        // seal, fades along the smooth edges and vanishes outside. The gradient has to be painted
        // before this mode is set.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawPixmap(0, 0, mask);
        p.end();
        seal->setPixmap(filled);
        seal->setAlignment(Qt::AlignCenter);
        layout->addWidget(seal);
    }
    auto* title = label(QStringLiteral("You’re all set"), 32, QFont::Bold, Brand::text(1), this, FontDesign::rounded);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* tips = new QVBoxLayout;
    tips->setSpacing(10);
    for (const Tip& tip : DonePage::tips(trayAvailable)) {
        auto* row = new QWidget(this);
        // All rows have the same width and are centred, so their symbols line up at the left. The
        // fixed symbol column of 22 lines up the texts too, however wide each symbol is.
        row->setFixedWidth(360);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(10);
        QLabel* icon = symbolLabel(tip.icon, Icons::sideForFontSize(14), Brand::accent(), row);
        icon->setFixedWidth(22);
        icon->setAlignment(Qt::AlignCenter);
        rowLayout->addWidget(icon, 0, Qt::AlignTop);
        QLabel* text = label(tip.text, 14, QFont::Normal, Brand::text(1), row);
        // The row's width is fixed, so is the height its text wraps to.
        text->setMinimumHeight(text->heightForWidth(360 - 22 - 10));
        rowLayout->addWidget(text, 1);
        tips->addWidget(row, 0, Qt::AlignHCenter);
    }
    layout->addLayout(tips);
    layout->addStretch(1);
}

} // namespace halvex
