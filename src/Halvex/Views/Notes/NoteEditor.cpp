#include "Halvex/Views/Notes/NoteEditor.h"

#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Notes/NoteBlocks.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace halvex {

namespace {

// The character-format property of a paragraph break that holds the note's
// exact break; absent means a line feed.
constexpr int breakProperty = QTextFormat::UserProperty + 1;

QString lineFeed()
{
    return QStringLiteral("\n");
}

QTextCharFormat breakFormat(const QString& lineBreak)
{
    QTextCharFormat format;
    if (lineBreak != lineFeed())
        format.setProperty(breakProperty, lineBreak);
    return format;
}

// The exact break before a paragraph other than the first: a paragraph's
// character format is the one of the break character before it.
QString breakBefore(const QTextBlock& block)
{
    const QVariant value = block.charFormat().property(breakProperty);
    return value.isValid() ? value.toString() : lineFeed();
}

bool isReturnKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

NoteEditor::NoteEditor(QWidget* parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setUndoRedoEnabled(true);
    // The text starts 7 points from the side (an inset of 2 and a line
    // padding of 5) and 4 points from the top and bottom.
    document()->setDocumentMargin(2);
    setViewportMargins(5, 2, 5, 2);
    // Setting the margin is an undoable edit of the document; the history starts empty.
    document()->clearUndoRedoStacks();
    connect(document(), &QTextDocument::contentsChanged, this, &NoteEditor::documentChanged);
    applyEnvironment();
}

QString NoteEditor::text() const
{
    std::vector<NoteBlocks::Block> blocks;
    blocks.reserve(static_cast<std::size_t>(document()->blockCount()));
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        blocks.push_back({ block == document()->begin() ? QString() : breakBefore(block), block.text() });
    return NoteBlocks::join(blocks);
}

void NoteEditor::setText(const QString& text)
{
    if (text == this->text()) {
        m_text = text;
        return;
    }
    m_replacing = true;
    QTextDocument* doc = document();
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    cursor.select(QTextCursor::Document);
    insertNoteText(cursor, text);
    doc->setUndoRedoEnabled(true);
    m_text = text;
    m_replacing = false;
    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
}

NoteLines::Range NoteEditor::noteSelection() const
{
    const QTextCursor cursor = textCursor();
    return { notePosition(cursor.selectionStart()), notePosition(cursor.selectionEnd()) };
}

void NoteEditor::setNoteSelection(NoteLines::Range selection)
{
    QTextCursor cursor(document());
    cursor.setPosition(documentPosition(selection.start, false));
    cursor.setPosition(documentPosition(selection.end, selection.end > selection.start), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void NoteEditor::convertCurrentLines()
{
    const auto conversion = NoteLines::linesToTasks(text(), noteSelection());
    if (!conversion)
        return;
    if (!isReadOnly()) {
        QTextCursor cursor = textCursor();
        cursor.setPosition(documentPosition(conversion->range.start, false));
        cursor.setPosition(documentPosition(conversion->range.end, true), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        setTextCursor(cursor);
    }
    Q_EMIT linesToTasks(conversion->lines);
}

bool NoteEditor::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isConvertKey(key)) {
            // The command belongs to the editor while it has the focus.
            event->accept();
            return true;
        }
        if (m_returnLeftToShortcuts && isReturnKey(key->key())
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            event->ignore();
            return true;
        }
    }
    if (event->type() == ViewEnvironment::changedEvent() || event->type() == QEvent::ParentChange)
        applyEnvironment();
    return QPlainTextEdit::event(event);
}

void NoteEditor::keyPressEvent(QKeyEvent* event)
{
    if (isConvertKey(event)) {
        convertCurrentLines();
        event->accept();
        return;
    }
    if (isLineBreakKey(event) && !isReadOnly()) {
        // A line feed, whatever break the line under the cursor has.
        QTextCursor cursor = textCursor();
        cursor.insertBlock(QTextBlockFormat(), breakFormat(lineFeed()));
        setTextCursor(cursor);
        ensureCursorVisible();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void NoteEditor::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    // The scroll bars are fitted to the shown size by a queued call; make it
    // now, so that a view drawn at once (a snapshot) shows no stale scroll bar.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void NoteEditor::insertFromMimeData(const QMimeData* source)
{
    if (isReadOnly() || !source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QTextCursor cursor = textCursor();
    insertNoteText(cursor, source->text());
    setTextCursor(cursor);
    ensureCursorVisible();
}

QMimeData* NoteEditor::createMimeDataFromSelection() const
{
    const NoteLines::Range selection = noteSelection();
    auto* mime = new QMimeData;
    mime->setText(text().mid(selection.start, selection.end - selection.start));
    return mime;
}

bool NoteEditor::isConvertKey(const QKeyEvent* event)
{
    return isReturnKey(event->key()) && event->modifiers().testFlag(Qt::ControlModifier);
}

bool NoteEditor::isLineBreakKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers others = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    return isReturnKey(event->key()) && others == Qt::NoModifier;
}

void NoteEditor::insertNoteText(QTextCursor& cursor, const QString& text)
{
    const std::vector<NoteBlocks::Block> blocks = NoteBlocks::split(text);
    cursor.beginEditBlock();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0)
            cursor.insertBlock(QTextBlockFormat(), breakFormat(blocks[i].breakBefore));
        if (!blocks[i].text.isEmpty())
            cursor.insertText(blocks[i].text, QTextCharFormat());
    }
    cursor.endEditBlock();
}

std::vector<NoteEditor::Paragraph> NoteEditor::paragraphs() const
{
    std::vector<Paragraph> result;
    result.reserve(static_cast<std::size_t>(document()->blockCount()));
    qsizetype note = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const qsizetype breakLength = block == document()->begin() ? 0 : breakBefore(block).size();
        note += breakLength;
        const qsizetype length = std::max(0, block.length() - 1);
        result.push_back({ block.position(), note, length, breakLength });
        note += length;
    }
    return result;
}

qsizetype NoteEditor::notePosition(int documentPosition) const
{
    const std::vector<Paragraph> all = paragraphs();
    const auto after = std::upper_bound(all.begin(), all.end(), documentPosition,
        [](int position, const Paragraph& paragraph) { return position < paragraph.documentStart; });
    if (after == all.begin())
        return 0;
    const Paragraph& paragraph = *std::prev(after);
    return paragraph.noteStart + std::clamp<qsizetype>(documentPosition - paragraph.documentStart, 0, paragraph.length);
}

int NoteEditor::documentPosition(qsizetype notePosition, bool afterBreak) const
{
    const std::vector<Paragraph> all = paragraphs();
    for (const Paragraph& paragraph : all) {
        if (notePosition < paragraph.noteStart) // inside the break before this paragraph
            return afterBreak ? paragraph.documentStart : paragraph.documentStart - 1;
        if (notePosition <= paragraph.noteStart + paragraph.length)
            return paragraph.documentStart + static_cast<int>(notePosition - paragraph.noteStart);
    }
    const Paragraph& last = all.back();
    return last.documentStart + static_cast<int>(last.length);
}

void NoteEditor::documentChanged()
{
    if (m_replacing)
        return;
    QString text = this->text();
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textEdited(m_text);
}

void NoteEditor::applyEnvironment()
{
    const QFont font = scaledFont(this, 13);
    if (this->font() != font)
        setFont(font);
    const QColor color = ViewEnvironment::theme(this).isLight ? NamedColor::black() : NamedColor::white();
    QPalette palette = this->palette();
    if (palette.color(QPalette::Text) != color || palette.color(QPalette::Base) != Qt::transparent) {
        for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
            palette.setColor(group, QPalette::Text, color);
            palette.setColor(group, QPalette::Base, Qt::transparent);
        }
        setPalette(palette);
    }
}

} // namespace halvex
