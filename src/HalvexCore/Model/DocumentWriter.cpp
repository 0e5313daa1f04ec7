#include "HalvexCore/Model/DocumentCoding.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

namespace halvex {

namespace {

class Writer {
public:
    explicit Writer(std::string& out) : m_out(out) { }

    void raw(std::string_view s) { m_out.append(s); }
    void newline()
    {
        m_out.push_back('\n');
        m_out.append(static_cast<size_t>(m_depth) * 2, ' ');
    }

    // Opens a non-empty object or array; close() ends it on a line of its own.
    void open(char bracket)
    {
        m_out.push_back(bracket);
        ++m_depth;
    }
    void close(char bracket)
    {
        --m_depth;
        newline();
        m_out.push_back(bracket);
    }

    // Starts the next member of an object: separator, line break, key.
    void key(std::string_view name, bool& first)
    {
        if (!first)
            m_out.push_back(',');
        first = false;
        newline();
        string(name);
        m_out.append(" : ");
    }
    void element(bool& first)
    {
        if (!first)
            m_out.push_back(',');
        first = false;
        newline();
    }

    void string(std::string_view utf8)
    {
        m_out.push_back('"');
        size_t run = 0; // start of the characters not yet copied
        for (size_t i = 0; i < utf8.size(); ++i) {
            const auto u = static_cast<unsigned char>(utf8[i]);
            if (u >= 0x20 && u != '"' && u != '\\' && u != '/')
                continue;
            m_out.append(utf8.data() + run, i - run);
            run = i + 1;
            switch (u) {
            case '"':
                m_out.append("\\\"");
                break;
            case '\\':
                m_out.append("\\\\");
                break;
            case '/':
                m_out.append("\\/");
                break;
            case '\b':
                m_out.append("\\b");
                break;
            case '\f':
                m_out.append("\\f");
                break;
            case '\n':
                m_out.append("\\n");
                break;
            case '\r':
                m_out.append("\\r");
                break;
            case '\t':
                m_out.append("\\t");
                break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                const char escape[] = { '\\', 'u', '0', '0', hex[u >> 4], hex[u & 0xF] };
                m_out.append(escape, sizeof escape);
            }
            }
        }
        m_out.append(utf8.data() + run, utf8.size() - run);
        m_out.push_back('"');
    }
    void string(const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        string(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    }
    void boolean(bool value) { m_out.append(value ? "true" : "false"); }
    void integer(std::int64_t value)
    {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out.append(buffer, result.ptr);
    }
    // Shortest text that reads back as the same double; the caller checks finiteness.
    void number(double value)
    {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out.append(buffer, result.ptr);
    }
    void date(Date value) { string(encodeDate(value)); }
    void uuid(const QUuid& id)
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        const QByteArray bytes = id.toRfc4122();
        char text[36];
        int pos = 0;
        for (int i = 0; i < 16; ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10)
                text[pos++] = '-';
            const auto b = static_cast<unsigned char>(bytes[i]);
            text[pos++] = hex[b >> 4];
            text[pos++] = hex[b & 0xF];
        }
        string(std::string_view(text, sizeof text));
    }

private:
    std::string& m_out;
    int m_depth = 0;
};

// The text under which a URL is stored, or none when the reader would not
// take it back.
std::optional<QByteArray> urlText(const QUrl& url)
{
    if (url.isEmpty() || !url.isValid())
        return std::nullopt;
    const QString text = url.toString(QUrl::FullyEncoded);
    if (text.isEmpty() || !QUrl(text, QUrl::StrictMode).isValid())
        return std::nullopt;
    return text.toUtf8();
}

void writeTask(Writer& w, const TaskItem& task)
{
    bool first = true;
    w.open('{');
    w.key("attachments", first);
    std::vector<QByteArray> urls;
    urls.reserve(task.attachments.size());
    for (const QUrl& url : task.attachments) {
        if (auto text = urlText(url))
            urls.push_back(std::move(*text));
    }
    if (urls.empty()) {
        w.raw("[]");
    } else {
        bool firstURL = true;
        w.open('[');
        for (const QByteArray& text : urls) {
            w.element(firstURL);
            w.string(std::string_view(text.constData(), static_cast<size_t>(text.size())));
        }
        w.close(']');
    }
    if (task.completedAt) {
        w.key("completedAt", first);
        w.date(*task.completedAt);
    }
    w.key("createdAt", first);
    w.date(task.createdAt);
    w.key("done", first);
    w.boolean(task.done);
    if (task.due) {
        w.key("due", first);
        w.date(*task.due);
    }
    w.key("hasTime", first);
    w.boolean(task.hasTime);
    w.key("id", first);
    w.uuid(task.id);
    w.key("remind", first);
    w.boolean(task.remind);
    w.key("title", first);
    w.string(task.title);
    w.close('}');
}

void writeSession(Writer& w, const FocusSession& session)
{
    bool first = true;
    w.open('{');
    w.key("label", first);
    w.string(session.label);
    w.key("seconds", first);
    w.integer(session.seconds);
    w.key("start", first);
    w.date(session.start);
    w.close('}');
}

void writeMemo(Writer& w, const VoiceMemo& memo)
{
    bool first = true;
    w.open('{');
    w.key("createdAt", first);
    w.date(memo.createdAt);
    w.key("day", first);
    w.string(memo.day);
    w.key("duration", first);
    w.number(memo.duration);
    w.key("fileName", first);
    w.string(memo.fileName);
    w.key("id", first);
    w.uuid(memo.id);
    w.key("transcript", first);
    w.string(memo.transcript);
    w.close('}');
}

template <typename T, typename F>
void writeArray(Writer& w, const std::vector<T>& items, F&& writeItem)
{
    if (items.empty()) {
        w.raw("[]");
        return;
    }
    bool first = true;
    w.open('[');
    for (const T& item : items) {
        w.element(first);
        writeItem(w, item);
    }
    w.close(']');
}

void writeNotes(Writer& w, const std::map<QString, QString>& notes)
{
    if (notes.empty()) {
        w.raw("{}");
        return;
    }
    // The map is ordered by UTF-16 code units; the file wants code points,
    // which is the byte order of UTF-8.
    std::vector<std::pair<QByteArray, QByteArray>> entries;
    entries.reserve(notes.size());
    for (const auto& [day, text] : notes)
        entries.emplace_back(day.toUtf8(), text.toUtf8());
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::string_view(a.first.constData(), static_cast<size_t>(a.first.size()))
            < std::string_view(b.first.constData(), static_cast<size_t>(b.first.size()));
    });
    bool first = true;
    w.open('{');
    for (const auto& [day, text] : entries) {
        w.key(std::string_view(day.constData(), static_cast<size_t>(day.size())), first);
        w.string(std::string_view(text.constData(), static_cast<size_t>(text.size())));
    }
    w.close('}');
}

} // namespace

std::optional<std::string> encodeDocument(const AppData& data)
{
    for (const VoiceMemo& memo : data.voiceMemos) {
        if (!std::isfinite(memo.duration))
            return std::nullopt;
    }
    std::string out;
    out.reserve(256 + data.tasks.size() * 360 + data.focusSessions.size() * 120 + data.voiceMemos.size() * 260);
    Writer w(out);
    bool first = true;
    w.open('{');
    w.key("focusSessions", first);
    writeArray(w, data.focusSessions, writeSession);
    w.key("notes", first);
    writeNotes(w, data.notes);
    w.key("tasks", first);
    writeArray(w, data.tasks, writeTask);
    w.key("voiceMemos", first);
    writeArray(w, data.voiceMemos, writeMemo);
    w.close('}');
    return out;
}

} // namespace halvex
