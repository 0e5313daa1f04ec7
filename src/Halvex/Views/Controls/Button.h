#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QStringList>

namespace halvex {

// The family every button of the panel and of the onboarding belongs to. The
// base gives each the pointing hand, whether the pointer is over it (with a
// repaint as it comes and goes), and a repaint and new size when the view
// environment (theme, text scale) changes. FocusRing draws
// the keyboard-focus ring around it, following its corners.
class Button : public QAbstractButton {
    Q_OBJECT

public:
    explicit Button(QWidget* parent = nullptr);

    // The corner radius of the button's shape: a capsule's unless it says otherwise.
    virtual qreal cornerRadius() const;
    // The pointer is over the button.
    bool isHovering() const { return m_hovering; }

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovering = false;
};

// The capsule button the tabs use for small secondary actions: the caller's
// font, Look::pillPaddingX left and right and Look::pillPaddingY above and
// below, a capsule of the foreground colour at 10 % (20 % while pressed)
// behind the label.
class PillButton : public Button {
    Q_OBJECT

public:
    explicit PillButton(const QString& text, QWidget* parent = nullptr);
    // A label of a symbol and the title, laid out as a compact label.
    PillButton(const QString& text, const QString& symbol, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    // The texts the button may show: it is as wide as the widest of them, so
    // a change of its text never moves its neighbours.
    void reserveWidthFor(const QStringList& texts);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QStringList m_reserved;
};

// A borderless button that is only a symbol, sized to go beside text of
// `pointSize` points (grown with the environment's text scale), with `margin`
// points of empty space on every side. It draws in the theme's foreground or
// secondary colour, or in a colour of its own once one is set; pressed, at
// 60 % of that colour's opacity.
class SymbolButton : public Button {
    Q_OBJECT

public:
    enum class Tint { foreground, secondary };

    SymbolButton(const QString& symbol, qreal pointSize, Tint tint = Tint::foreground, qreal margin = 0,
        QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    // The colour it draws in now.
    QColor color() const;
    // A colour of its own in place of the theme's.
    void setColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal side() const;

    QString m_symbol;
    qreal m_pointSize;
    Tint m_tint;
    qreal m_margin;
    QColor m_color; // invalid: the theme's
};

// A button that draws only its text, in a colour of its own; pressed or
// disabled, at 60 % of that colour's opacity.
class TextButton : public Button {
    Q_OBJECT

public:
    explicit TextButton(const QString& text, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    qreal cornerRadius() const override { return 4; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

// A symbol without chrome that takes the keyboard focus: `size` points beside
// text (grown with the text scale) and 2 points of space around, in the
// theme's secondary colour, the foreground while pressed.
class IconButton : public Button {
    Q_OBJECT

public:
    IconButton(QString symbol, double size, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    double m_size;
};

// The onboarding pages' main button: a capsule of the brand accent with the
// label in ink (12 points when small, else 13.5, semibold); faded to 45 %
// when disabled and 80 % while pressed.
class PrimaryButton : public Button {
    Q_OBJECT

public:
    PrimaryButton(const QString& text, bool small, QWidget* parent = nullptr);

    qreal opacity() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_small;
};

// A button of text alone: 13.5 points, medium, white at 75 % (50 % while pressed).
class GhostButton : public Button {
    Q_OBJECT

public:
    explicit GhostButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace halvex
