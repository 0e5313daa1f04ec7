#pragma once

#include "Halvex/Views/Controls/Button.h"
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace halvex {

// The header line of a Home card: symbol, title in capitals, an optional
// detail, and an arrow at the far end. The whole line is one button that
// opens the card's tab; under the pointer it takes the theme's accent and the
// arrow shows at full strength. Its hover help is "Open " and the title.
class HomeCardHeader : public Button {
    Q_OBJECT

public:
    HomeCardHeader(const QString& title, const QString& icon, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString icon() const { return m_icon; }
    // The title as drawn: in capitals, the same in every locale.
    QString shownTitle() const;
    const std::optional<QString>& detail() const { return m_detail; }
    void setDetail(const std::optional<QString>& detail);

    // The colour of symbol, title and arrow: the accent under the pointer,
    // else the secondary style.
    QColor labelColor() const;
    qreal arrowOpacity() const { return isHovering() ? 1.0 : 0.4; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    qreal cornerRadius() const override { return 6; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString m_title;
    QString m_icon;
    std::optional<QString> m_detail;
};

// The frame of every Home card: the header above the card's own content,
// padded 10 on every side, on a rounded backing of the foreground colour at
// 6 %. The content fills the card below the header from its top left.
class HomeCard : public QWidget {
    Q_OBJECT

public:
    HomeCard(const QString& title, const QString& icon, std::function<void()> open, QWidget* parent = nullptr);

    HomeCardHeader* header() const { return m_header; }
    // The content's own widget and its layout (no margins, spacing 0).
    QWidget* content() const { return m_content; }
    QVBoxLayout* contentLayout() const { return m_contentLayout; }
    void setDetail(const std::optional<QString>& detail) { m_header->setDetail(detail); }

    // The backing colour in the current theme.
    QColor backingColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HomeCardHeader* m_header;
    QWidget* m_content;
    QVBoxLayout* m_contentLayout;
};

// A button drawn as text alone in the accent colour (the Today card's
// "+n more").
class HomeLinkButton : public Button {
    Q_OBJECT

public:
    HomeLinkButton(const QString& text, double size, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    qreal cornerRadius() const override { return 4; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
};

} // namespace halvex
