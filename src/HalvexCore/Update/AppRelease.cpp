#include "HalvexCore/Update/AppRelease.h"

#include <QStringList>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace halvex {

namespace {

// A version piece as a number: an optional sign and decimal digits that fit a
// signed 64-bit integer; anything else counts as 0.
std::int64_t pieceValue(const QString& piece)
{
    bool ok = false;
    const qlonglong value = piece.toLongLong(&ok, 10);
    if (!ok)
        return 0;
    // toLongLong also accepts surrounding spaces; a piece must be the number alone.
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const QChar c = piece.at(i);
        if (c.isDigit() && c.unicode() < 128)
            continue;
        if (i == 0 && (c == u'+' || c == u'-') && piece.size() > 1)
            continue;
        return 0;
    }
    return value;
}

std::vector<std::int64_t> versionPieces(const QString& version)
{
    std::vector<std::int64_t> pieces;
    for (const QString& piece : version.split(u'.', Qt::SkipEmptyParts))
        pieces.push_back(pieceValue(piece));
    return pieces;
}

} // namespace

std::optional<AppRelease> AppRelease::parse(std::string_view body)
{
    const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;

    const auto version = json.find("version");
    if (version == json.end() || !version->is_string() || version->get_ref<const std::string&>().empty())
        return std::nullopt;

    const auto download = json.find("download_url");
    if (download == json.end() || !download->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(download->get_ref<const std::string&>());
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    // QUrl lowers the scheme's case; the rule looks at the text as written.
    if (!text.startsWith(QStringLiteral("http")))
        return std::nullopt;

    QString notes;
    if (const auto n = json.find("notes"); n != json.end() && n->is_string())
        notes = QString::fromStdString(n->get_ref<const std::string&>());

    return AppRelease{ QString::fromStdString(version->get_ref<const std::string&>()), url, notes };
}

bool AppRelease::isNewer(const QString& other) const
{
    const auto mine = versionPieces(version);
    const auto theirs = versionPieces(other);
    const std::size_t count = std::max(mine.size(), theirs.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t a = i < mine.size() ? mine[i] : 0;
        const std::int64_t b = i < theirs.size() ? theirs[i] : 0;
        if (a != b)
            return a > b;
    }
    return false;
}

} // namespace halvex
