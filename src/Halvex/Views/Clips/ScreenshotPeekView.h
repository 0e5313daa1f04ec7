#pragma once

#include "Halvex/Services/Clip.h"
#include "Halvex/Views/Clips/ClipsViewContext.h"
#include "Halvex/Views/Controls/Button.h"

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <optional>

namespace halvex {

// A round symbol button of the peek strip.
class PeekButton : public Button {
    Q_OBJECT

public:
    PeekButton(QString symbol, const QString& help, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override { return QSize(28, 28); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QString m_symbol;
};

// The strip under the collapsed notch after a new screenshot: its thumbnail
// and title, open, show in files, copy and dismiss. The pointer resting on it
// holds it; it goes 5 s after the pointer leaves (ClipsService times it).
class ScreenshotPeekView : public QWidget {
    Q_OBJECT

public:
    ScreenshotPeekView(const Clip& clip, const ClipsViewContext& context, qreal notchHeight, QWidget* parent = nullptr);

    // Shows another clip in the same strip, as when a later screenshot replaces it.
    void setClip(const Clip& clip);

    QString title() const;
    QString hint() const { return QStringLiteral("Click to open \u00b7 drag to share"); }
    // The hint as drawn beside the thumbnail: on a second line where one is not
    // wide enough, and cut short only where two are not.
    QStringList hintLines() const;
    // Where the title and the hint are drawn.
    QRectF textRect() const;
    static QFont hintFont();
    bool copied() const { return m_copied; }
    const QImage& thumbnail() const { return m_thumb; }
    PeekButton* openButton() const { return m_open; }
    PeekButton* revealButton() const { return m_reveal; }
    PeekButton* copyButton() const { return m_copy; }

    void open();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF thumbRect() const;
    QRectF mainRect() const;
    void loadThumbnail();
    void paintFace(QPainter& painter) const;
    // Draws the face afresh at the next paint.
    void redrawFace();
    QStringList layOutHint(double width, const QFont& font) const;

    Clip m_clip;
    ClipsViewContext m_context;
    qreal m_notchHeight;
    QImage m_thumb;
    QPixmap m_face;
    bool m_copied = false;
    PeekButton* m_open = nullptr;
    PeekButton* m_reveal = nullptr;
    PeekButton* m_copy = nullptr;
    PeekButton* m_dismiss = nullptr;
    QPoint m_pressAt;
    bool m_pressed = false;
    int m_loadNumber = 0;
    struct HintLines {
        double width = 0;
        QFont font;
        QStringList lines;
    };
    mutable std::optional<HintLines> m_hintLines;
};

} // namespace halvex
