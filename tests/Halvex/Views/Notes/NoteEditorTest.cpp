/*
 * Holds NoteEditor to the exact text it was given, where a Qt text document by itself would alter
 * some breaks and blanks. The tests send synthetic keys to the widget and read the outcome from
 * its text, its undo stack and its two signals, which Reports gathers. Reports hears nothing sent
 * before it was built, so its place relative to setText decides what a count includes. Selections
 * are start and end offsets in UTF-16 units, in which a carriage return with its line feed counts
 * as two.
 */
#include "Halvex/Views/Notes/NoteEditor.h"

#include "Halvex/Views/ViewEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

namespace halvex {
namespace {

QString str(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Spells the text as UTF-8 bytes, so "a\r\n" becomes "61 0d 0a" and a failed comparison shows
// which break or blank differs, where the plain strings could look alike.
QString hex(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toHex(' '));
}

// What an editor reported.
struct Reports {
    // The lambdas hold this object's address and the connections last as long as the editor does,
    // so a Reports must stay where it was built and the editor must send nothing once it is gone.
    explicit Reports(NoteEditor& editor)
    {
        QObject::connect(&editor, &NoteEditor::textEdited, [this](const QString& text) { edits << text; });
        // The whole list is added as one entry, so lines.count() counts conversions, not lines.
        QObject::connect(&editor, &NoteEditor::linesToTasks, [this](const QStringList& l) { lines << l; });
    }
    QStringList edits;
    QList<QStringList> lines;
};

// Hands the event straight to the widget and returns when it is handled. Shortcut matching is
// passed by, so tests that need a ShortcutOverride send one themselves.
void pressKey(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&widget, &event);
}

void typeText(QWidget& widget, const QString& text)
{
    for (const QChar c : text)
        pressKey(widget, 0, Qt::NoModifier, QString(c));
}

// Every kind of break and the characters a text document likes to change.
const char* const mixedNote = "a\r\nb\u2028c\u00A0d\re\u2029f\u0085g\n\nh\tl\u000Bm\u000Cn\uFDD0o\r\n";

TEST(NoteEditor, KeepsTheExactTextAndDoesNotReportAReplacement)
{
    NoteEditor editor;
    Reports reports(editor);
    editor.setText(str(mixedNote));
    EXPECT_EQ(hex(editor.text()), hex(str(mixedNote)));
    EXPECT_EQ(reports.edits.count(), 0);
    // Loading must not become an undo step, or undo could take away the note that was just opened.
    EXPECT_FALSE(editor.document()->isUndoAvailable());

    // Typing reports the whole exact text with the new character.
    editor.setNoteSelection({ 1, 1 });
    typeText(editor, str("x"));
    ASSERT_EQ(reports.edits.count(), 1);
    const QString expected = str(mixedNote).insert(1, QLatin1Char('x'));
    EXPECT_EQ(hex(reports.edits.last()), hex(expected));
    EXPECT_EQ(hex(editor.text()), hex(expected));

    // Setting the same text again touches nothing, not even the cursor.
    editor.setNoteSelection({ 5, 5 });
    editor.setText(expected);
    EXPECT_EQ(editor.noteSelection(), (NoteLines::Range{ 5, 5 }));
    // The undo step of the typed "x" survives, which shows that equal text is recognised and not
    // loaded a second time.
    EXPECT_TRUE(editor.document()->isUndoAvailable());
    EXPECT_EQ(reports.edits.count(), 1);
}

TEST(NoteEditor, ReturnTypesALineFeedAndBackspaceRemovesTheWholeBreak)
{
    NoteEditor editor;
    editor.setText(str("one\r\ntwo\rthree"));
    // Return in the middle of "two", whose line ends with a lone carriage return.
    editor.setNoteSelection({ 6, 6 });
    // The event carries a carriage return, as the real key does, yet the note must gain a line
    // feed. The cursor ends up after it, so the next two keys add their breaks there.
    pressKey(editor, Qt::Key_Return, Qt::NoModifier, str("\r"));
    EXPECT_EQ(hex(editor.text()), hex(str("one\r\nt\nwo\rthree")));
    // Qt's text widgets normally turn Shift+Return into a line separator, U+2028; here it has to
    // give a line feed too.
    pressKey(editor, Qt::Key_Return, Qt::ShiftModifier, str("\r"));
    EXPECT_EQ(hex(editor.text()), hex(str("one\r\nt\n\nwo\rthree")));
    pressKey(editor, Qt::Key_Enter, Qt::KeypadModifier, str("\r"));
    EXPECT_EQ(hex(editor.text()), hex(str("one\r\nt\n\n\nwo\rthree")));

    // Backspace at the start of "t" takes the carriage return and line feed together.
    editor.setText(str("one\r\ntwo\rthree"));
    // Offsets 3 and 4 hold the pair, so one Backspace at 5 removes two units, and one undo has to
    // return both.
    editor.setNoteSelection({ 5, 5 });
    pressKey(editor, Qt::Key_Backspace);
    EXPECT_EQ(hex(editor.text()), hex(str("onetwo\rthree")));
    editor.undo();
    EXPECT_EQ(hex(editor.text()), hex(str("one\r\ntwo\rthree")));
}

TEST(NoteEditor, ConvertsTheTouchedLines)
{
    struct Case {
        const char* note;
        NoteLines::Range selection;
        const char* after;
        std::vector<const char*> lines;
    };
    // The selection is widened to whole lines, and a line goes together with the break that ends
    // it. In the second row 6 to 20 runs from "two" into "four", so offsets 4 to 22 go and
    // "one\nfive" is left. A last line has no break of its own and the one before it stays, hence
    // "first\n". The last row trims the no-break spaces around "task" but leaves the one after
    // "keep".
    const Case cases[] = {
        { "- [ ] Buy milk\nbread", { 4, 4 }, "bread", { "Buy milk" } },
        { "one\n- two\n* three\nfour\nfive", { 6, 20 }, "one\nfive", { "two", "three", "four" } },
        { "first\n- last", { 9, 9 }, "first\n", { "last" } },
        { "a\r\nb\r\nc", { 3, 3 }, "a\r\nc", { "b" } },
        { "a\r\nb\r\nc", { 0, 7 }, "", { "a", "b", "c" } },
        { "x\r\n- y\rz", { 4, 4 }, "x\r\nz", { "y" } },
        // A line separator ends a line inside one paragraph of the document.
        { "a\u2028b\nc", { 2, 2 }, "a\u2028c", { "b" } },
        { "a\u2028b\u2029c", { 0, 0 }, "b\u2029c", { "a" } },
        { "keep\u00A0\n\u00A0- task\u00A0\nend", { 7, 7 }, "keep\u00A0\nend", { "task" } },
    };
    for (const Case& c : cases) {
        NoteEditor editor;
        editor.setText(str(c.note));
        editor.setNoteSelection(c.selection);
        Reports reports(editor);
        pressKey(editor, Qt::Key_Return, Qt::ControlModifier, str("\r"));
        EXPECT_EQ(hex(editor.text()), hex(str(c.after))) << c.note;
        // Several lines leave in a single edit, so a listener never receives a half-converted
        // note.
        ASSERT_EQ(reports.edits.count(), 1) << c.note;
        EXPECT_EQ(hex(reports.edits.last()), hex(str(c.after))) << c.note;
        QStringList expected;
        for (const char* line : c.lines)
            expected << str(line);
        ASSERT_EQ(reports.lines.count(), 1) << c.note;
        EXPECT_EQ(reports.lines.last(), expected) << c.note;

        // One undo brings the lines back exactly.
        editor.undo();
        EXPECT_EQ(hex(editor.text()), hex(str(c.note))) << c.note;
        EXPECT_EQ(hex(reports.edits.last()), hex(str(c.note))) << c.note;
        editor.redo();
        EXPECT_EQ(hex(editor.text()), hex(str(c.after))) << c.note;
    }
}

// Whoever receives linesToTasks may read or save the note, so by then the converted line must
// already be gone from it.
TEST(NoteEditor, TheTextIsChangedBeforeTheLinesAreHandedOver)
{
    NoteEditor editor;
    editor.setText(str("a\nb"));
    QStringList order;
    QObject::connect(&editor, &NoteEditor::textEdited, [&] { order << str("text"); });
    QObject::connect(&editor, &NoteEditor::linesToTasks, [&] { order << str("lines"); });
    editor.convertCurrentLines();
    EXPECT_EQ(order, (QStringList{ str("text"), str("lines") }));
}

TEST(NoteEditor, NothingToConvertDoesNothing)
{
    // Offset 2 falls on an empty line, a line of blanks and a checkbox without a title. In the
    // empty note it lies past the end, which must do no harm either.
    for (const char* note : { "", "a\n\nb", "a\n  \t\nb", "a\n- [ ]\nb" }) {
        NoteEditor editor;
        editor.setText(str(note));
        EXPECT_FALSE(editor.document()->isUndoAvailable()) << note;
        editor.setNoteSelection({ 2, 2 });
        Reports reports(editor);
        pressKey(editor, Qt::Key_Return, Qt::ControlModifier, str("\r"));
        EXPECT_EQ(editor.text(), str(note));
        EXPECT_EQ(reports.edits.count(), 0) << note;
        EXPECT_EQ(reports.lines.count(), 0) << note;
        EXPECT_FALSE(editor.document()->isUndoAvailable()) << note;
    }
}

TEST(NoteEditor, TheCommandKeys)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool converts;
    };
    const Case cases[] = {
        { Qt::Key_Return, Qt::ControlModifier, true },
        { Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, true },
        { Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, true },
        { Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier, true },
        { Qt::Key_Return, Qt::NoModifier, false },
        { Qt::Key_Return, Qt::ShiftModifier, false },
        { Qt::Key_Space, Qt::ControlModifier, false },
    };
    for (const Case& c : cases) {
        NoteEditor editor;
        editor.setText(str("task"));
        Reports reports(editor);
        // Qt sends a ShortcutOverride ahead of a key that may be a shortcut, and a widget that
        // accepts it gets the key itself. Key events start out accepted, so without ignore() the
        // check below would pass for an editor that did nothing.
        QKeyEvent override(QEvent::ShortcutOverride, c.key, c.modifiers);
        override.ignore();
        QApplication::sendEvent(&editor, &override);
        pressKey(editor, c.key, c.modifiers, str("\r"));
        EXPECT_EQ(reports.lines.count(), c.converts ? 1 : 0) << c.key << " " << c.modifiers;
        if (c.converts) {
            EXPECT_TRUE(override.isAccepted());
        }
    }
}

TEST(NoteEditor, APlainReturnCanBeLeftToAShortcut)
{
    NoteEditor editor;
    // Tells whether the editor keeps a key from the shortcuts. Each call needs a new event,
    // because the accepted flag stays on the event.
    const auto claims = [&](int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, str("\r"));
        override.ignore();
        QApplication::sendEvent(&editor, &override);
        return override.isAccepted();
    };
    EXPECT_TRUE(claims(Qt::Key_Return, Qt::NoModifier));
    editor.setReturnLeftToShortcuts(true);
    EXPECT_FALSE(claims(Qt::Key_Return, Qt::NoModifier));
    EXPECT_FALSE(claims(Qt::Key_Enter, Qt::KeypadModifier));
    EXPECT_TRUE(claims(Qt::Key_Return, Qt::ControlModifier)); // the command stays the editor's
    editor.setReturnLeftToShortcuts(false);
    EXPECT_TRUE(claims(Qt::Key_Return, Qt::NoModifier));
}

TEST(NoteEditor, AReadOnlyEditorKeepsItsTextButHandsTheLinesOver)
{
    NoteEditor editor;
    editor.setText(str("- one\ntwo"));
    editor.setReadOnly(true);
    editor.setNoteSelection({ 0, 0 });
    Reports reports(editor);
    // The lines are handed over although they cannot be removed, so afterwards the note still
    // holds what the receiver was given.
    editor.convertCurrentLines();
    EXPECT_EQ(editor.text(), str("- one\ntwo"));
    ASSERT_EQ(reports.lines.count(), 1);
    EXPECT_EQ(reports.lines.last(), QStringList{ str("one") });
}

TEST(NoteEditor, CopyAndPasteKeepTheExactText)
{
    NoteEditor editor;
    editor.setText(str("x\r\ny\u00A0z\u2029w"));
    // Offsets 0 to 6 take in a carriage return pair and a no-break space, which plain text from a
    // Qt document would give as a line feed and an ordinary space.
    editor.setNoteSelection({ 0, 6 });
    editor.copy();
    EXPECT_EQ(hex(QApplication::clipboard()->text()), hex(str("x\r\ny\u00A0z")));

    QApplication::clipboard()->setText(str("1\r\n2\r3\u2028"
                                           "4"));
    editor.setNoteSelection({ 3, 3 });
    // The pasted text does not end with a break, so its "4" joins the "y" at the cursor.
    editor.paste();
    EXPECT_EQ(hex(editor.text()),
        hex(str("x\r\n1\r\n2\r3\u2028"
                "4y\u00A0z\u2029w")));
    editor.undo();
    EXPECT_EQ(hex(editor.text()), hex(str("x\r\ny\u00A0z\u2029w")));
}

TEST(NoteEditor, TheScrollBarFitsTheTextAsSoonAsItIsShown)
{
    for (const bool longNote : { false, true }) {
        QWidget host;
        host.setAttribute(Qt::WA_DontShowOnScreen);
        auto* editor = new NoteEditor(&host);
        editor->setText(longNote ? str("line\n").repeated(100) : str("a\nb\nc"));
        editor->setGeometry(0, 0, 600, 300);
        host.resize(640, 320);
        host.show(); // drawn at once, as the snapshot mode does, without running the event loop
        EXPECT_EQ(editor->verticalScrollBar()->isVisible(), longNote);
    }
}

TEST(NoteEditor, FontAndColourFollowTheEnvironment)
{
    QWidget host;
    NoteEditor* editor = new NoteEditor(&host);
    EXPECT_EQ(editor->palette().color(QPalette::Text), NamedColor::white());
    EXPECT_EQ(editor->font(), scaledFont(13, 1.0));

    const Theme paper = Theme::all().at(6);
    // The theme is picked by its position in the list, and the black text expected below holds for
    // a light one, so a dark theme in that place stops the test here.
    ASSERT_TRUE(paper.isLight);
    ViewEnvironment::setTheme(&host, paper);
    ViewEnvironment::setTextScale(&host, 1.15);
    EXPECT_EQ(editor->palette().color(QPalette::Text), NamedColor::black());
    EXPECT_EQ(editor->font(), scaledFont(13, 1.15));
    EXPECT_EQ(editor->palette().color(QPalette::Base), QColor(Qt::transparent));
}

} // namespace
} // namespace halvex
