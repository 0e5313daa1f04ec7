#pragma once

#include "Halvex/Platform/Secrets/SecretStore.h"

#include <memory>
#include <optional>
#include <vector>

namespace halvex {

// A secret store in memory that answers at once, or holds its answers until
// release() when `deferAnswers` is set; for tests.
class FakeSecretStore final : public SecretStore {
public:
    std::optional<QString> secret;
    // When set, reads fail (locked, find no service) with this status and text.
    std::optional<ReadStatus> readFailure;
    QString failureText = QStringLiteral("The keyring is locked");
    bool writesFail = false;
    // Writes that may not ask the user answer "needs a prompt"; those that may succeed.
    bool writesNeedPrompt = false;
    // A read that may ask the user unlocks a locked store (the user typed the password).
    bool unlocksOnPrompt = false;
    bool deferAnswers = false;
    int reads = 0;
    std::vector<QString> writes;
    std::vector<Prompting> readPrompts;
    std::vector<Prompting> writePrompts;
    int removals = 0;

    void read(Prompting prompting, std::function<void(ReadResult)> done) override
    {
        ++reads;
        readPrompts.push_back(prompting);
        if (prompting == Prompting::allowed && unlocksOnPrompt && readFailure == ReadStatus::locked)
            readFailure.reset();
        answer([this, done = std::move(done)] {
            if (readFailure)
                done({ *readFailure, {}, failureText });
            else if (secret)
                done({ ReadStatus::found, *secret, {} });
            else
                done({ ReadStatus::notFound, {}, {} });
        });
    }
    void write(const QString& value, Prompting prompting, std::function<void(WriteResult)> done) override
    {
        writes.push_back(value);
        writePrompts.push_back(prompting);
        answer([this, value, prompting, done = std::move(done)] {
            if (writesNeedPrompt && prompting == Prompting::never) {
                done({ false, QStringLiteral("The keyring would ask for a password"), true });
                return;
            }
            if (writesFail) {
                done({ false, QStringLiteral("Writing is refused") });
                return;
            }
            secret = value;
            done({ true, {} });
        });
    }
    void remove(std::function<void(WriteResult)> done) override
    {
        ++removals;
        answer([this, done = std::move(done)] {
            secret.reset();
            done({ true, {} });
        });
    }

    void watch(std::function<void()> changed) override { m_changed = std::move(changed); }
    // What the store announces when a keyring is unlocked or made.
    void announce()
    {
        if (m_changed)
            m_changed();
    }

    // Gives the held answers, oldest first.
    void release()
    {
        auto held = std::move(m_held);
        m_held.clear();
        for (auto& work : held)
            work();
    }

private:
    void answer(std::function<void()> work)
    {
        if (deferAnswers)
            m_held.push_back(std::move(work));
        else
            work();
    }

    std::vector<std::function<void()>> m_held;
    std::function<void()> m_changed;
};

// Hands out stores that stand for two fakes the test keeps: `secretService`
// for every item of the secret service, `file` for every private file.
class FakeSecretStoreProvider final : public SecretStoreProvider {
public:
    std::shared_ptr<FakeSecretStore> service = std::make_shared<FakeSecretStore>();
    std::shared_ptr<FakeSecretStore> file = std::make_shared<FakeSecretStore>();
    std::vector<QString> fileNames; // every privateFile() asked for
    std::vector<std::pair<QString, QString>> items; // every secretService() asked for

    std::unique_ptr<SecretStore> secretService(const QString& name, const QString& account) override
    {
        items.emplace_back(name, account);
        return std::make_unique<Shared>(service);
    }
    std::unique_ptr<SecretStore> privateFile(const QString& name) override
    {
        fileNames.push_back(name);
        return std::make_unique<Shared>(file);
    }

private:
    class Shared final : public SecretStore {
    public:
        explicit Shared(std::shared_ptr<FakeSecretStore> store) : m_store(std::move(store)) { }
        void read(Prompting prompting, std::function<void(ReadResult)> done) override
        {
            m_store->read(prompting, std::move(done));
        }
        void write(const QString& secret, Prompting prompting, std::function<void(WriteResult)> done) override
        {
            m_store->write(secret, prompting, std::move(done));
        }
        void remove(std::function<void(WriteResult)> done) override { m_store->remove(std::move(done)); }
        void watch(std::function<void()> changed) override { m_store->watch(std::move(changed)); }

    private:
        std::shared_ptr<FakeSecretStore> m_store;
    };
};

} // namespace halvex
