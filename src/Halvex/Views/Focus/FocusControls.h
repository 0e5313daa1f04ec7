#pragma once

#include "Halvex/Views/Controls/Button.h"
#include "HalvexCore/Focus/AmbientSound.h"

#include <QStringList>
#include <QWidget>

namespace halvex {

// A round icon button drawn on its own disc: the primary one filled with the
// accent and glowing, the others a faint ink disc. The disc is the hit area.
class RoundButton : public Button {
    Q_OBJECT

public:
    RoundButton(const QString& icon, int size, bool primary, const QString& help, QWidget* parent = nullptr);

    QString icon() const { return m_icon; }
    void setIcon(const QString& icon);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QString m_icon;
    int m_size;
    bool m_primary;
};

// One ambient sound to choose: its symbol over its short name on a rounded
// tile, lit in the accent while selected.
class SoundTile : public Button {
    Q_OBJECT

public:
    SoundTile(AmbientSound sound, QWidget* parent = nullptr);

    AmbientSound sound() const { return m_sound; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // "Off", "Rain", ..., "Yours".
    static QString shortName(AmbientSound sound);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AmbientSound m_sound;
    bool m_selected = false;
};

// A preset of minutes on a capsule, lit while it is the countdown's length.
class PresetButton : public Button {
    Q_OBJECT

public:
    PresetButton(const QString& text, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
};

} // namespace halvex
