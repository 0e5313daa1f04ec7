#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPlainTextEdit>
#include <QString>

namespace halvex {

// Text that an agent or the user wrote, shown as plain text only (never as
// rich text or links), selectable, wrapped at word boundaries or anywhere
// when a word is too long, and cut with "…" after `maximumLines` lines
// (0: no limit; it then scrolls once taller than its maximum height).
class PlainTextBlock : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit PlainTextBlock(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    int maximumLines() const { return m_maximumLines; }
    void setMaximumLines(int lines);
    void setTextColor(const QColor& color);

    // The text as laid out at the current width, after the cut.
    QString shownText() const { return toPlainText(); }
    // How much of text() the shown text holds (before its "…"): all of it unless cut.
    qsizetype shownLength() const { return m_shownLength; }
    // Whether the cut left part of text() out.
    bool isCut() const { return m_shownLength < m_text.size(); }
    // Lines of the shown text at the current width.
    int shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // `text` cut to `lines` lines of `width` in `font` (with "…" at the cut),
    // and the number of lines it then takes.
    static std::pair<QString, int> fit(const QString& text, const QFont& font, qreal width, int lines);

    struct Fit {
        QString shown; // with "…" at the cut
        int lines = 1;
        qsizetype kept = 0; // characters of the text before the cut
    };
    // As fit(), and where the cut fell. With a line limit, no more of the
    // text is laid out than the lines could hold, so a long text costs no
    // more than a short one.
    static Fit fitted(const QString& text, const QFont& font, qreal width, int lines);

Q_SIGNALS:
    // The shown text changed: another text, width, font or line limit.
    void laidOut();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    qreal lineHeight() const;

    // The lines measured for the height: the line limit, or what the maximum height holds.
    int measuredLines() const;

    QString m_text;
    qsizetype m_shownLength = 0;
    int m_maximumLines = 0;
    int m_laidOutWidth = -1;
};

// Whether `widget` takes typed text: an editable line, text box or spin box.
bool isTextField(const QWidget* widget);

} // namespace halvex
