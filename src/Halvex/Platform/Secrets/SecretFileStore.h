#pragma once

#include "Halvex/Platform/Secrets/SecretStore.h"
#include <QString>
#include <filesystem>
#include <functional>

namespace halvex {

// A file readable and writable only by the user (0600, in a 0700 folder),
// holding the secret as its text: the stand-in where no secret service runs.
// A symbolic link at its place is neither followed nor replaced, and anything
// but a small regular file is refused, never read.
class SecretFileStore final : public SecretStore {
public:
    // Larger files hold no secret of ours and are not read.
    static constexpr qint64 maxBytes = 4096;

    explicit SecretFileStore(std::filesystem::path file);

    void read(Prompting prompting, std::function<void(ReadResult)> done) override;
    void write(const QString& secret, Prompting prompting, std::function<void(WriteResult)> done) override;
    void remove(std::function<void(WriteResult)> done) override;

    const std::filesystem::path& file() const { return m_file; }

private:
    std::filesystem::path m_file;
};

} // namespace halvex
