#pragma once

#include "HalvexCore/Agents/AgentKind.h"
#include "HalvexCore/Agents/AgentSession.h"
#include "HalvexCore/Foundation/Clock.h"

#include <QColor>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <vector>

class QPainter;

namespace halvex {

struct Theme;

// The glyph of a coding agent: an asterisk for Claude Code, </> for Codex, in
// the agent's own colour (the same on every theme), `size` points bold.
class AgentMark : public QWidget {
    Q_OBJECT

public:
    AgentMark(AgentKind kind, qreal size, QWidget* parent = nullptr);

    AgentKind kind() const { return m_kind; }
    void setKind(AgentKind kind);

    static QColor color(AgentKind kind);
    static QString symbol(AgentKind kind);
    // Paints the glyph centred in `rect`.
    static void paint(QPainter& painter, const QRectF& rect, AgentKind kind, qreal size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AgentKind m_kind;
    qreal m_size;
};

// The colours of the status marks on the opaque `backgrounds` they lie on
// (`light` where those are light): orange and green as state icons are, the
// spinner and the idle disc in the foreground, each at 3:1 or more.
struct StatusColors {
    QColor waiting;
    QColor working;
    QColor idle;
    QColor done;

    static StatusColors on(const std::vector<QColor>& backgrounds, bool light);
};

// The status mark of a session in a 10 x 10 point box: an orange disc while
// it asks or waits, a spinner while it works, a green check mark when done,
// a dim disc when idle, in colours held to 3:1 on what the mark lies on in
// the environment's theme (see `setBacking`). The spinner turns
// once every 0.9 s in step with the clock, so every spinner shows the same
// angle; it is redrawn 12 times a second, only while it spins on screen.
class StatusDot : public QWidget {
    Q_OBJECT

public:
    explicit StatusDot(const Clock& clock, QWidget* parent = nullptr);

    void setState(AgentSession::Status status, bool asking);
    // The fills the mark lies on over the theme's surfaces, as opacities of
    // the foreground (a chip's fill in each of its states); none, the default,
    // where it lies on the surfaces themselves.
    void setBacking(std::vector<qreal> fills);
    // The colours the mark takes in `theme`.
    StatusColors colors(const Theme& theme) const;
    AgentSession::Status status() const { return m_status; }
    bool asking() const { return m_asking; }
    // The redraw clock runs.
    bool isSpinning() const { return m_timer.isActive(); }

    // The spinner's clockwise turn in degrees at `now`: (t mod 0.9) / 0.9 * 360,
    // t in seconds since 2001-01-01 00:00:00 UTC.
    static qreal spinnerAngle(Date now);
    // Paints the mark centred in `slot`.
    static void paint(QPainter& painter, const QRectF& slot, AgentSession::Status status, bool asking, Date now,
        const StatusColors& colors);

    QSize sizeHint() const override { return { 10, 10 }; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTimer();

    const Clock& m_clock;
    AgentSession::Status m_status = AgentSession::Status::idle;
    bool m_asking = false;
    std::vector<qreal> m_backing;
    QTimer m_timer;
};

} // namespace halvex
