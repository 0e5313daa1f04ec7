#pragma once

#include "HalvexCore/Foundation/Clock.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <memory>
#include <optional>

namespace halvex {

// The user's preferences: one JSON object in a file, read once when opened and
// written atomically after every change. Values keep their JSON type, so a
// Boolean, a number, a string and a list stay apart; a getter asked for a type
// the stored value does not have answers as if the key were absent.
class Preferences : public QObject {
    Q_OBJECT

public:
    // Opens the preferences at `file`; a missing file gives empty preferences.
    // The user's settings are never dropped: a file that is not a JSON object
    // is moved aside as preferences.unreadable-<unix seconds>.json before
    // anything is written, and a file that cannot be read at all (or moved
    // aside) is left alone and never written during this run; changes then
    // last until the program ends, and lastError() says why.
    explicit Preferences(std::filesystem::path file, QObject* parent = nullptr, const Clock& clock = Clock::system());
    ~Preferences() override;

    // The process's preferences at Paths::preferencesFile(), opened on first use.
    static Preferences& standard();

    // While present, the user is still to be told that their preferences
    // were set aside: the path of the set-aside file.
    static inline const QString setAsideNoticeKey = QStringLiteral("preferencesSetAside");

    bool contains(const QString& key) const;
    const nlohmann::json* value(const QString& key) const;

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<qint64> intValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QStringList> stringListValue(const QString& key) const;

    bool boolValue(const QString& key, bool fallback) const { return boolValue(key).value_or(fallback); }
    double doubleValue(const QString& key, double fallback) const { return doubleValue(key).value_or(fallback); }
    QString stringValue(const QString& key, const QString& fallback) const
    {
        return stringValue(key).value_or(fallback);
    }

    void setValue(const QString& key, nlohmann::json value);
    void setBool(const QString& key, bool value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setStringList(const QString& key, const QStringList& value);
    void remove(const QString& key);

    const std::filesystem::path& file() const { return m_file; }
    // Empty while all is well; otherwise why the file is left alone.
    const QString& lastError() const { return m_lastError; }
    // Where opening moved a file that was not a JSON object; none when it did not.
    const std::optional<std::filesystem::path>& setAsideFile() const { return m_setAside; }

Q_SIGNALS:
    // Emitted after a key was set or removed.
    void changed(const QString& key);

private:
    void save();

    void load(const Clock& clock);

    std::filesystem::path m_file;
    // Behind a pointer so that the many users of this header need only the JSON library's declarations.
    std::unique_ptr<nlohmann::json> m_values;
    bool m_savingRefused = false;
    QString m_lastError;
    std::optional<std::filesystem::path> m_setAside;
};

} // namespace halvex
