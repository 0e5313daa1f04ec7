#include "Halvex/Services/Calendar/CalendarService.h"
#include "Halvex/Services/Theme.h"
#include "Halvex/Views/Agents/EmptyAgents.h"
#include "Halvex/Views/Agents/QuestionCard.h"
#include "Halvex/Views/Agents/SessionDetail.h"
#include "Halvex/Views/Calendar/CalendarTabView.h"
#include "Halvex/Views/Calendar/EventRow.h"
#include "Halvex/Views/Controls/ElidedLabel.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Home/HomeView.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/Media/MusicView.h"
#include "Halvex/Views/Notes/NotesView.h"
#include "Halvex/Views/ScaledText.h"
#include "Halvex/Views/Settings/SettingsView.h"
#include "Halvex/Views/Tasks/Chip.h"
#include "Halvex/Views/Tasks/TaskRow.h"
#include "Halvex/Views/Tasks/TaskViewFixture.h"
#include "Halvex/Views/Tasks/TasksView.h"
#include "support/Drawn.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace halvex {
namespace {

// The texts that say a state (a warning, an error, a late date), each shown in
// its view as a user meets it, drawn in every theme and measured from the
// pixels: the strongest pixel of the text against the colour most of the
// pixels around it have.
class StateTextContrast : public test::TaskViewFixture {
protected:
    // What a text needs against what it lies on.
    static constexpr double minimum = 4.5;

    struct Case {
        const char* name;
        // The system colour whose hue the text keeps; none for a text in the
        // foreground on a tinted backing.
        std::optional<QColor> hue;
        // Builds the view in `host` with the text showing.
        std::function<QWidget*()> build;
        // The widget that holds the text, found anew after a change of theme
        // (a view may build its content again).
        std::function<QWidget*(QWidget* view)> text;
        // The part of that widget the text takes, where it shares the widget
        // with other texts; all of it when not given.
        std::function<QRect(QWidget* text)> part = {};
    };

    // Lays out what changed and measures the text on both ends of the panel's gradient.
    void expectLegible(const Case& c, QWidget* view, const Theme& theme, const char* when)
    {
        QApplication::processEvents();
        QWidget* shown = c.text(view);
        ASSERT_NE(shown, nullptr) << c.name;
        ASSERT_TRUE(shown->isVisibleTo(host.get())) << c.name;
        ASSERT_FALSE(shown->size().isEmpty()) << c.name;
        const QRect area = (c.part ? c.part(shown) : shown->rect()).translated(shown->mapTo(host.get(), QPoint(0, 0)));
        for (const QColor& panel : { theme.top, theme.bottom }) {
            const QImage drawn = test::drawnOn(host.get(), panel);
            const QColor ground = test::commonestColor(drawn, area);
            const QColor text = test::strongestPixel(drawn, area, ground);
            const std::string where = std::string(c.name) + " in " + theme.id.toStdString() + " " + when + ", "
                + text.name().toStdString() + " on " + ground.name().toStdString();
            EXPECT_GE(contrastRatio(text, ground), minimum) << where;
            if (c.hue) {
                EXPECT_GT(text.hsvSaturationF(), 0.15) << where;
                EXPECT_LT(test::hueDistance(text, *c.hue), 0.04) << where;
            }
        }
    }

    // As the expanded panel does: the theme, and the palette its pages take.
    void showTheme(const Theme& theme)
    {
        ViewEnvironment::setTheme(host.get(), theme);
        host->setPalette(panelPalette(theme));
    }

    void check(const Case& c)
    {
        // Built in the first theme, then carried through every theme as the
        // user switches at run time, and back to the first.
        const std::vector<Theme> themes = Theme::all();
        showTheme(themes.front());
        host->show();
        QWidget* view = c.build();
        ASSERT_NE(view, nullptr) << c.name;
        expectLegible(c, view, themes.front(), "as built");
        for (const Theme& theme : themes) {
            showTheme(theme);
            expectLegible(c, view, theme, "after a change of theme");
        }
        showTheme(themes.front());
        expectLegible(c, view, themes.front(), "back again");
        delete view;
    }

    // `view` shown over the whole host, made `height` tall so that a long page
    // lays out every section.
    QWidget* inHost(QWidget* view, int height = 400)
    {
        host->resize(700, height);
        view->resize(host->size());
        view->show();
        return view;
    }

    template <typename T>
    static T* childWhere(QWidget* view, const std::function<bool(T*)>& match)
    {
        for (T* child : view->findChildren<T*>()) {
            if (match(child))
                return child;
        }
        return nullptr;
    }

    // A text of `view` that shows only in a state the test does not bring
    // about, put in place as the view shows it (with `message`, where given).
    static QWidget* showing(QWidget* text, QWidget* view, const QString& message = {})
    {
        if (!message.isEmpty())
            static_cast<QLabel*>(text)->setText(message);
        for (QWidget* w = text; w && w != view; w = w->parentWidget())
            w->show();
        return text;
    }

    static QWidget* labelReading(QWidget* view, const QString& text)
    {
        return childWhere<QLabel>(view, [&](QLabel* label) { return label->text() == text; });
    }
};

TEST_F(StateTextContrast, tasks)
{
    const Case cases[] = {
        { "overdue date", NamedColor::red(),
            [this] {
                addTask(QStringLiteral("Call the bank"), at(1, 10));
                return inHost(new TasksView(context(), {}, host.get()));
            },
            [](QWidget* view) -> QWidget* {
                TaskRow* row = childWhere<TaskRow>(
                    view, [](TaskRow* r) { return r->task().title == QStringLiteral("Call the bank"); });
                return row ? row->dueLabel() : nullptr;
            } },
        { "overdue date on Home", NamedColor::red(),
            [this] {
                addTask(QStringLiteral("Call the bank"), at(1, 10));
                return inHost(new HomeView(context(), host.get()), 600);
            },
            [](QWidget* view) -> QWidget* {
                TaskRow* row = childWhere<TaskRow>(
                    view, [](TaskRow* r) { return r->task().title == QStringLiteral("Call the bank"); });
                return row ? row->dueLabel() : nullptr;
            } },
        { "overdue section", NamedColor::red(),
            [this] {
                addTask(QStringLiteral("Call the bank"), at(1, 10));
                return inHost(new TasksView(context(), {}, host.get()));
            },
            [](QWidget* view) { return labelReading(view, QStringLiteral("OVERDUE")); } },
        { "cut paste", std::nullopt,
            [this] {
                QWidget* view = inHost(new TasksView(context(), {}, host.get()));
                childWhere<Chip>(view, [](Chip* chip) {
                    return chip->text().startsWith(QStringLiteral("Cut to"));
                })->show();
                return view;
            },
            [](QWidget* view) {
                return childWhere<Chip>(
                    view, [](Chip* chip) { return chip->text().startsWith(QStringLiteral("Cut to")); });
            } },
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(StateTextContrast, settings)
{
    const auto settings = [this] { return inHost(new SettingsView(context(), host.get()), 2400); };
    const auto of = [](QWidget* view) { return static_cast<SettingsView*>(view); };
    const QString failed = QStringLiteral("Couldn’t save your tasks: the disk is full.");
    const Case cases[] = {
        { "storage problem", NamedColor::red(), settings,
            [&](QWidget* view) { return showing(of(view)->storageProblem(), view, failed); } },
        { "preferences set aside", NamedColor::orange(), settings,
            [&](QWidget* view) { return showing(of(view)->preferencesNoticeText(), view, failed); } },
        { "task lists unreachable", NamedColor::orange(), settings,
            [&](QWidget* view) { return showing(of(view)->remindersError(), view, failed); } },
        { "agent hooks not written", NamedColor::red(), settings,
            [&](QWidget* view) { return showing(of(view)->agentsError(), view, failed); } },
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(StateTextContrast, calendar)
{
    // A row of a half-hour event that starts `from` now.
    const auto eventRow = [this](std::chrono::minutes from) {
        CalendarEvent event;
        event.id = QStringLiteral("review");
        event.title = QStringLiteral("Review");
        event.start = clock.now() + from;
        event.end = event.start + std::chrono::minutes(30);
        auto* row = new EventRow(event, false, context(), host.get());
        row->resize(700, row->sizeHint().height());
        row->show();
        return row;
    };
    const Case cases[] = {
        { "calendar access off", NamedColor::orange(),
            [this] {
                prefs.setBool(CalendarService::consentKey, false);
                services.calendar().reload();
                return inHost(new CalendarTabView(context(), host.get()));
            },
            [](QWidget* view) {
                return labelReading(
                    view, QStringLiteral("Calendar access is off. Click Try Again to let Orvane read your calendars."));
            } },
        { "minutes to an event", NamedColor::orange(), [=] { return eventRow(std::chrono::minutes(10)); },
            [](QWidget* view) { return view; },
            // The badge stands at the right end of the row.
            [](QWidget* row) { return QRect(row->width() * 3 / 4, 0, row->width() / 4, row->height()); } },
        { "event running now", std::nullopt, [=] { return eventRow(-std::chrono::minutes(10)); },
            [](QWidget* view) { return view; },
            // The "NOW" capsule: the foreground on the red.
            [](QWidget* row) { return QRect(row->width() - 40, row->height() / 2 - 3, 30, 6); } },
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(StateTextContrast, agents)
{
    AgentHub& hub = services.agents();
    // A session that changed lines, and whose last request was too large to take.
    const QString id = QStringLiteral("s1");
    const auto detail = [this, &hub, id] {
        const nlohmann::json request{ { "agent", "claude" },
            { "payload",
                { { "hook_event_name", "PreToolUse" }, { "session_id", id.toStdString() }, { "cwd", "/work/app" },
                    { "tool_name", "Bash" },
                    { "tool_input", { { "command", std::string(AgentHub::maxRequestBytes, 'x') } } } } },
            { "terminal", "" }, { "termProgram", "" } };
        hub.handle(request.dump(), [](std::string_view) {});
        AgentSession session(id, AgentKind::claude, QStringLiteral("/work/app"), clock.now());
        session.linesAdded = 3;
        session.linesRemoved = 2;
        auto* view = new SessionDetail(hub, clock, scheduler, host.get());
        view->setSession(session);
        return inHost(view);
    };
    const Case cases[] = {
        { "lines removed", NamedColor::red(), detail,
            [](QWidget* view) { return labelReading(view, QStringLiteral(" −2")); } },
        { "lines added", NamedColor::green(), detail,
            [](QWidget* view) { return labelReading(view, QStringLiteral("+3")); } },
        { "request refused", NamedColor::orange(), detail,
            [&hub, id](QWidget* view) -> QWidget* {
                return childWhere<ElidedLabel>(view, [&](ElidedLabel* label) {
                    return hub.refusals().count(id) && label->text() == hub.refusals().at(id);
                });
            } },
        { "detail not shown", NamedColor::orange(),
            [this, &hub] {
                AgentHub::Question question;
                question.id = QUuid::createUuid();
                question.sessionID = QStringLiteral("s2");
                question.summary = QStringLiteral("Bash");
                question.detail = QStringLiteral("npm test -- ") + QString(2000, u'a');
                question.askedAt = clock.now();
                return inHost(new QuestionCard(hub, scheduler, question, host.get()), 300);
            },
            [](QWidget* view) {
                return childWhere<ElidedLabel>(
                    view, [](ElidedLabel* label) { return label->text().endsWith(QStringLiteral("not shown")); });
            } },
        { "hooks not written", NamedColor::red(), [this, &hub] { return inHost(new EmptyAgents(hub, host.get())); },
            [](QWidget* view) {
                return showing(static_cast<EmptyAgents*>(view)->errorLabel(), view,
                    QStringLiteral("Couldn’t update ~/.codex/hooks.json. Is it valid JSON?"));
            } },
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(StateTextContrast, notesAndMusic)
{
    const Case cases[] = {
        { "microphone refused", NamedColor::red(), [this] { return inHost(new NotesView(context(), host.get())); },
            [](QWidget* view) {
                return showing(static_cast<NotesView*>(view)->errorLabel(), view,
                    QStringLiteral("Orvane can’t use the microphone. Allow it in your desktop’s privacy settings."));
            } },
        { "player refused", NamedColor::orange(), [this] { return inHost(new MusicView(context(), host.get())); },
            [](QWidget* view) {
                // The hint of the layout that shows: with no player, the empty one.
                QLabel* row = childWhere<QLabel>(view, [view](QLabel* label) {
                    return label->objectName() == QStringLiteral("permission")
                        && label->parentWidget()->isVisibleTo(view);
                });
                return row ? showing(row, view) : nullptr;
            } },
    };
    for (const Case& c : cases)
        check(c);
}

} // namespace
} // namespace halvex
