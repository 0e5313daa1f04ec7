#pragma once

#include "HalvexCore/Model/AppData.h"

#include <QString>

namespace halvex::VoiceNoteFormat {

// "m:ss" of a length in seconds, rounded half away from zero; minutes are
// never folded into hours (3725 gives "62:05"). A negative length or NaN gives
// "0:00"; a length beyond the signed 64-bit range of seconds (an infinity
// included) shows as that largest count.
QString duration(double seconds);

// The note with dictated text added: the text is trimmed, and goes on a new
// line unless the note is empty or already ends with a line feed. Empty
// dictation leaves the note unchanged.
QString appendDictation(const QString& text, const QString& note);

// "🎙 Voice memo (m:ss)", followed by ": " and the trimmed transcript when there is one.
// No line feed of its own.
QString memoLine(const VoiceMemo& memo);

} // namespace halvex::VoiceNoteFormat
