#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLinearGradient>

namespace halvex {

// The colours of the onboarding window, whatever the panel's theme.
namespace Brand {
QColor accent(); // warm amber
QColor accent2(); // deeper orange
QColor ink(); // near black, for text on the accent
// From the top edge to the bottom edge of `height`.
QLinearGradient background(qreal height);
} // namespace Brand

// The onboarding pages' main button: a capsule of the brand accent with the
// label in ink (12 points when small, else 13.5, semibold); faded to 45 %
// when disabled and 80 % while pressed.
class PrimaryButton : public QAbstractButton {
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
class GhostButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit GhostButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace halvex
