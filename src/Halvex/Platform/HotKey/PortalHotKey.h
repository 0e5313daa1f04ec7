#pragma once

#include "Halvex/Platform/HotKey/GlobalHotKey.h"
#include "HalvexCore/Foundation/Clock.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QDBusMessage;

namespace halvex {

// One shortcut as the GlobalShortcuts portal passes it: an id and its
// properties ("description", "preferred_trigger"; in answers
// "trigger_description").
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

// The program's shortcut through the desktop's GlobalShortcuts portal
// (org.freedesktop.portal.GlobalShortcuts), which sees keys whichever window
// has the keyboard, native Wayland windows included, and lets the user choose
// the keys in the desktop's shortcut settings. Until the portal has bound the
// shortcut, and for good where there is no portal or it refuses, the fallback
// (the X key grab) serves; once the portal has bound it, the fallback is given
// up so that one press never toggles twice. Only a shortcut that the portal
// lists in its answer is bound: an answer without it leaves the fallback, and
// a later change of the desktop's list can bind it or take it away again.
// While the portal delivers the presses, the bound keys pressed in a window
// of the program itself are the shortcut too, never text: the desktop may hand
// them to the window that holds the keyboard instead.
class PortalHotKey final : public QObject, public GlobalHotKey {
    Q_OBJECT

public:
    // What the shortcut is to the desktop.
    struct Shortcut {
        QString id; // stable: the desktop keeps the user's choice under it
        QString description; // shown in the desktop's shortcut settings
        QString preferredTrigger; // in the shortcuts specification's form, e.g. "ALT+n"

        // The program's one shortcut: Alt+N opens and closes the panel.
        static Shortcut togglePanel();
    };
    enum class Route {
        asking, // the portal was asked; the fallback serves meanwhile
        portal, // the portal delivers the presses
        fallback, // no portal, or it did not bind: the fallback serves
    };

    static constexpr const char* service = "org.freedesktop.portal.Desktop";
    static constexpr const char* path = "/org/freedesktop/portal/desktop";
    static constexpr const char* interface = "org.freedesktop.portal.GlobalShortcuts";

    // `clock` tells when presses came, so that one press that comes both
    // from the portal and to a window of ours counts once.
    PortalHotKey(QDBusConnection bus, Shortcut shortcut, std::function<std::unique_ptr<GlobalHotKey>()> fallback,
        std::function<void()> action, const Clock& clock = Clock::system());
    ~PortalHotKey() override;

    bool isRegistered() const override;
    Activation lastActivation() const override;
    bool isBoundByDesktop() const override { return m_route == Route::portal; }
    QString triggerDescription() const override { return m_trigger; }
    Route route() const { return m_route; }

    // A press and its twin by the other way (portal, window) within this time count once.
    static constexpr std::chrono::milliseconds twinPress{ 300 };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void onResponse(const QDBusMessage& message);
    void onActivated(const QDBusMessage& message);
    void onShortcutsChanged(const QDBusMessage& message);

private:
    enum class Step { none, session, binding };
    void askForVersion();
    void createSession();
    void bind();
    // Calls `method` whose answer comes as a Response signal on a request object.
    void request(Step step, const QString& method, const QList<QVariant>& arguments, const QString& token);
    void watchRequest(const QString& requestPath);
    void unwatchRequest();
    void useFallback();
    void makeFallback();
    void usePortal(const QString& trigger);
    void announce();
    // The trigger description of our shortcut when `shortcuts` lists it
    // (empty when the desktop did not describe it); none when it does not.
    std::optional<QString> ourTriggerIn(const QVariant& shortcuts) const;
    enum class Source { portal, window };
    // Runs the action for a press from `source`, unless it is the twin of the last press.
    void pressed(Source source);

    QDBusConnection m_bus;
    Shortcut m_shortcut;
    std::function<std::unique_ptr<GlobalHotKey>()> m_makeFallback;
    std::unique_ptr<GlobalHotKey> m_fallback;
    std::function<void()> m_action;
    const Clock& m_clock;
    std::optional<std::pair<Source, Date>> m_lastPress;
    Route m_route = Route::asking;
    Step m_step = Step::none;
    QString m_requestPath;
    QString m_session;
    QString m_trigger;
    Activation m_lastActivation;
    QObject m_context;
};

} // namespace halvex

Q_DECLARE_METATYPE(halvex::PortalShortcut)
Q_DECLARE_METATYPE(halvex::PortalShortcuts)
