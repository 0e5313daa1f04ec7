#pragma once

#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"

#include <QStringList>
#include <QWidget>

#include <vector>

namespace halvex {

// One tile of the theme grid: a 66 x 42 preview of the theme's gradient with
// two text bars and its accent dot, outlined (2 points in the current accent
// when selected), and the theme's name below.
class ThemeSwatch : public Button {
    Q_OBJECT

public:
    static constexpr int previewWidth = 66;
    static constexpr int previewHeight = 42;

    ThemeSwatch(const Theme& theme, QWidget* parent = nullptr);

    const Theme& theme() const { return m_theme; }
    void setTheme(const Theme& theme);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    // The preview's corners.
    qreal cornerRadius() const override { return 8; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    Theme m_theme;
    bool m_selected = false;
};

// The swatches in as many columns as fit at 66 points each, 8 apart.
class ThemeGrid : public QWidget {
    Q_OBJECT

public:
    explicit ThemeGrid(QWidget* parent = nullptr);

    void addSwatch(ThemeSwatch* swatch);
    const std::vector<ThemeSwatch*>& swatches() const { return m_swatches; }
    int columns() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int columnsFor(int width) const;
    void place();

    std::vector<ThemeSwatch*> m_swatches;
};

// One accent circle, 20 across, with its selection ring 3 points outside it
// (2 wide when selected, always laid out). The theme's own accent carries a
// palette symbol.
class AccentDot : public Button {
    Q_OBJECT

public:
    AccentDot(AccentChoice choice, QWidget* parent = nullptr);

    AccentChoice choice() const { return m_choice; }
    QColor fill() const { return m_fill; }
    void setFill(const QColor& fill);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    qreal ringWidth() const { return m_selected ? 2 : 0; }

    QSize sizeHint() const override { return { 28, 28 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AccentChoice m_choice;
    QColor m_fill;
    bool m_selected = false;
};

// A filled circle 7 across, centred in its box: a service's state at a
// glance, in the colour of its state's role in the current theme.
class ColorDot : public QWidget {
    Q_OBJECT

public:
    explicit ColorDot(QWidget* parent = nullptr);

    StateRole role() const { return m_role; }
    void setRole(StateRole role);
    // The colour it is drawn in now.
    QColor color() const;

    QSize sizeHint() const override { return { 7, 7 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StateRole m_role = StateRole::success;
};

} // namespace halvex
