#pragma once

#include "Halvex/Views/Controls/Button.h"

#include <QFont>

namespace halvex {

// The one on/off switch: its label at the leading edge, the track after it,
// in the theme's accent when on and the foreground at 20 % when off, dimmed
// while disabled. Mini switches are smaller and their label takes 11 points,
// regular ones 12.5. Checking it by hand emits toggled() and clicked() as any
// button; a click anywhere on the row toggles it.
class Switch : public Button {
    Q_OBJECT

public:
    enum class Size { mini, regular };

    Switch(const QString& label, Size size, QWidget* parent = nullptr);

    Size controlSize() const { return m_size; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QSizeF trackSize() const;
    QFont labelFont() const;

    Size m_size;
};

} // namespace halvex
