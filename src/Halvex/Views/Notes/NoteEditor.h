#pragma once

#include "HalvexCore/Notes/NoteLines.h"

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

class QMimeData;
class QTextCursor;

namespace halvex {

// The plain-text editor of a day's note. It keeps the note's exact text:
// Qt's text document turns every kind of line break into the same paragraph
// break and would hand back line feeds, so the editor records each exact break
// (carriage return with line feed, a lone carriage return, U+2029, ...) in the
// character format of the document's break character, which deletion, undo and
// redo carry along with the character, and puts it back when it gives out the
// text. Line separators (U+2028), no-break spaces and every other
// character stay in the document as they are. Return and Shift+Return type a
// line feed; pasted and dropped text keeps its breaks; copied text is the
// note's own.
//
// Ctrl+Return (or Ctrl+Enter on the keypad, other modifiers allowed) takes the
// whole lines under the cursor or selection out of the note, as one undoable
// edit, and hands their cleaned texts to linesToTasks().
class NoteEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit NoteEditor(QWidget* parent = nullptr);

    // The note's exact text.
    QString text() const;
    // Replaces the whole text when it differs from the note's; nothing is
    // touched when it is equal, so a re-render caused by typing never disturbs
    // the typing. A replacement is not reported through textEdited() and is no
    // step of the undo history (the history starts afresh).
    void setText(const QString& text);

    // The selection (or insertion point) in the note's own UTF-16 positions.
    NoteLines::Range noteSelection() const;
    // Selects [start, end) of the note's text; the cursor ends at `end`.
    void setNoteSelection(NoteLines::Range selection);

    // Takes the lines touched by the cursor out of the note and emits
    // linesToTasks() with their cleaned texts. Nothing at all happens when no
    // line is left after cleaning. A read-only editor keeps its text but still
    // hands the lines over.
    void convertCurrentLines();

    // While set, a Return without modifiers is left to a window shortcut
    // (the recording bar's Done) instead of typing a line break.
    void setReturnLeftToShortcuts(bool leave) { m_returnLeftToShortcuts = leave; }

Q_SIGNALS:
    // After every change of the text made here: typing, pasting, the
    // conversion's deletion, undo and redo.
    void textEdited(const QString& text);
    // The cleaned lines of a conversion, in text order; never empty.
    void linesToTasks(const QStringList& lines);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    struct Paragraph {
        int documentStart; // position of the paragraph's first character in the document
        qsizetype noteStart; // the same in the note's text
        qsizetype length; // its characters, without breaks
        qsizetype breakLength; // the length of the break before it in the note (0 for the first)
    };

    static bool isConvertKey(const QKeyEvent* event);
    static bool isLineBreakKey(const QKeyEvent* event);
    // Inserts note text at the cursor (replacing its selection) as one edit,
    // each paragraph keeping its exact break.
    static void insertNoteText(QTextCursor& cursor, const QString& text);

    std::vector<Paragraph> paragraphs() const;
    qsizetype notePosition(int documentPosition) const;
    // A position inside a two-character break has no place in the document:
    // it goes to the break's start, or past the break with `afterBreak`.
    int documentPosition(qsizetype notePosition, bool afterBreak) const;
    void documentChanged();
    void applyEnvironment();

    QString m_text; // the note's text as last reported or set
    bool m_replacing = false;
    bool m_returnLeftToShortcuts = false;
};

} // namespace halvex
