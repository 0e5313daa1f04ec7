#pragma once

#include "Halvex/Platform/Media/MprisBus.h"

#include <deque>
#include <vector>

namespace halvex {

// A bus driven by the test: players come, go and speak when told, and every
// query and command waits until the test answers it.
class FakeMprisBus final : public MprisBus {
    Q_OBJECT

public:
    using MprisBus::MprisBus;

    struct Query {
        QString busName;
        std::function<void(MprisResult, QVariantMap)> done;
    };
    struct Sent {
        QString busName;
        MprisCommand command;
        std::function<void(MprisResult)> done;
    };

    void start() override { started = true; }
    void query(const QString& busName, std::function<void(MprisResult, QVariantMap)> done) override
    {
        queries.push_back({ busName, std::move(done) });
    }
    void send(const QString& busName, const MprisCommand& command, std::function<void(MprisResult)> done) override
    {
        sent.push_back({ busName, command, std::move(done) });
        unanswered.push_back(sent.size() - 1);
    }

    void identify(const QString& busName, std::function<void(QString)> done) override
    {
        identities.push_back({ busName, std::move(done) });
    }

    void appear(const QString& busName) { Q_EMIT playerAppeared(busName); }
    void vanish(const QString& busName) { Q_EMIT playerVanished(busName); }
    void announce(const QString& busName, const QVariantMap& changed, const QStringList& invalidated = {})
    {
        Q_EMIT propertiesChanged(busName, changed, invalidated);
    }
    void jump(const QString& busName, qint64 position) { Q_EMIT seeked(busName, position); }

    // Answers the oldest open query; false when none is open.
    bool answer(const QVariantMap& properties, MprisResult result = MprisResult::done)
    {
        if (queries.empty())
            return false;
        Query query = std::move(queries.front());
        queries.pop_front();
        query.done(result, result == MprisResult::done ? properties : QVariantMap());
        return true;
    }
    // Ends the oldest command still waiting for its answer.
    bool finishCommand(MprisResult result = MprisResult::done)
    {
        if (unanswered.empty())
            return false;
        const std::size_t index = unanswered.front();
        unanswered.pop_front();
        sent[index].done(result);
        return true;
    }

    // Answers the oldest open identity question.
    bool name(const QString& identity)
    {
        if (identities.empty())
            return false;
        auto question = std::move(identities.front());
        identities.pop_front();
        question.second(identity);
        return true;
    }

    bool started = false;
    std::deque<std::pair<QString, std::function<void(QString)>>> identities; // open identity questions
    std::deque<Query> queries; // open queries, oldest first
    std::vector<Sent> sent; // every command, in order
    std::deque<std::size_t> unanswered; // indexes into `sent`
};

} // namespace halvex
