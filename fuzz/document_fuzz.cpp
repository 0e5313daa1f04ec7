// Fuzzes the data file's reader and writer. Whatever the reader accepts, the
// writer must write, the reader must accept that again, and writing it once
// more must give the same bytes: a document read from disk survives any
// number of saves unchanged. The reader must give the verdict and the document
// of the coding it replaced (on nlohmann-json's event parser), and the writer
// its bytes, also for documents built straight from the input, which hold
// what no file does (unpaired surrogates, invalid URLs, any date and duration).
#include "HalvexCore/Model/DocumentCoding.h"
#include "support/ReferenceDocumentCoding.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

using namespace halvex;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Takes the input apart into the fields of a document.
class Bytes {
public:
    explicit Bytes(std::string_view data) : m_data(data) { }

    bool empty() const { return m_data.empty(); }

    std::uint8_t byte()
    {
        if (m_data.empty())
            return 0;
        const auto b = static_cast<std::uint8_t>(m_data.front());
        m_data.remove_prefix(1);
        return b;
    }

    std::uint64_t word()
    {
        std::uint64_t value = 0;
        const std::size_t n = std::min<std::size_t>(8, m_data.size());
        std::memcpy(&value, m_data.data(), n);
        m_data.remove_prefix(n);
        return value;
    }

    // Up to 15 UTF-16 units of any value.
    QString text()
    {
        QString s;
        for (int n = byte() & 15; n > 0 && !empty(); --n)
            s += QChar(static_cast<char16_t>(byte() | (byte() << 8)));
        return s;
    }

    Date date() { return Date(std::chrono::milliseconds(static_cast<std::int64_t>(word()))); }

private:
    std::string_view m_data;
};

AppData built(std::string_view input)
{
    Bytes in(input);
    AppData data;
    while (!in.empty()) {
        switch (in.byte() & 3) {
        case 0: {
            TaskItem t;
            t.id = QUuid(static_cast<uint>(in.word()), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
            t.title = in.text();
            const std::uint8_t flags = in.byte();
            if (flags & 1)
                t.due = in.date();
            if (flags & 2)
                t.completedAt = in.date();
            t.hasTime = flags & 4;
            t.done = flags & 8;
            t.remind = flags & 16;
            t.createdAt = in.date();
            for (int n = in.byte() & 3; n > 0; --n)
                t.attachments.push_back(QUrl(in.text(), (flags & 32) ? QUrl::TolerantMode : QUrl::StrictMode));
            data.tasks.push_back(std::move(t));
            break;
        }
        case 1: {
            QString day = in.text();
            data.notes[day] = in.text();
            break;
        }
        case 2:
            data.focusSessions.push_back({ in.date(), static_cast<std::int64_t>(in.word()), in.text() });
            break;
        default: {
            double duration = std::bit_cast<double>(in.word());
            if (!std::isfinite(duration))
                duration = 0;
            data.voiceMemos.push_back({ QUuid(), in.text(), in.text(), duration, in.text(), in.date() });
            break;
        }
        }
    }
    return data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<AppData> document = decodeDocument(text);
    const std::optional<AppData> before = reference::decodeDocument(text);
    check(document.has_value() == before.has_value());
    if (!document) {
        const AppData made = built(text);
        check(encodeDocument(made) == reference::encodeDocument(made));
        return 0;
    }
    check(*document == *before);
    const std::optional<std::string> written = encodeDocument(*document);
    check(written.has_value());
    check(written == reference::encodeDocument(*before));
    const std::optional<AppData> reread = decodeDocument(*written);
    check(reread.has_value());
    check(encodeDocument(*reread) == written);
    return 0;
}
