#pragma once

#include "Halvex/Platform/Calendar/CalendarStore.h"

#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QLabel;
class QPainter;

namespace halvex {

class LoginItem;
class NotificationServer;
class Preferences;
class PrimaryButton;
class Scheduler;
class ScaledText;
class Switch;

// What the onboarding pages reach outside themselves.
struct OnboardingSources {
    // Times the welcome picture's opening.
    Scheduler& scheduler;
    // The login item behind "Open at login"; none leaves the switch off and disabled.
    LoginItem* loginItem = nullptr;
    // Notifications count as allowed when this service answers; none: never asked.
    NotificationServer* notifications = nullptr;
    // Brings the onboarding window back to the front after a question was answered.
    std::function<void()> bringForward;
    // Calendar and reminders access is the user's consent, kept in these
    // preferences as the calendar service and the reminders sync keep it;
    // "Allow" connects to the store and records the consent once it answers.
    // A row whose store is missing is left out.
    Preferences* preferences = nullptr;
    EventStore* calendarStore = nullptr;
    ReminderStore* reminderStore = nullptr;
    // Whether a system tray shows the status icon; none: no tray.
    std::function<bool()> trayAvailable = {};
};

// The first page: the notch opening into a row of the program's symbols, the
// title and a two-line introduction. The picture opens 0.35 s after the page
// was built. The program is installed by its package, so there is never
// anything to move.
class WelcomePage : public QWidget {
    Q_OBJECT

public:
    static constexpr int openDelayMs = 350;
    static constexpr qreal glowBlur = 30;

    WelcomePage(Scheduler& scheduler, QWidget* parent = nullptr);

    // How far the picture has opened, 0 (closed) to 1 (a little past it while it springs).
    qreal openness() const { return m_openness; }
    void setOpenness(qreal openness);
    bool isOpen() const { return m_open; }
    // The notch in the picture, in this page's coordinates.
    QRectF notchFrame() const;
    // The amber glow around the notch, which reaches past this page's top and
    // past the picture below it, so the pager draws it behind everything, with
    // this page at `origin`.
    void paintGlow(QPainter& painter, const QPointF& origin) const;

private:
    void open();

    class Picture;
    Picture* m_picture = nullptr;
    QVariantAnimation m_animation;
    qreal m_openness = 0;
    bool m_open = false;
};

// The second page: six features as cards in two columns.
class FeaturesPage : public QWidget {
    Q_OBJECT

public:
    struct Feature {
        QString icon;
        QString title;
        QString detail;
    };
    static const std::vector<Feature>& features();

    explicit FeaturesPage(QWidget* parent = nullptr);
};

// One row of the permissions page: an icon tile, a title with its detail, and
// at the trailing edge either "Allowed" or an "Allow" button, with "Previously
// turned off" under it once the user had withdrawn the access.
class PermissionRow : public QWidget {
    Q_OBJECT

public:
    enum class State { ask, granted, turnedOff };

    PermissionRow(const QString& icon, const QString& title, const QString& detail, QWidget* parent = nullptr);

    State state() const { return m_state; }
    bool isGranted() const { return m_state == State::granted; }
    void setState(State state);
    // Granted, or else asking.
    void setGranted(bool granted);
    PrimaryButton* allowButton() const { return m_allow; }
    QLabel* allowedLabel() const { return m_allowed; }
    QLabel* turnedOffLabel() const { return m_turnedOff; }
    QString title() const { return m_title; }

Q_SIGNALS:
    void allowClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    State m_state = State::ask;
    PrimaryButton* m_allow = nullptr;
    QLabel* m_allowed = nullptr;
    QLabel* m_turnedOff = nullptr;
};

// The third page: calendar and reminders (allowed once the user consented),
// notifications (allowed when the desktop's notification service answers) and
// the "Open at login" switch. Every statement on it is read afresh when the
// page is built, when it is shown (notifications), when the program becomes
// active again, and after each question; the login switch only when the page
// is built. A login change that fails shows why, and the switch goes back to
// the state the login item really has.
class PermissionsPage : public QWidget {
    Q_OBJECT

public:
    PermissionsPage(const OnboardingSources& sources, QWidget* parent = nullptr);

    const std::vector<PermissionRow*>& rows() const { return m_rows; }
    // None while its store is missing.
    PermissionRow* calendarRow() const { return m_calendar; }
    PermissionRow* remindersRow() const { return m_reminders; }
    PermissionRow* notificationsRow() const { return m_notifications; }
    Switch* loginSwitch() const { return m_login; }
    // The reason the last login change failed; hidden after a success.
    ScaledText* loginError() const { return m_loginError; }

    // Asks the notification service again whether it answers.
    void refreshNotifications();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* loginRow();
    void changeLogin(bool on);
    void probeNotifications(bool thenBringForward);
    // The calendar and reminders rows from the stored consents.
    void readConsents();
    void askConsent(const QString& key, const std::function<void(EventStore::Done)>& open);

    OnboardingSources m_sources;
    std::vector<PermissionRow*> m_rows;
    PermissionRow* m_calendar = nullptr;
    PermissionRow* m_reminders = nullptr;
    PermissionRow* m_notifications = nullptr;
    Switch* m_login = nullptr;
    ScaledText* m_loginError = nullptr;
};

// The last page: a seal, "You’re all set" and three tips; the last one says
// where Settings and Quit are, in the tray or, without one, on the notch.
class DonePage : public QWidget {
    Q_OBJECT

public:
    struct Tip {
        QString icon;
        QString text;
    };
    static std::vector<Tip> tips(bool trayAvailable);

    explicit DonePage(bool trayAvailable, QWidget* parent = nullptr);
};

} // namespace halvex
