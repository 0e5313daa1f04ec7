#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace halvex {

// The answers of a fake player factory: given at once, or, while `hold` is
// set, kept until release() hands them out in the order they were asked (as
// the real factories answer later, from a worker).
template <typename Player>
class HeldOpens {
public:
    using Opened = std::function<void(std::unique_ptr<Player>)>;
    using Make = std::function<std::unique_ptr<Player>(const QUrl&)>;

    void open(const QUrl& url, QObject* context, Opened done, const Make& make)
    {
        if (hold) {
            m_held.push_back({ url, context, std::move(done) });
            return;
        }
        done(make(url));
    }

    void release(const Make& make)
    {
        std::vector<Held> held = std::move(m_held);
        m_held.clear();
        for (Held& h : held)
            if (h.context)
                h.done(make(h.url));
    }

    int count() const { return int(m_held.size()); }

    bool hold = false;

private:
    struct Held {
        QUrl url;
        QPointer<QObject> context;
        Opened done;
    };
    std::vector<Held> m_held;
};

} // namespace halvex
