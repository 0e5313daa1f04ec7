/*
 * Keeps settings in one in-memory JSON object that getters read and setters change. The
 * constructor fills it through load(), which also decides whether this run may write the file at
 * all. Every setter ends in setValue(), which, like remove(), changes memory first, then calls
 * save(), then emits changed(). A refused save therefore still leaves the new value visible to
 * getters and listeners.
 */
#include "HalvexCore/Foundation/Preferences.h"

#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Foundation/Paths.h"

#include <nlohmann/json.hpp>

namespace halvex {

Preferences::Preferences(std::filesystem::path file, QObject* parent, const Clock& clock)
    : QObject(parent), m_file(std::move(file)), m_values(std::make_unique<nlohmann::json>(nlohmann::json::object()))
{
    load(clock);
}

// Defined here, where the JSON type is complete, because the header only forward-declares what
// m_values deletes.
Preferences::~Preferences() = default;

void Preferences::load(const Clock& clock)
{
    const QString path = QString::fromStdString(m_file.string());
    const FileIO::ReadResult read = FileIO::readFile(m_file);
    // A missing file leaves the empty object and saving allowed, so the first change creates the
    // file.
    if (read.status == FileIO::ReadStatus::notFound)
        return;
    if (read.status == FileIO::ReadStatus::failed) {
        m_savingRefused = true;
        m_lastError = QStringLiteral("Orvane could not read its preferences %1 (%2). The file was left as it is, and "
                                     "changed settings are not saved until Orvane is restarted with it readable.")
                          .arg(path, QString::fromStdString(read.reason));
        return;
    }
    // With exceptions off, bad syntax yields a discarded value instead of a throw. An empty file,
    // broken text and valid JSON such as [1] thus all fail the object test below.
    nlohmann::json parsed = nlohmann::json::parse(read.bytes, nullptr, false);
    if (parsed.is_object()) {
        *m_values = std::move(parsed);
        return;
    }
    const auto aside
        = m_file.parent_path() / ("preferences.unreadable-" + std::to_string(unixSeconds(clock.now())) + ".json");
    // Never replaces an existing file: if the name for this second is taken, the move fails and
    // saving is refused. After a successful move the path is free and saving stays allowed.
    const int error = FileIO::moveAside(m_file, aside);
    if (!error) {
        m_setAside = aside;
    } else {
        m_savingRefused = true;
        m_lastError
            = QStringLiteral("Orvane could not understand its preferences %1 and could not move them aside "
                             "to %2 (%3). The file was left as it is, and changed settings are not saved "
                             "until it is moved away and Orvane is restarted.")
                  .arg(path, QString::fromStdString(aside.string()), QString::fromStdString(FileIO::errorText(error)));
    }
}

Preferences& Preferences::standard()
{
    // Never deleted, so references to it stay valid during program exit.
    static Preferences* preferences = new Preferences(Paths::preferencesFile());
    return *preferences;
}

bool Preferences::contains(const QString& key) const
{
    return m_values->contains(key.toStdString());
}

const nlohmann::json* Preferences::value(const QString& key) const
{
    auto it = m_values->find(key.toStdString());
    // Points into the live object, so it must not be used after remove() of that key.
    return it == m_values->end() ? nullptr : &*it;
}

std::optional<bool> Preferences::boolValue(const QString& key) const
{
    const nlohmann::json* v = value(key);
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

std::optional<double> Preferences::doubleValue(const QString& key) const
{
    const nlohmann::json* v = value(key);
    // Accepts integers too: a stored 3 reads as 3.0. intValue() is stricter and gives nothing for
    // a stored 3.0.
    if (!v || !v->is_number())
        return std::nullopt;
    return v->get<double>();
}

std::optional<qint64> Preferences::intValue(const QString& key) const
{
    const nlohmann::json* v = value(key);
    if (!v || !(v->is_number_integer()))
        return std::nullopt;
    return v->get<qint64>();
}

std::optional<QString> Preferences::stringValue(const QString& key) const
{
    const nlohmann::json* v = value(key);
    if (!v || !v->is_string())
        return std::nullopt;
    return QString::fromStdString(v->get_ref<const std::string&>());
}

std::optional<QStringList> Preferences::stringListValue(const QString& key) const
{
    const nlohmann::json* v = value(key);
    if (!v || !v->is_array())
        return std::nullopt;
    QStringList list;
    for (const auto& element : *v) {
        // One element of another type rejects the whole list: ["a", 1] gives nothing, while []
        // gives an empty list.
        if (!element.is_string())
            return std::nullopt;
        list.append(QString::fromStdString(element.get_ref<const std::string&>()));
    }
    return list;
}

void Preferences::setValue(const QString& key, nlohmann::json value)
{
    (*m_values)[key.toStdString()] = std::move(value);
    save();
    Q_EMIT changed(key);
}

void Preferences::setBool(const QString& key, bool value)
{
    setValue(key, value);
}

void Preferences::setDouble(const QString& key, double value)
{
    setValue(key, value);
}

void Preferences::setString(const QString& key, const QString& value)
{
    setValue(key, value.toStdString());
}

void Preferences::setStringList(const QString& key, const QStringList& value)
{
    // Starts as an array because a default JSON value is null, which stringListValue() would
    // reject for an empty list.
    nlohmann::json list = nlohmann::json::array();
    for (const QString& s : value)
        list.push_back(s.toStdString());
    setValue(key, std::move(list));
}

void Preferences::remove(const QString& key)
{
    // Removing an absent key neither writes the file nor emits changed().
    if (m_values->erase(key.toStdString()) == 0)
        return;
    save();
    Q_EMIT changed(key);
}

void Preferences::save()
{
    if (m_savingRefused)
        return;
    // The folder must exist first, since the atomic write puts its temporary file beside the
    // target.
    FileIO::createFolders(m_file.parent_path());
    // Invalid UTF-8 in a stored string is replaced rather than aborting the write.
    FileIO::writeAtomically(m_file, m_values->dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

} // namespace halvex
